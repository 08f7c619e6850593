#pragma once

// What the fuzz targets share: the readers that take a path read the input from a file in one
// private folder per process.

#include "data/json/ordered_json.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace varnoke::fuzz {

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// In memory where the system has such a folder: the program's writers sync each file to the disk,
// and a sync on a busy disk costs more than the reading the target is for.
inline QString folder() {
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/varnoke-fuzz-XXXXXX")
                                                                         : QDir::tempPath() + QStringLiteral("/varnoke-fuzz-XXXXXX"));
    if (!dir.isValid()) abort();
    return dir.path();
}

inline QString path(const char* name) { return QDir(folder()).filePath(QString::fromLatin1(name)); }

// Writes the input whole under that name and gives its path.
inline QString writeInput(const QByteArray& input, const char* name) {
    const QString file = path(name);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(input) != input.size()) abort();
    return file;
}

// Two inputs in one: the bytes before the first line feed and the bytes after it.
inline std::pair<QByteArray, QByteArray> splitAtLine(const QByteArray& input) {
    const qsizetype at = input.indexOf('\n');
    if (at < 0) return {input, QByteArray()};
    return {input.left(at), input.mid(at + 1)};
}

// The key-derivation rounds the input would make a reader spend: every "iter" member anywhere
// whose whole number the readers take (10,000 to 10 million). A reader checks the counts before it
// derives, so a count out of range costs nothing; one in range costs its rounds, up to seconds.
inline qint64 roundsAsked(const QByteArray& input) {
    const auto inRange = [](qint64 n) { return n >= 10000 && n <= 10000000; };
    qint64 total = 0;
    const auto doc = json::parseWithSpans(input, 64);
    if (!doc) {
        // A move file's head is read as it streams in, also from a file whose end is not JSON.
        for (qsizetype at = input.indexOf("\"iter\""); at >= 0; at = input.indexOf("\"iter\"", at + 1)) {
            qsizetype i = at + 6;
            while (i < input.size() && (input[i] == ' ' || input[i] == '\n' || input[i] == '\r' || input[i] == '\t' || input[i] == ':')) ++i;
            qsizetype end = i;
            while (end < input.size() && end - i < 10 && input[end] >= '0' && input[end] <= '9') ++end;
            const qint64 n = input.mid(i, end - i).toLongLong();
            if (inRange(n)) total += n;
        }
        return total;
    }
    const auto walk = [&](const auto& self, const json::Value& v) -> void {
        for (const json::Value& item : v.items) self(self, item);
        for (const auto& [key, member] : v.members) {
            if (key == "iter" && member.isInteger() && inRange(member.integer)) total += member.integer;
            self(self, member);
        }
    };
    walk(walk, *doc);
    return total;
}

// The rounds of a few wraps at the seeds' 10,000. An input that asks for more still goes through
// every reader that derives nothing, and skips those that derive: each input takes milliseconds,
// not seconds, and the reading behind the key (the wrong PIN, the body) is reached thousands of
// times a minute.
inline constexpr qint64 kRoundsToDerive = 4 * 10000;

} // namespace varnoke::fuzz
