#include "data/backup/auto_backup.h"

#include "app_version.h"
#include "data/atomic_file.h"
#include "data/backup/backup_lock.h"
#include "data/backup/job_steps.h"
#include "data/backup/worker.h"
#include "data/db_errors.h"
#include "data/owner_only.h"
#include "data/db/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QRegularExpression>

#include <set>

namespace varnoke {

namespace {

const QString kPrefix = QStringLiteral("Varnoke-backup-");
const QString kNotLocked = QStringLiteral("The backup could not be locked, so nothing was copied to the backup folder.");
const QString kFolderMissing = QStringLiteral("The backup folder cannot be found");
const QString kCutShort = QStringLiteral("The last copy to the backup folder did not finish");
constexpr int kKeepBefore = 5;

QString textOf(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

// Each step of a run goes on on the UI thread; the application outlives every run.
QObject* app() { return QCoreApplication::instance(); }

std::optional<qint64> buildOf(const QString& version) {
    const qsizetype plus = version.lastIndexOf(u'+');
    if (plus < 0) return std::nullopt;
    bool ok = false;
    const qint64 n = version.mid(plus + 1).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

// After this many days of backups under a clock that looks behind, the later-dated backups count
// as the oldest: a clock once set forward and then right again would otherwise keep the warning
// up and the retention stopped until the real date passed the later one.
constexpr int kDaysBehindAtMost = 30;

// The day a stem is dated ("Varnoke-backup-2026-12-17-before-1.3.0_20" is of 2026-12-17).
QString dayOfStem(const QString& stem) {
    static const QRegularExpression day(QStringLiteral("^\\d+-\\d\\d-\\d\\d"));
    const QString rest = stem.mid(kPrefix.size());
    const QRegularExpressionMatch m = day.match(rest);
    return m.hasMatch() ? m.captured() : rest;
}

// Keeps the newest `keep` stems of the backups in `folder`, never `own` (the stem the run just
// wrote). Stems dated after `own` say the computer's clock is behind: then nothing goes, unless
// `laterAreOldest`, when they count as the oldest. True when there are such stems. Any failure
// ends it quietly.
bool prune(const QString& folder, bool before, int keep, const QString& own, bool laterAreOldest) {
    bool later = false;
    try {
        const QDir dir(folder);
        std::map<QString, QStringList> stems;
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
            if (!name.startsWith(kPrefix)) continue;
            if (!name.endsWith(QLatin1String(".sqlite")) && !name.endsWith(QLatin1String(".varnoke"))) continue;
            if (name.contains(QLatin1String("-before-")) != before) continue;
            stems[name.left(name.lastIndexOf(u'.'))].append(name);
        }
        const QString today = dayOfStem(own);
        QStringList laterOnes;
        QStringList others;
        for (const auto& [stem, names] : stems) {
            if (stem == own) continue;
            (dayOfStem(stem) > today ? laterOnes : others) << stem;
        }
        later = !laterOnes.isEmpty();
        if (later && !laterAreOldest) return later;
        int extra = int(stems.size()) - keep;
        for (const QString& stem : laterOnes + others) {
            if (extra-- <= 0) break;
            for (const QString& n : stems[stem])
                if (!QFile::remove(dir.filePath(n))) return later;
        }
    } catch (...) {
    }
    return later;
}

// Whether a run on `day` lets the later-dated backups count as the oldest.
bool laterAreOldest(const BackupSettings& s, const QString& day) {
    return s.daysClockBehind.size() + (s.daysClockBehind.contains(day) ? 0 : 1) >= kDaysBehindAtMost;
}

// The days the clock looked behind, with `day` (once the count is full, it stays so).
QStringList withDayBehind(const BackupSettings& s, const QString& day) {
    QStringList days = s.daysClockBehind;
    if (!days.contains(day) && days.size() < kDaysBehindAtMost) days << day;
    return days;
}

} // namespace

struct AutoBackup::State {
    QString dataFolder;
    Snapshot snapshot;
    ChangeCount changeCount;
    IsEnabled isEnabled;
    Clock clock;
    FolderAccess folderAccess;
    int keep = 30;
    LockCopy lockCopy;

    std::optional<qint64> lastChangeCount;
    std::optional<QString> lastDay;
    std::optional<bool> lastLockResult;
    BackupStatus lastStatus;
    QFuture<void> queue = QtFuture::makeReadyFuture();

    QString localFolder() const { return QDir(dataFolder).filePath(QStringLiteral("Backups")); }
};

namespace {

using State = AutoBackup::State;

// One run's working values, passed along its steps.
struct Run {
    std::shared_ptr<State> st;
    bool force = false;
    std::function<void(BackupStatus)> done;
    QDateTime now;
    QString day;
    qint64 count = 0;
    BackupSettings settings;
    BackupSettings::Changes changes;
    bool wrote = false;
    bool prunedHere = false;  // the retention in Backups ran
    bool behind = false;      // a retention found backups dated after this run's
    std::optional<bool> copied;
    std::optional<QString> folderError;
    QString plain;
    QString locked;
    QString chosen;                   // the backup folder, once found
    QString shared;                   // this shop's folder in it
    std::optional<QString> copyStop;  // why the copy stopped before it began
};
using RunPtr = std::shared_ptr<Run>;

QFuture<bool> goOnIf(bool on) { return QtFuture::makeReadyFuture(on); }

// A run that fails gives its own failed status and leaves the settings and lastStatus alone.
void failRun(const RunPtr& r, std::exception_ptr e) {
    BackupStatus s;
    s.needsOwner = r->st->lastStatus.needsOwner;
    s.failed = true;
    s.failure = textOf(e);
    s.diskFull = isDiskFull(e);
    r->done(s);
}

// Writes `target` through "<target>.partial": the writer fills the partial file, which is then
// flushed to disk and renamed over the target in one step.
void writeAtomically(const QString& target, const std::function<QFuture<void>(const QString&)>& writer,
                     std::function<void()> onDone, std::function<void(std::exception_ptr)> onError) {
    const QString partial = AtomicFile::partialOf(target);
    QFile::remove(partial);
    QFuture<void> f;
    try {
        f = writer(partial);
    } catch (...) {
        QFile::remove(partial);
        return onError(std::current_exception());
    }
    continueOn(app(),
        f,
        [target, partial, onDone, onError] {
            continueOn(app(), runOnWorker([target, partial] {
                           try {
                               syncFile(partial);
                               replaceFile(partial, target);
                           } catch (...) {
                               QFile::remove(partial);
                               throw;
                           }
                       }),
                       onDone, onError);
        },
        [partial, onError](std::exception_ptr e) {
            QFile::remove(partial);
            onError(e);
        });
}

// Locks a plain backup: true locked (the plain file goes), false no owner key, none failed.
void lockOne(const std::shared_ptr<State>& st, const QString& plain, const QString& locked,
             std::function<void(std::optional<bool>)> done) {
    QFuture<bool> f;
    try {
        f = st->lockCopy(plain, locked);
    } catch (...) {
        return done(std::nullopt);
    }
    // The plain file went in the job that gave the locked one its name (LockCopy).
    continueOn(app(), f, [done](bool ok) { done(ok); }, [done](std::exception_ptr) { done(std::nullopt); });
}

void finishRun(const RunPtr& r) {
    // Only the retention in Backups, which every written backup passes, says the clock looks right.
    if (r->behind) r->changes.daysClockBehind = withDayBehind(r->settings, r->day);
    else if (r->prunedHere) r->changes.daysClockBehind = QStringList();
    // The last save wins: read the file again and set only what a run owns, in one step.
    try {
        BackupSettings::load(r->st->dataFolder).copyWith(r->changes).save(r->st->dataFolder);
    } catch (...) {
        return failRun(r, std::current_exception());
    }
    BackupStatus s;
    s.madeBackup = r->wrote;
    s.copiedToFolder = r->copied;
    s.folderError = r->folderError;
    s.needsOwner = r->settings.copyWith(r->changes).needsOwner;
    r->st->lastStatus = s;
    r->done(s);
}

void copyFailed(const RunPtr& r, const QString& message) {
    r->copied = false;
    r->folderError = message;
    r->changes.lastExternalError = std::optional<QString>(message);
    finishRun(r);
}

// "Varnoke Backups/Shop-<tag>" in the chosen folder, made when missing. Both are the account's
// alone (made 0700 and narrowed again at each run); the chosen folder keeps its own rights. A
// failure is told by makeFolders, with the system's reason.
void makeShopBackupFolder(const QString& shopFolder) {
    const QFileInfo shop(shopFolder);
    const QFileInfo backups(shop.absolutePath());
    makeOwnerOnlyFolders(backups.absolutePath(), {backups.fileName(), shop.fileName()});
    makeFolders(shopFolder);
}

// The chosen folder as the settings name it. Whether it is there is asked on a worker: a stick
// gone to sleep or a lost share takes seconds to answer, and so does every step after this one.
QFuture<bool> findTheFolder(const RunPtr& r) {
    const BackupSettings& s = r->settings;
    return continueOn(app(), r->st->folderAccess.resolve(*s.folderPath, s.bookmark), [r](const std::optional<QString>& path) {
        if (!path) {
            r->copyStop = kFolderMissing;
            return goOnIf(false);
        }
        r->chosen = *path;
        return continueOn(app(), runOnWorker([chosen = *path] { return folderExists(chosen); }), [r](bool there) {
            if (!there) r->copyStop = kFolderMissing;
            return there;
        });
    });
}

QFuture<bool> makeTheShopFolder(const RunPtr& r) {
    const auto tag = BackupLock::shopFolderTag(r->st->dataFolder);
    if (!tag) {
        r->copyStop = kNotLocked;
        return goOnIf(false);
    }
    r->shared = QDir(r->chosen).filePath(QStringLiteral("Varnoke Backups/Shop-") + *tag);
    return runOnWorker([shared = r->shared] {
        makeShopBackupFolder(shared);
        return true;
    });
}

// Plain leftovers are locked only in this shop's own folder.
QFuture<bool> lockTheLeftovers(const RunPtr& r) {
    return continueOn(app(), BackupLock::lockPlainIn(r->shared, kPrefix, r->st->lockCopy), [](int) { return true; });
}

// Noted before the copy starts, so a program ended in the middle of it leaves the settings saying
// so (and the next run tries again); the end of the run writes the outcome.
QFuture<bool> noteTheCopyStarts(const RunPtr& r) {
    try {
        BackupSettings::Changes note;
        note.lastExternalError = std::optional<QString>(kCutShort);
        BackupSettings::load(r->st->dataFolder).copyWith(note).save(r->st->dataFolder);
    } catch (...) {
    }
    return goOnIf(true);
}

QFuture<bool> copyTheBackup(const RunPtr& r) {
    const QString source = r->locked;
    const QString shared = r->shared;
    const int keep = r->st->keep;
    const QString today = kPrefix + r->day;
    const bool oldest = laterAreOldest(r->settings, r->day);
    return continueOn(app(), runOnWorker([source, shared, keep, today, oldest] {
                          // Copies of earlier days cut short would fill a small stick: prune
                          // keeps only whole backups.
                          for (const QString& name : listFiles(shared, {kPrefix + QStringLiteral("*.partial")}))
                              if (name < today) removeFileIfExists(QDir(shared).filePath(name));
                          copyFileAtomically(source, QDir(shared).filePath(QFileInfo(source).fileName()));
                          return prune(shared, false, keep, today, oldest);
                      }),
                      [r](bool behind) {
                          r->behind = r->behind || behind;
                          r->copied = true;
                          r->changes.lastExternalAt = std::optional<QDateTime>(r->now);
                          r->changes.lastExternalError = std::optional<QString>();
                          return true;
                      });
}

void copyToFolder(const RunPtr& r) {
    const BackupSettings& s = r->settings;
    if (!s.folderPath) return finishRun(r);
    const bool haveSource = r->st->lastLockResult == true && QFile::exists(r->locked);
    if (!r->st->lastLockResult && r->wrote) return copyFailed(r, kNotLocked);
    if (!haveSource) return finishRun(r);
    // In their order, every one but the note on a worker; one way out for every failure: the
    // person reads what failed and where, the log the system's words.
    JobSteps<Run>::run(
        r,
        {{"findTheFolder", findTheFolder},
         {"makeTheShopFolder", makeTheShopFolder},
         {"lockTheLeftovers", lockTheLeftovers},
         {"noteTheCopyStarts", noteTheCopyStarts},
         {"copyTheBackup", copyTheBackup}},
        [](const RunPtr& r) {
            if (r->copyStop) return copyFailed(r, *r->copyStop);
            finishRun(r);
        },
        [](const RunPtr& r, std::exception_ptr e) {
            logFailure("the copy to the backup folder", e);
            const std::exception_ptr placed = placedIn(e, r->shared.isEmpty() ? r->chosen : r->shared);
            whenDone(
                runOnWorker([placed, chosen = r->chosen] { return goneIfMissing(placed, chosen); }), app(),
                [r](std::exception_ptr told) { copyFailed(r, failureMessage(told)); },
                [r, placed](std::exception_ptr) { copyFailed(r, failureMessage(placed)); });
        });
}

// After the day's copy was locked (true), refused for want of an owner key (false) or failed (none).
void afterLock(const RunPtr& r, std::optional<bool> locked) {
    const auto st = r->st;
    st->lastLockResult = locked;
    if (locked) r->changes.needsOwner = !*locked;
    // Leftovers: plain backups from runs without a key, and copies taken before upgrades.
    auto leftovers = [r] {
        const auto st = r->st;
        continueOn(app(),
            BackupLock::lockPlainIn(st->dataFolder, QStringLiteral("varnoke.before-update-"), st->lockCopy),
            [r](int) {
                const QString folder = r->st->localFolder();
                const int keep = r->st->keep;
                const QString own = kPrefix + r->day;
                const bool oldest = laterAreOldest(r->settings, r->day);
                // The run made a backup when its file is still there after the retention.
                auto made = [r] {
                    r->wrote = QFile::exists(r->plain) || QFile::exists(r->locked);
                    if (r->wrote) r->changes.lastBackupAt = r->now;
                    copyToFolder(r);
                };
                continueOn(app(), runOnWorker([folder, keep, own, oldest] { return prune(folder, false, keep, own, oldest); }),
                           [r, made](bool behind) {
                               r->prunedHere = true;
                               r->behind = behind;
                               made();
                           },
                           [made](std::exception_ptr) { made(); });
            },
            [r](std::exception_ptr e) { failRun(r, e); });
    };
    continueOn(app(), BackupLock::lockPlainIn(st->localFolder(), kPrefix, st->lockCopy), [leftovers](int) { leftovers(); },
               [r](std::exception_ptr e) { failRun(r, e); });
}

void writeBackup(const RunPtr& r) {
    const auto st = r->st;
    if (!makeOwnerOnlyFolder(st->localFolder()))
        return failRun(r, std::make_exception_ptr(FileError(QStringLiteral("Could not create %1").arg(st->localFolder()))));
    // The copy is locked from its work name: only a copy that stays plain (no owner key yet, or
    // the lock failed) is flushed to disk and takes the plain backup's name. A copy cut short by
    // a crash stays a ".partial", which the next start removes.
    const QString partial = AtomicFile::partialOf(r->plain);
    QFile::remove(partial);
    QFuture<void> copied;
    try {
        copied = st->snapshot(partial);
    } catch (...) {
        QFile::remove(partial);
        return failRun(r, std::current_exception());
    }
    continueOn(app(),
        copied,
        [r, partial] {
            const auto st = r->st;
            st->lastChangeCount = r->count;
            st->lastDay = r->day;
            lockOne(st, partial, r->locked, [r, partial](std::optional<bool> locked) {
                const QString plain = r->plain;
                if (locked && *locked) {
                    // A plain copy of today from a run without a key is older than the locked one.
                    continueOn(app(), runOnWorker([plain] { QFile::remove(plain); }), [r, locked] { afterLock(r, locked); },
                                     [r, locked](std::exception_ptr) { afterLock(r, locked); });
                    return;
                }
                continueOn(app(), runOnWorker([partial, plain] {
                               try {
                                   syncFile(partial);
                                   replaceFile(partial, plain);
                               } catch (...) {
                                   QFile::remove(partial);
                                   throw;
                               }
                           }),
                           [r, locked] { afterLock(r, locked); }, [r](std::exception_ptr e) { failRun(r, e); });
            });
        },
        [r, partial](std::exception_ptr e) {
            QFile::remove(partial);
            failRun(r, e);
        });
}

void startRun(const RunPtr& r) {
    const auto st = r->st;
    QFuture<bool> enabled;
    try {
        enabled = st->isEnabled();
    } catch (...) {
        return failRun(r, std::current_exception());
    }
    continueOn(app(),
        enabled,
        [r](bool on) {
            const auto st = r->st;
            if (!on) return r->done(st->lastStatus);
            r->now = st->clock();
            r->day = AutoBackup::dayText(r->now.date());
            QFuture<qint64> count;
            try {
                count = st->changeCount();
            } catch (...) {
                return failRun(r, std::current_exception());
            }
            continueOn(app(),
                count,
                [r](qint64 c) {
                    const auto st = r->st;
                    r->count = c;
                    const bool changed = st->lastChangeCount != c || st->lastDay != r->day;
                    r->settings = BackupSettings::load(st->dataFolder);
                    const QDir local(st->localFolder());
                    r->plain = local.filePath(kPrefix + r->day + QStringLiteral(".sqlite"));
                    r->locked = local.filePath(kPrefix + r->day + QStringLiteral(".varnoke"));
                    const bool exists = QFile::exists(r->plain) || QFile::exists(r->locked);
                    if (!r->force && !changed && exists && !r->settings.lastExternalError) return r->done(st->lastStatus);
                    if (r->force || changed || !exists) return writeBackup(r);
                    copyToFolder(r);  // only a recorded copy error brings a run here
                },
                [r](std::exception_ptr e) { failRun(r, e); });
        },
        [r](std::exception_ptr e) { failRun(r, e); });
}

} // namespace

AutoBackup::AutoBackup(QString dataFolder, Snapshot snapshot, ChangeCount changeCount, IsEnabled isEnabled, Clock clock,
                       FolderAccess folderAccess, int keep, LockCopy lockCopy)
    : state_(std::make_shared<State>()) {
    state_->dataFolder = std::move(dataFolder);
    state_->snapshot = std::move(snapshot);
    state_->changeCount = std::move(changeCount);
    state_->isEnabled = std::move(isEnabled);
    state_->clock = std::move(clock);
    state_->folderAccess = folderAccess;
    state_->keep = keep;
    state_->lockCopy = std::move(lockCopy);
}

AutoBackup::~AutoBackup() = default;

const QString& AutoBackup::dataFolder() const { return state_->dataFolder; }
QString AutoBackup::localFolder() const { return state_->localFolder(); }
int AutoBackup::keep() const { return state_->keep; }
BackupStatus AutoBackup::lastStatus() const { return state_->lastStatus; }

QFuture<BackupStatus> AutoBackup::run(bool force) {
    auto promise = std::make_shared<QPromise<BackupStatus>>();
    promise->start();
    QFuture<BackupStatus> result = promise->future();
    auto r = std::make_shared<Run>();
    r->st = state_;
    r->force = force;
    r->done = [promise](BackupStatus s) {
        promise->addResult(std::move(s));
        promise->finish();
    };
    const QFuture<void> previous = state_->queue;
    state_->queue = QFuture<void>(result);
    auto go = [r] {
        try {
            startRun(r);
        } catch (...) {
            failRun(r, std::current_exception());
        }
    };
    continueOn(app(), previous, go, [go](std::exception_ptr) { go(); });
    return result;
}

QFuture<void> AutoBackup::runAlone(std::function<QFuture<void>()> work) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> result = promise->future();
    const QFuture<void> previous = state_->queue;
    state_->queue = result;
    auto fail = [promise](std::exception_ptr e) {
        promise->setException(e);
        promise->finish();
    };
    auto go = [work = std::move(work), promise, fail] {
        QFuture<void> f;
        try {
            f = work();
        } catch (...) {
            return fail(std::current_exception());
        }
        continueOn(app(), f, [promise] { promise->finish(); }, fail);
    };
    continueOn(app(), previous, go, [go](std::exception_ptr) { go(); });
    return result;
}

QFuture<bool> AutoBackup::beforeNewVersion() {
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> result = promise->future();
    auto give = [promise](bool v) {
        promise->addResult(v);
        promise->finish();
    };
    const auto st = state_;
    const QString full = QString::fromLatin1(appVersion);
    // `behind`: the retention found copies dated after today's (the daily run decides when the
    // clock looks right again).
    auto record = [st, full, give](bool newer, bool behind = false) {
        try {
            const BackupSettings s = BackupSettings::load(st->dataFolder);
            BackupSettings::Changes c;
            c.lastVersion = full;
            if (behind) c.daysClockBehind = withDayBehind(s, dayText(st->clock().date()));
            s.copyWith(c).save(st->dataFolder);
            give(newer);
        } catch (...) {
            give(false);
        }
    };
    try {
        const BackupSettings s = BackupSettings::load(st->dataFolder);
        if (s.lastVersion == full) {
            give(false);
            return result;
        }
        if (!s.lastVersion) {
            record(false);
            return result;
        }
        const QString stored = *s.lastVersion;
        continueOn(app(),
            st->isEnabled(),
            [st, stored, full, record, give](bool on) {
                if (!on) return record(false);
                if (!makeOwnerOnlyFolder(st->localFolder())) return give(false);
                const QString day = dayText(st->clock().date());
                const QString own = kPrefix + day + QStringLiteral("-before-") + versionText(full);
                const QString stem = QDir(st->localFolder()).filePath(own);
                const QString plain = stem + QStringLiteral(".sqlite");
                const QString locked = stem + QStringLiteral(".varnoke");
                writeAtomically(
                    plain, st->snapshot,
                    [st, plain, locked, stored, record, own, day] {
                        lockOne(st, plain, locked, [st, stored, record, own, day](std::optional<bool>) {
                            const bool oldest = laterAreOldest(BackupSettings::load(st->dataFolder), day);
                            record(isNewerBuild(stored), prune(st->localFolder(), true, kKeepBefore, own, oldest));
                        });
                    },
                    [give](std::exception_ptr) { give(false); });
            },
            [give](std::exception_ptr) { give(false); });
    } catch (...) {
        give(false);
    }
    return result;
}

void AutoBackup::tidyUp() {
    try {
        // Each work file also as its writer's partial file and as SQLite's journal of either: any
        // of them can hold a whole shop, readable without a PIN.
        const QDir data(state_->dataFolder);
        for (const char* name : {"export-plain.tmp", "moving.plain.tmp", "moving.check.tmp", "bringing.tmp",
                                 "before-restore.tmp", "varnoke.restore-pending.sqlite.partial"})
            for (const char* form : {"", ".partial", "-journal", ".partial-journal"})
                QFile::remove(data.filePath(QString::fromLatin1(name) + QLatin1String(form)));
        const QDir local(localFolder());
        if (!local.exists()) return;
        for (const QString& name :
             local.entryList({QStringLiteral("*.partial"), QStringLiteral("*.partial-journal")}, QDir::Files | QDir::Hidden))
            if (!QFile::remove(local.filePath(name))) return;
    } catch (...) {
    }
}

bool AutoBackup::isNewerBuild(const QString& storedVersion) {
    const QString full = QString::fromLatin1(appVersion);
    const auto stored = buildOf(storedVersion);
    const auto mine = buildOf(full);
    if (!stored || !mine) return storedVersion != full;
    return *stored < *mine;
}

std::optional<BackupWarning> AutoBackup::warningKindFor(const BackupSettings& s, const QDateTime& now) {
    constexpr qint64 hour = 3600;
    // The other warnings read the clock that is in doubt.
    if (!s.daysClockBehind.isEmpty() && s.daysClockBehind.size() < kDaysBehindAtMost) return BackupWarning::clockBehind;
    if (!s.folderPath) return BackupWarning::noFolder;
    // A stamp later than now was taken under a clock set ahead: it says nothing of the time since.
    auto due = [&now](const QDateTime& at, qint64 after) { return at.secsTo(now) >= after || at > now; };
    if (s.lastExternalError && (!s.lastExternalAt || due(*s.lastExternalAt, 48 * hour))) return BackupWarning::unreachable;
    if (s.lastBackupAt && due(*s.lastBackupAt, 72 * hour)) return BackupWarning::notWorking;
    if (s.needsOwner) return BackupWarning::needsOwner;
    return std::nullopt;
}

int AutoBackup::backupDaysUntilLaterGo(const BackupSettings& s) {
    return std::max(1, kDaysBehindAtMost - int(s.daysClockBehind.size()));
}

bool AutoBackup::folderRefused(const std::optional<QString>& copyError) {
    return copyError && !copyError->isEmpty() && *copyError != kFolderMissing && *copyError != kNotLocked &&
           *copyError != kCutShort;
}

QString AutoBackup::dayText(const QDate& day) {
    return QStringLiteral("%1-%2-%3")
        .arg(day.year())
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString AutoBackup::versionText(const QString& fullVersion) {
    static const QRegularExpression unsafe(QStringLiteral("[^0-9A-Za-z._-]"));
    return QString(fullVersion).replace(unsafe, QStringLiteral("_"));
}

std::optional<QString> AutoBackup::shopFolderIn(const QString& chosenFolder) const {
    const auto tag = BackupLock::shopFolderTag(state_->dataFolder);
    if (!tag) return std::nullopt;
    return QDir(chosenFolder).filePath(QStringLiteral("Varnoke Backups/Shop-") + *tag);
}

} // namespace varnoke
