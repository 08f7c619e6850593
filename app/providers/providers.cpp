/*
 * Wires the shop's objects together as a graph of providers: each builder takes what it depends on
 * from `ref`, so the database leads to the repositories, and those lead to the streams and flags
 * the screens use. Work that outlives a builder holds the scope or the database through a QPointer
 * and tests it before use or names it as the callback's context. Disposing the database leaves its
 * close in one shared slot for the restart to wait on. Two functions run outside the graph: one
 * warms the search indexes and day figures after the first frame, the other reacts when an owner's
 * PIN becomes known.
 */
#include "providers/providers.h"

#include "data/backup/backup_lock.h"
#include "data/backup/safety_copy.h"
#include "data/data_folder.h"
#include "data/repos/product_search_index.h"
#include "data/repos/search_index.h"
#include "providers/delay_provider.h"

#include <QPointer>
#include <QTimer>

namespace varnoke {

// The static is built at the first call, so using it does not depend on the order in which source
// files initialise their globals. The caller gets the slot itself, not a copy, and can therefore
// clear it after waiting.
std::optional<QFuture<void>>& pendingDatabaseClose() {
    static std::optional<QFuture<void>> pending;
    return pending;
}

// An empty `dataFolder` selects the default constructor. The caller must not delete the result:
// the dispose callback registered here owns the end of its life.
AppDatabase* openShopDatabase(Ref& ref, const QString& dataFolder) {
    auto* db = dataFolder.isEmpty() ? new AppDatabase() : new AppDatabase(dataFolder);
    ref.onDispose([db] {
        // The close is started and stored before deletion is arranged, so whoever runs next after
        // the dispose already finds it in the slot. A later close replaces an earlier one.
        // Deletion follows on success and on failure alike, otherwise a failed close would leak
        // the object.
        QFuture<void> closing = db->close();
        pendingDatabaseClose() = closing;
        // The object goes once its worker has finished.
        whenDone(closing, db, [db] { db->deleteLater(); }, [db](std::exception_ptr) { db->deleteLater(); });
    });
    return db;
}

const Provider<Clock> clockProvider("clockProvider", [](Ref&) { return systemClock(); });

// The context object goes to singleShot, so Qt drops the call when that object is destroyed before
// the time is up.
Delay timerDelay() {
    return [](int ms, QObject* context, std::function<void()> fn) { QTimer::singleShot(ms, context, std::move(fn)); };
}

const Provider<Delay> delayProvider("delayProvider", [](Ref&) { return timerDelay(); });

const Provider<AppDatabase*> appDatabaseProvider("appDatabaseProvider", [](Ref& ref) { return openShopDatabase(ref); });

// The value here is the future itself, not the folder. That lets withDataFolder ask whether it has
// finished, and lets ownerPinHook hang a callback on it.
const Provider<QFuture<QString>> dataDirectoryFutureProvider("dataDirectoryFutureProvider",
                                                             [](Ref&) { return varnokeDataDirectory(); });

const FutureProvider<QString> dataDirectoryProvider("dataDirectoryProvider",
                                                    [](Ref& ref) { return ref.watch(dataDirectoryFutureProvider); });

const Provider<std::shared_ptr<SettingsRepo>> settingsRepoProvider("settingsRepoProvider", [](Ref& ref) {
    return std::make_shared<SettingsRepo>(*ref.watch(appDatabaseProvider));
});

const StreamProvider<Setting> settingsStreamProvider("settingsStreamProvider", [](Ref& ref) {
    return streamOf(ref.watch(settingsRepoProvider)->watch());
});

const Provider<std::shared_ptr<UserRepo>> userRepoProvider("userRepoProvider", [](Ref& ref) {
    // The hook is stored for later calls and the repository is shared, so it may be called when
    // the scope has gone. A weak pointer plus the disposed() test turns such a late call into
    // nothing. The hook's future is dropped, so its caller does not wait for the backup work.
    QPointer<ProviderScope> scope = &ref.scope();
    return std::make_shared<UserRepo>(*ref.watch(appDatabaseProvider),
                                      [scope](qint64 userId, const crypto::HeldPin& pin, bool onlyIfMissing) {
                                          if (scope && !scope->disposed()) ownerPinHook(*scope, userId, pin, onlyIfMissing);
                                      });
});

const StateProvider<std::optional<qint64>> currentUserIdProvider("currentUserIdProvider",
                                                                  [](Ref&) { return std::optional<qint64>(); });

const FutureProvider<std::optional<User>> currentUserProvider("currentUserProvider", [](Ref& ref) {
    const std::optional<qint64> id = ref.watch(currentUserIdProvider);
    // Watched before the early return, so the provider has the same dependencies with and without
    // a logged-in user.
    auto repo = ref.watch(userRepoProvider);
    // Nobody logged in is a finished answer holding an empty optional, not a state of loading.
    // Readers must therefore test both the async value and the optional inside it.
    if (!id) return QtFuture::makeReadyFuture(std::optional<User>());
    return repo->byIdAsOptional(*id);
});

const Provider<bool> canManageProvider("canManageProvider", [](Ref& ref) {
    const auto user = ref.watch(currentUserProvider);
    // The order of the tests matters: value() is valid only after hasValue(), and the role can be
    // read only when the optional inside holds a user.
    return user.hasValue() && user.value() && UserRepo::isOwnerLike(user.value()->role);
});

const Provider<std::shared_ptr<PinGuard>> pinGuardProvider("pinGuardProvider",
                                                           [](Ref&) { return std::make_shared<PinGuard>(); });

const StateProvider<int> shellTabProvider("shellTabProvider", [](Ref&) { return 0; }, true);

const Provider<bool> jobsOnProvider("jobsOnProvider", [](Ref& ref) {
    const auto row = ref.watch(settingsStreamProvider);
    return row.hasValue() && row.value().jobsOn;
});

namespace {

// What `fn` makes of the data folder: at once when the folder is known, so a provider built again
// (the backup settings after a run) answers within its build and never shows as loading; else once
// it is.
template <class F> auto withDataFolder(Ref& ref, F fn) -> QFuture<std::invoke_result_t<F&, const QString&>> {
    // Qt marks a future that ended with an exception as canceled as well as finished. Such a
    // folder must not reach result(), which would throw inside the build; it goes to continueOn
    // instead, as does one still being found.
    QFuture<QString> folder = ref.watch(dataDirectoryFutureProvider);
    if (folder.isFinished() && !folder.isCanceled()) return QtFuture::makeReadyFuture(fn(folder.result()));
    return continueOn(&ref.scope(), folder, std::move(fn));
}

} // namespace

const FutureProvider<BackupSettings> backupSettingsProvider("backupSettingsProvider", [](Ref& ref) {
    // The settings are read from the folder at each build, which is why ownerPinHook invalidates
    // this provider after its forced run.
    return withDataFolder(ref, [](const QString& folder) { return BackupSettings::load(folder); });
});

const FutureProvider<std::shared_ptr<AutoBackup>> autoBackupProvider("autoBackupProvider", [](Ref& ref) {
    AppDatabase* db = ref.watch(appDatabaseProvider);
    // The functions below are kept by the AutoBackup and can be called long after this build, even
    // when the database has been deleted. Each tests the guard first and answers with a
    // DatabaseClosedException in its future, never by touching a dead pointer.
    QPointer<AppDatabase> guard = db;
    // Taken now, because the function given to withDataFolder may run after this build has
    // returned, when `ref` can no longer be used.
    const Clock clock = ref.watch(clockProvider);
    return withDataFolder(ref, [guard, clock](const QString& folder) {
        auto snapshot = [guard](const QString& target) -> QFuture<void> {
            if (!guard) return QtFuture::makeExceptionalFuture(std::make_exception_ptr(DatabaseClosedException()));
            // In steps behind the till's own work: a copy of years of bills takes seconds on a
            // small computer, and a scan must not wait for it.
            return guard->copyInSteps(target);
        };
        // SQLite's total_changes() counts the rows changed through one connection since it was
        // opened. Two counts can be compared only within the same open database; after a reopen
        // the count starts again from 0. The SELECT has no FROM, so it gives exactly one row and
        // front() is valid.
        auto changeCount = [guard]() -> QFuture<qint64> {
            if (!guard) return QtFuture::makeExceptionalFuture<qint64>(std::make_exception_ptr(DatabaseClosedException()));
            return guard->run([](Executor& ex) {
                return ex.select(QStringLiteral("SELECT total_changes() AS c")).front().intOf(QStringLiteral("c"));
            });
        };
        // Reads setupDone from the settings row at every call instead of capturing it once, so
        // finishing the setup takes effect without building the AutoBackup again.
        auto isEnabled = [guard]() -> QFuture<bool> {
            if (!guard) return QtFuture::makeExceptionalFuture<bool>(std::make_exception_ptr(DatabaseClosedException()));
            return guard->run([](Executor& ex) { return AppDatabase::settingsRow(ex).setupDone; });
        };
        // Asks for PlainCopy::goes explicitly, while the call in ownerPinHook leaves that argument
        // at its default. Keep the two apart when changing either.
        auto lockCopy = [guard, folder](const QString& plain, const QString& locked) -> QFuture<bool> {
            if (!guard) return QtFuture::makeExceptionalFuture<bool>(std::make_exception_ptr(DatabaseClosedException()));
            return lockBackupCopy(*guard, folder, plain, locked, PlainCopy::goes);
        };
        return std::make_shared<AutoBackup>(folder, snapshot, changeCount, isEnabled, clock, FolderAccess{}, 30,
                                            lockCopy);
    });
});

const Provider<std::shared_ptr<ProductRepo>> productRepoProvider("productRepoProvider", [](Ref& ref) {
    // The clock comes from clockProvider, so a test's fixed clock reaches this repository. The
    // sale, quotation, job and report repositories take it the same way; the customer and
    // held-cart ones are made from the database alone.
    return std::make_shared<ProductRepo>(*ref.watch(appDatabaseProvider), ref.watch(clockProvider));
});

const Provider<std::shared_ptr<CustomerRepo>> customerRepoProvider("customerRepoProvider", [](Ref& ref) {
    return std::make_shared<CustomerRepo>(*ref.watch(appDatabaseProvider));
});

const Provider<std::shared_ptr<SaleRepo>> saleRepoProvider("saleRepoProvider", [](Ref& ref) {
    return std::make_shared<SaleRepo>(*ref.watch(appDatabaseProvider), ref.watch(clockProvider));
});

const Provider<std::shared_ptr<QuotationRepo>> quotationRepoProvider("quotationRepoProvider", [](Ref& ref) {
    return std::make_shared<QuotationRepo>(*ref.watch(appDatabaseProvider), ref.watch(clockProvider));
});

const Provider<std::shared_ptr<HeldCartRepo>> heldCartRepoProvider("heldCartRepoProvider", [](Ref& ref) {
    return std::make_shared<HeldCartRepo>(*ref.watch(appDatabaseProvider));
});

const Provider<std::shared_ptr<JobRepo>> jobRepoProvider("jobRepoProvider", [](Ref& ref) {
    return std::make_shared<JobRepo>(*ref.watch(appDatabaseProvider), ref.watch(clockProvider));
});

const Provider<std::shared_ptr<ReportRepo>> reportRepoProvider("reportRepoProvider", [](Ref& ref) {
    return std::make_shared<ReportRepo>(*ref.watch(appDatabaseProvider), ref.watch(clockProvider));
});

const StreamProvider<int> jobsDueCountProvider(
    "jobsDueCountProvider",
    [](Ref& ref) -> Stream<int> {
        // The flag is also false while the settings row is loading, so a shop with jobs on can
        // show 0 until the row arrives.
        if (!ref.watch(jobsOnProvider)) return streamOfValue(0);
        return streamOf(ref.watch(jobRepoProvider)->watchDueCount());
    },
    true);

const StreamProvider<std::vector<HeldSale>> heldSalesProvider(
    "heldSalesProvider", [](Ref& ref) { return streamOf(ref.watch(heldCartRepoProvider)->watchAll()); }, true);

const StreamProvider<SellGridList> sellGridProvider(
    "sellGridProvider", [](Ref& ref) { return streamOf(ref.watch(productRepoProvider)->watchForSellGrid()); }, true);

// Safe to call late: a scope already disposed is left alone, since reading from it would ask for a
// database that is going away. The two first reads start in the order written, because C++
// evaluates the elements of a braced list from left to right; passing them as plain function
// arguments would lose that.
void startReadsAfterFirstFrame(ProviderScope& scope) {
    if (scope.disposed()) return;
    AppDatabase* db = scope.read(appDatabaseProvider);
    // The bill search first: until it is read a search that finds few bills reads the whole
    // history by SQL, while the day figures' SQL reads only the days asked for.
    QList<QFuture<void>> first{SaleSearchIndex::buildInSteps(*db), scope.read(reportRepoProvider)->keepThisYear()};
    // The Sell screen's search reads its products after these: its steps would only hold them up,
    // and until it is read the search's SQL answers.
    QPointer<Database> database(db);
    // Runs once the first reads have ended, by which time the database may have been deleted,
    // hence the weak pointer.
    auto afterThem = [database] {
        if (database) ProductSearchIndex::buildInSteps(*database);
    };
    // The same step follows success and failure: a bill index that could not be built is no reason
    // to go without the product index.
    whenDone(whenAllDone(db, first), db, afterThem, [afterThem](std::exception_ptr) { afterThem(); });
}

// Works through up to four steps: find the data folder, store or confirm the owner's PIN, force a
// backup if one was waiting, lock the old safety copy. For example, with `onlyIfMissing` true and
// the owner already stored, the PIN is only confirmed and no backup is forced; with a new owner
// and needsOwner set, all the steps run.
QFuture<void> ownerPinHook(ProviderScope& scope, qint64 userId, const crypto::HeldPin& pin, bool onlyIfMissing) {
    // One run of the hook as a chain of steps on the scope's thread; any failure ends it silently.
    struct Run {
        QPointer<ProviderScope> scope;
        qint64 userId;
        crypto::HeldPin pin;
        bool onlyIfMissing;
        QString folder;
        // If the chain is dropped midway because its context went away, the last reference to the
        // Run goes too, and QPromise's destructor cancels the future. A waiter is then not left
        // hanging.
        QPromise<void> done;
    };
    auto run = std::make_shared<Run>();
    run->scope = &scope;
    run->userId = userId;
    run->pin = pin;
    run->onlyIfMissing = onlyIfMissing;
    run->done.start();
    QFuture<void> result = run->done.future();

    // Each path that ends the chain comes through here, the error handlers included. They discard
    // the exception, so the returned future never carries one.
    auto finish = [run] { run->done.finish(); };
    // The closing step, reached whether or not a backup was forced. It looks at the scope again
    // because earlier steps may have taken long enough for it to be disposed.
    auto lockSafetyCopy = [run, finish] {
        if (!run->scope || run->scope->disposed()) return finish();
        QPointer<AppDatabase> db = run->scope->read(appDatabaseProvider);
        const QString folder = run->folder;
        auto lock = [db, folder](const QString& plain, const QString& locked) -> QFuture<bool> {
            // A closed database here means "not locked", a plain false rather than an error.
            if (!db) return QtFuture::makeReadyFuture(false);
            return lockBackupCopy(*db, folder, plain, locked);
        };
        // The outcome is ignored on purpose of the contract: locked, not locked or failed, the
        // hook completes.
        whenDone(
            FullRestore::lockOldSafetyCopy(folder, lock, run->pin.text()), run->scope.data(), [finish](bool) { finish(); },
            [finish](std::exception_ptr) { finish(); });
    };
    try {
        whenDone(
            scope.read(dataDirectoryFutureProvider), &scope,
            [run, finish, lockSafetyCopy](const QString& folder) {
                run->folder = folder;
                // This callback may run after the outer try has been left, so it needs its own to
                // turn a throw from the backup lock into a normal end.
                try {
                    // Must be asked before rememberOwnerPin stores this owner; asked afterwards it
                    // could no longer tell a new owner from a known one, and the forced run below
                    // depends on that.
                    const bool had = BackupLock::hasOwner(folder, run->userId);
                    if (run->onlyIfMissing && had) {
                        // A wrap made with an older PIN would leave later backups unopenable with
                        // this one; checked on a worker, nothing waits for it.
                        BackupLock::confirmOwnerWrap(folder, run->userId, run->pin);
                        return lockSafetyCopy();
                    }
                    whenDone(
                        BackupLock::rememberOwnerPin(folder, run->userId, run->pin), run->scope.data(),
                        [run, had, finish, lockSafetyCopy] {
                            // A known owner skips the settings read altogether, since backups
                            // cannot have been waiting for one. For a new owner needsOwner is read
                            // fresh from the folder.
                            if (had || !BackupSettings::load(run->folder).needsOwner) return lockSafetyCopy();
                            if (!run->scope || run->scope->disposed()) return finish();
                            // Backups waited for an owner: one forced run, then the strips read anew.
                            whenDone(
                                run->scope->read(dataDirectoryFutureProvider), run->scope.data(),
                                [run, finish, lockSafetyCopy](const QString&) {
                                    // With the folder found, a provider built now answers at once.
                                    // One first built while the folder was still being looked for
                                    // may yet be loading, which the listener below handles.
                                    const auto backup = run->scope->read(autoBackupProvider);
                                    auto forced = [run, finish, lockSafetyCopy](const std::shared_ptr<AutoBackup>& b) {
                                        // Only a completed run goes on to the safety copy; a
                                        // failed one ends the hook here.
                                        whenDone(
                                            b->run(true), run->scope.data(),
                                            [run, lockSafetyCopy](const BackupStatus&) {
                                                run->scope->invalidate(backupSettingsProvider);
                                                lockSafetyCopy();
                                            },
                                            [finish](std::exception_ptr) { finish(); });
                                    };
                                    if (backup.hasValue()) return forced(backup.value());
                                    if (backup.hasError()) return finish();
                                    // Still being built: wait for it once.
                                    auto sub = std::make_shared<ProviderSubscription>();
                                    *sub = run->scope->listen(autoBackupProvider,
                                                              [sub, forced, finish](const AsyncValue<std::shared_ptr<AutoBackup>>& v) {
                                                                  // Updates that are still loading are passed over.
                                                                  // The first settled one cancels the subscription, so
                                                                  // the backup is forced once and not again at each
                                                                  // later change of the provider.
                                                                  if (v.isLoading()) return;
                                                                  auto keep = *sub;
                                                                  sub->cancel();
                                                                  if (v.hasValue()) forced(v.value());
                                                                  else finish();
                                                              });
                                },
                                [finish](std::exception_ptr) { finish(); });
                        },
                        [finish](std::exception_ptr) { finish(); });
                } catch (...) {
                    finish();
                }
            },
            [finish](std::exception_ptr) { finish(); });
    } catch (...) {
        // Reached when the read of the folder provider itself throws, before any step was
        // attached.
        finish();
    }
    return result;
}

} // namespace varnoke
