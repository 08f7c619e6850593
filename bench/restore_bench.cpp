// A plain backup of the large shop brought in as a person does it: the first look that names the
// shop, the bringing-in behind the busy dialog (the incoming shop judged and staged while the
// current one stays open), and the swap at the next open. Each step's time, the longest pause of
// the window's thread while the bringing-in runs, and every table of the program compared row by
// row, column by column with the source afterwards.
#include "bench_util.h"
#include "shop_generator.h"

#include "data/app_database.h"
#include "data/backup/change_device.h"
#include "data/backup/full_restore.h"
#include "data/backup/worker.h"
#include "data/db/tables.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>

using namespace varnoke;

namespace {

// Per table of the program, its rows in rowid order with each named column's kind and value,
// hashed, and the row count; and the id counters by name. Column order does not count.
QStringList programRows(const QString& file, qint64* rowCount) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QStringList out;
    auto hashOf = [&](const QString& sql) {
        QCryptographicHash h(QCryptographicHash::Sha256);
        sqlite3_stmt* st = nullptr;
        qint64 n = 0;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) return QStringLiteral("unreadable");
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++n;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const char kind = char('0' + sqlite3_column_type(st, i));
                h.addData(QByteArrayView(&kind, 1));
                h.addData(QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
                h.addData(QByteArrayView("\x1f", 1));
            }
        }
        sqlite3_finalize(st);
        if (rowCount) *rowCount += n;
        return QStringLiteral("%1 rows %2").arg(n).arg(QString::fromLatin1(h.result().toHex()));
    };
    for (const TableInfo* t : schemaTables()) {
        QStringList cols{QStringLiteral("rowid")};
        for (const ColumnInfo& c : t->columns) cols << u'"' + c.sqlName + u'"';
        out << t->sqlName + u':' + hashOf(QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid").arg(cols.join(u','), t->sqlName));
    }
    out << QStringLiteral("counters:") + hashOf(QStringLiteral("SELECT name, seq FROM sqlite_sequence ORDER BY name"));
    sqlite3_close(db);
    return out;
}

double secondsOf(const std::function<void()>& work) {
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e9;
}

void BM_RestoreLargeShopFromAPlainBackup(benchmark::State& state) {
    const QString source = QDir(bench::cachedLargeShopFolder()).filePath(QStringLiteral("varnoke.sqlite"));
    qint64 rows = 0;
    const QStringList original = programRows(source, &rows);
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        const QString backup = dir.filePath(QStringLiteral("Varnoke-backup.sqlite"));
        QFile::copy(source, backup);
        bench::copyLargeShopTo(data);
        double name = 0, bring = 0, swap = 0, gapMs = 0;
        {
            AppDatabase db(data);
            bench::await(db.run([](Executor& ex) { return ex.selectValue(QStringLiteral("SELECT count(*) FROM settings")); }));
            name = secondsOf([&] { bench::await(runOnWorker([backup] { return FullRestore::inspectBackup(backup); })); });
            bring = secondsOf([&] {
                gapMs = bench::longestGapMs(ChangeDevice::bringData(data, db, backup, {}, QStringLiteral("1234")));
            });
            bench::await(db.close());
        }
        swap = secondsOf([&] {
            if (!FullRestore::applyPendingRestore(data)) state.SkipWithError("the swap failed");
        });
        qint64 restoredRows = 0;
        if (programRows(FullRestore::liveFile(data), &restoredRows) != original)
            state.SkipWithError("a table differs after the restore");
        state.counters["db_MB"] = double(QFileInfo(source).size()) / 1e6;
        state.counters["rows_compared"] = double(restoredRows);
        state.counters["name_s"] = name;
        state.counters["bring_s"] = bring;
        state.counters["swap_s"] = swap;
        state.counters["restore_s"] = name + bring + swap;
        state.counters["window_gap_ms"] = gapMs;
    }
}
BENCHMARK(BM_RestoreLargeShopFromAPlainBackup)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
