// Backups on the large generated shop: a forced run's locked backup as the program makes it (the
// stepped copy, encryption, the checked read-back and the rename) should stay under 3 s and within
// 2.5 times VACUUM INTO of the same file; unlocking and a full export are reported (the export
// should stay under 3 times the backup and under 64 MB of memory above the open shop). Each also
// reports the longest gap of a 10 ms timer on the UI thread while it runs (it should stay under 50 ms).
#include "bench_util.h"
#include "shop_generator.h"

#include "data/app_database.h"
#include "data/backup/auto_backup.h"
#include "data/backup/backup_lock.h"
#include "data/export/full_export.h"
#include "providers/providers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace varnoke;

namespace {

struct Shop {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    QString folder;

    static Shop& get() {
        static Shop shop = [] {
            Shop s;
            s.folder = s.dir.path();
            bench::copyLargeShopTo(s.folder);
            s.db = std::make_unique<AppDatabase>(s.folder);
            const qint64 owner = bench::await(s.db->run([](Executor& ex) {
                return ex.selectValue(QStringLiteral("SELECT MIN(id) FROM users WHERE role = 'owner' AND is_active = 1")).toInt();
            }));
            bench::await(BackupLock::rememberOwnerPin(s.folder, owner, QStringLiteral("1234")));
            return s;
        }();
        return shop;
    }
    double sizeMb() const { return double(QFileInfo(QDir(folder).filePath(QStringLiteral("varnoke.sqlite"))).size()) / (1 << 20); }
};

// Peak memory above what the open shop held before the work started: all resident pages (the
// checked backup file is read back mapped, so its pages count while mapped), and the heap alone,
// sampled every 5 ms.
struct PeakAbove {
    double base = (bench::resetPeakResident(), bench::residentMb("VmRSS:"));
    double anonBase = bench::residentMb("RssAnon:");
    double anonPeak = anonBase;
    QTimer sampler;
    PeakAbove() {
        sampler.setInterval(5);
        QObject::connect(&sampler, &QTimer::timeout, [this] { anonPeak = std::max(anonPeak, bench::residentMb("RssAnon:")); });
        sampler.start();
    }
    double mb() const { return bench::residentMb("VmHWM:") - base; }
    double heapMb() const { return std::max(anonPeak, bench::residentMb("RssAnon:")) - anonBase; }
};

void BM_VacuumInto(benchmark::State& state) {
    Shop& shop = Shop::get();
    const QString target = QDir(shop.folder).filePath(QStringLiteral("vacuum.tmp"));
    double gap = 0;
    for (auto _ : state) {
        QFile::remove(target);
        gap = std::max(gap, bench::longestGapMs(shop.db->run([target](Executor& ex) { ex.execute(QStringLiteral("VACUUM INTO ?"), {target}); })));
    }
    QFile::remove(target);
    state.counters["shop_mb"] = shop.sizeMb();
    state.counters["max_ui_gap_ms"] = gap;
}

// The automatic backup as the program makes it: the stepped copy, then locked and checked.
std::unique_ptr<AutoBackup> makeBackup(Shop& shop) {
    AppDatabase* db = shop.db.get();
    const QString folder = shop.folder;
    return std::make_unique<AutoBackup>(
        folder, [db](const QString& t) { return db->copyInSteps(t); },
        [db] { return db->run([](Executor& ex) { return ex.select(QStringLiteral("SELECT total_changes() AS c")).front().intOf(QStringLiteral("c")); }); },
        [] { return QtFuture::makeReadyFuture(true); }, systemClock(), FolderAccess{}, 30,
        [db, folder](const QString& plain, const QString& locked) { return lockBackupCopy(*db, folder, plain, locked, PlainCopy::goes); });
}

// A forced run's locked backup beside VACUUM INTO of the same file just before it
// (`times_vacuum_into`, the median of the runs' ratios).
void BM_ForcedLockedBackup(benchmark::State& state) {
    Shop& shop = Shop::get();
    auto backup = makeBackup(shop);
    const QString target = QDir(shop.folder).filePath(QStringLiteral("vacuum.tmp"));
    double gap = 0, peak = 0, heap = 0;
    std::vector<double> vacuum, ratios;
    bool locked = true;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        QElapsedTimer v;
        v.start();
        bench::await(shop.db->run([target](Executor& ex) { ex.execute(QStringLiteral("VACUUM INTO ?"), {target}); }));
        vacuum.push_back(double(v.nsecsElapsed()) / 1e6);
        QFile::remove(target);
        state.ResumeTiming();
        const PeakAbove memory;
        QElapsedTimer t;
        t.start();
        auto run = backup->run(true);
        gap = std::max(gap, bench::longestGapMs(run));
        ratios.push_back(double(t.nsecsElapsed()) / 1e6 / vacuum.back());
        peak = std::max(peak, memory.mb());
        heap = std::max(heap, memory.heapMb());
        locked = locked && run.result().madeBackup && !run.result().needsOwner && !run.result().failed;
    }
    if (!locked) state.SkipWithError("the backup was not locked");
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    };
    state.counters["shop_mb"] = shop.sizeMb();
    state.counters["vacuum_into_ms"] = median(vacuum);
    state.counters["times_vacuum_into"] = median(ratios);
    state.counters["max_ui_gap_ms"] = gap;
    state.counters["peak_mb_above_shop"] = peak;
    state.counters["peak_heap_mb_above_shop"] = heap;
}

void BM_UnlockTo(benchmark::State& state) {
    Shop& shop = Shop::get();
    auto backup = makeBackup(shop);
    bench::await(backup->run(true));
    const QString locked = QDir(backup->localFolder()).filePath(QStringLiteral("Varnoke-backup-%1.varnoke").arg(AutoBackup::dayText(QDate::currentDate())));
    const QString out = QDir(shop.folder).filePath(QStringLiteral("unlocked.tmp"));
    double gap = 0;
    for (auto _ : state) gap = std::max(gap, bench::longestGapMs(BackupLock::unlockTo(locked, QStringLiteral("1234"), out)));
    QFile::remove(out);
    state.counters["max_ui_gap_ms"] = gap;
}

void BM_FullExport(benchmark::State& state) {
    Shop& shop = Shop::get();
    AppDatabase* db = shop.db.get();
    const QString folder = shop.folder;
    FullExporter exporter(*db, [db, folder](const QString& p, const QString& l) { return lockBackupCopy(*db, folder, p, l); }, folder);
    double gap = 0, peak = 0, heap = 0;
    for (auto _ : state) {
        QTemporaryDir out;
        const PeakAbove memory;
        gap = std::max(gap, bench::longestGapMs(exporter.exportToFolder(out.path())));
        peak = std::max(peak, memory.mb());
        heap = std::max(heap, memory.heapMb());
    }
    state.counters["max_ui_gap_ms"] = gap;
    state.counters["peak_mb_above_shop"] = peak;
    state.counters["peak_heap_mb_above_shop"] = heap;
}

} // namespace

BENCHMARK(BM_VacuumInto)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ForcedLockedBackup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnlockTo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullExport)->Unit(benchmark::kMillisecond)->Iterations(2);
