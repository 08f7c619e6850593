// The large shop carried through a move file and brought in again, step by step: the snapshot,
// its integrity check, the move file (key, encryption, encoding, writing), reading it back, the
// inspection, staging and the swap. Each step's time and its peak memory above what the process
// held before it, as a share of the database file; every table compared with the original.
#include "data/backup/full_restore.h"
#include "data/backup/move_file.h"
#include "shop_generator.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <ctime>
#include <functional>

using namespace varnoke;

namespace {

// Resident memory in bytes: now, and the peak since the last reset.
qint64 statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Step {
    double seconds = 0;
    double cpu = 0;  // on a shared machine the fairer figure
    qint64 extraPeak = 0;  // bytes above the resident size before the step
};
Step measure(const std::function<void()>& work) {
    resetPeak();
    const qint64 before = statusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    const double cpu = cpuSeconds();
    work();
    Step s;
    s.seconds = double(t.nsecsElapsed()) / 1e9;
    s.cpu = cpuSeconds() - cpu;
    s.extraPeak = std::max<qint64>(0, statusKb("VmHWM:") - before);
    return s;
}

// One hash per table over every row in key order.
QStringList tableHashes(const QString& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QStringList tables, out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const QString& t : tables) {
        QCryptographicHash h(QCryptographicHash::Sha256);
        sqlite3_prepare_v2(db, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(t).toUtf8().constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                h.addData(QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
                h.addData(QByteArrayView("\x1f", 1));
            }
        }
        sqlite3_finalize(st);
        out << t + QLatin1Char(':') + QString::fromLatin1(h.result().toHex());
    }
    sqlite3_close(db);
    return out;
}

void vacuumInto(const QString& from, const QString& to) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(from).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &st, nullptr);
    const QByteArray target = QFile::encodeName(to);
    sqlite3_bind_text(st, 1, target.constData(), int(target.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void BM_MoveLargeShopThroughAMoveFile(benchmark::State& state) {
    const QString source = QDir(bench::cachedLargeShopFolder()).filePath(QStringLiteral("varnoke.sqlite"));
    const QStringList original = tableHashes(source);
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        QFile::copy(source, FullRestore::liveFile(data));
        const QString plain = dir.filePath(QStringLiteral("moving.plain.tmp"));
        const QString move = dir.filePath(QStringLiteral("Varnoke-Move.varnoke"));
        const QString back = dir.filePath(QStringLiteral("bringing.tmp"));

        const Step snapshot = measure([&] { vacuumInto(source, plain); });
        const double size = double(QFileInfo(plain).size());
        const Step check = measure([&] { FullRestore::inspectBackup(plain); });
        const Step write = measure([&] {
            MoveFile::write(move, MoveHeader{QStringLiteral("Large shop"), QDateTime::currentDateTime()}, QStringLiteral("1234"), plain);
        });
        // Bringing a file in reads its header first (to name the shop), then decrypts it.
        const Step header = measure([&] { MoveFile::readHeader(move); });
        const Step read = measure([&] { MoveFile::decryptTo(move, QStringLiteral("1234"), back); });
        const Step inspect = measure([&] { FullRestore::inspectBackup(back); });
        const Step stage = measure([&] { FullRestore::stageRestore(back, data); });
        const Step swap = measure([&] {
            if (!FullRestore::applyPendingRestore(data)) state.SkipWithError("the swap failed");
        });
        if (tableHashes(FullRestore::liveFile(data)) != original) state.SkipWithError("a table differs after the move");

        state.counters["db_MB"] = size / 1e6;
        const std::pair<const char*, const Step*> steps[] = {{"snapshot", &snapshot}, {"integrity", &check}, {"write", &write},
                                                            {"header", &header},     {"read", &read},         {"inspect", &inspect}, {"stage", &stage},
                                                            {"swap", &swap}};
        for (const auto& [name, s] : steps) {
            state.counters[std::string(name) + "_s"] = s->seconds;
            state.counters[std::string(name) + "_cpu_s"] = s->cpu;
            state.counters[std::string(name) + "_peak_x"] = double(s->extraPeak) / size;
        }
        // The move file's own work against the snapshot and its check together.
        state.counters["move_vs_snapshot_check"] = (write.seconds + header.seconds + read.seconds) / (snapshot.seconds + check.seconds);
        state.counters["move_vs_snapshot_check_cpu"] = (write.cpu + header.cpu + read.cpu) / (snapshot.cpu + check.cpu);
    }
}
BENCHMARK(BM_MoveLargeShopThroughAMoveFile)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
