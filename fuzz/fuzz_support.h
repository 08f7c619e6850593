#pragma once

// What the fuzz targets share: the readers that take a path read the input from a file in one
// private folder per process.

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

inline QString folder() {
    static QTemporaryDir dir;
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

} // namespace varnoke::fuzz
