#pragma once

// The named providers of the shop: the database, the data folder, the settings, the users and the
// logged-in user, the PIN lock-out, the shell's tab and jobs flag, the backups and the record
// repositories. All live in the one ProviderScope under RestartScope.

#include "data/app_database.h"
#include "data/backup/auto_backup.h"
#include "data/backup/backup_copy_lock.h"
#include "data/backup/backup_settings.h"
#include "data/repos/customer_repo.h"
#include "data/repos/held_cart_repo.h"
#include "data/repos/job_repo.h"
#include "data/repos/product_repo.h"
#include "data/repos/quotation_repo.h"
#include "data/repos/report_repo.h"
#include "data/repos/sale_repo.h"
#include "data/repos/settings_repo.h"
#include "data/repos/user_repo.h"
#include "domain/clock.h"
#include "domain/pin_guard.h"
#include "providers/provider_scope.h"

#include <memory>
#include <optional>
#include <vector>

namespace varnoke {

// The close of the last disposed shop database while it is not finished; the restart waits for
// it and clears it. Only the database provider writes it.
std::optional<QFuture<void>>& pendingDatabaseClose();

// "Now" for every repository and screen; tests override it with a fixed clock.
extern const Provider<Clock> clockProvider;

// The shop database. On dispose its close starts and is left in pendingDatabaseClose.
extern const Provider<AppDatabase*> appDatabaseProvider;
// The database that appDatabaseProvider makes, over a given data folder (empty: the data folder).
AppDatabase* openShopDatabase(Ref& ref, const QString& dataFolder = {});
// The data folder as it is being found; dataDirectoryProvider is its value.
extern const Provider<QFuture<QString>> dataDirectoryFutureProvider;
extern const FutureProvider<QString> dataDirectoryProvider;
extern const Provider<std::shared_ptr<SettingsRepo>> settingsRepoProvider;
// The settings row, emitted again after every change of the settings table.
extern const StreamProvider<Setting> settingsStreamProvider;
// The users, with the owner-PIN hook bound to this scope.
extern const Provider<std::shared_ptr<UserRepo>> userRepoProvider;
// The logged-in user's id; none at the start of every scope.
extern const StateProvider<std::optional<qint64>> currentUserIdProvider;
extern const FutureProvider<std::optional<User>> currentUserProvider;
// True when the loaded user is an owner or admin; false while loading, on error and without one.
extern const Provider<bool> canManageProvider;
extern const Provider<std::shared_ptr<PinGuard>> pinGuardProvider;
// The shell's selected tab, an index into the tab list of the moment. Auto-dispose.
extern const StateProvider<int> shellTabProvider;
// The row's jobsOn; false until the row is loaded.
extern const Provider<bool> jobsOnProvider;
extern const FutureProvider<BackupSettings> backupSettingsProvider;
extern const FutureProvider<std::shared_ptr<AutoBackup>> autoBackupProvider;

// Records.
extern const Provider<std::shared_ptr<ProductRepo>> productRepoProvider;
extern const Provider<std::shared_ptr<CustomerRepo>> customerRepoProvider;
extern const Provider<std::shared_ptr<SaleRepo>> saleRepoProvider;
extern const Provider<std::shared_ptr<QuotationRepo>> quotationRepoProvider;
extern const Provider<std::shared_ptr<HeldCartRepo>> heldCartRepoProvider;
extern const Provider<std::shared_ptr<JobRepo>> jobRepoProvider;
extern const Provider<std::shared_ptr<ReportRepo>> reportRepoProvider;
// The number of jobs due: one 0 while jobs are off (no jobs repository is made then); with jobs
// on, the live count, which follows the current local day by itself. Auto-dispose.
extern const StreamProvider<int> jobsDueCountProvider;
// Every user's held sales, newest first. Auto-dispose.
extern const StreamProvider<std::vector<HeldSale>> heldSalesProvider;
// The till's product grid. Auto-dispose.
extern const StreamProvider<SellGridList> sellGridProvider;

// Told an owner's PIN whenever it becomes known: keeps that owner's copy of the backup key, runs
// a forced backup when backups were waiting for an owner, and locks a leftover copy of a replaced
// database. Never fails; completes when done.
QFuture<void> ownerPinHook(ProviderScope& scope, qint64 userId, const crypto::HeldPin& pin, bool onlyIfMissing);

// The reads that make the first visit quick, on the database worker once the first screen is
// drawn: this year's day figures for the Today tab and the bill search index, in steps.
void startReadsAfterFirstFrame(ProviderScope& scope);

} // namespace varnoke
