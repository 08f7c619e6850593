/*
 * Turns a chain of asynchronous steps into one future. The order is picker, data folder, bookmark,
 * saved settings, then a forced backup run, each step started from the callback of the one before.
 * The scope is the context of the steps, so the work does not depend on the widget that opened the
 * picker.
 */
#include "features/backup/backup_actions.h"

#include "data/db/database.h"
#include "features/backup/backup_access.h"
#include "providers/providers.h"
#include "widgets/file_pickers.h"
#include "l10n/strings.h"

#include <QPointer>
#include <QPromise>

namespace varnoke {

QFuture<std::optional<QString>> pickBackupFolder(QWidget* context, ProviderScope& scope, const QString& startIn) {
    // QPromise can only be moved, while the callbacks are copied into std::function, so they share
    // one promise through a shared_ptr.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFuture<std::optional<QString>> result = promise->future();
    auto give = [promise](std::optional<QString> path) {
        promise->addResult(std::move(path));
        promise->finish();
    };
    auto fail = [promise](std::exception_ptr e) {
        promise->setException(e);
        promise->finish();
    };
    QPointer<ProviderScope> sc = &scope;
    QPointer<QWidget> ctx = context;
    whenDone(
        filePickers().chooseFolder(context, S::of(context).useForBackups(), startIn), &scope,
        [sc, ctx, give, fail](const std::optional<QString>& folder) {
            if (!folder) return give(std::nullopt);
            // With the scope gone nothing can be recorded, but the choice itself is still
            // reported.
            if (!sc || sc->disposed()) return give(folder);
            whenDataFolder(
                *sc, sc.data(),
                [sc, folder, give, fail](const QString& dataFolder) {
                    whenDone(
                        FolderAccess{}.createBookmark(*folder), sc.data(),
                        [sc, folder, dataFolder, give, fail](const std::optional<QString>& bookmark) {
                            // A throw from loading or saving is passed to the future here, so that
                            // the caller sees it as a failure.
                            try {
                                BackupSettings::Changes c;
                                c.folderPath = std::optional<QString>(*folder);
                                c.bookmark = bookmark;
                                // An empty optional is given as the new value, which clears the
                                // stored error.
                                c.lastExternalError = std::optional<QString>();
                                BackupSettings::load(dataFolder).copyWith(c).save(dataFolder);
                            } catch (...) {
                                return fail(std::current_exception());
                            }
                            // Watchers see the new folder before the run starts; the second
                            // invalidate after the run picks up what the run has changed.
                            sc->invalidate(backupSettingsProvider);
                            // The folder is already saved by now, so an AutoBackup that cannot be
                            // built still gives the folder as a success. A run that fails is
                            // reported as a failure, though the choice stays recorded.
                            whenAutoBackup(
                                *sc, sc.data(),
                                [sc, folder, give, fail](std::shared_ptr<AutoBackup> backup) {
                                    whenDone(
                                        backup->run(true), sc.data(),
                                        [sc, folder, give](const BackupStatus&) {
                                            sc->invalidate(backupSettingsProvider);
                                            give(folder);
                                        },
                                        fail);
                                },
                                [folder, give] { give(folder); });
                        },
                        fail);
                },
                [fail] { fail(std::make_exception_ptr(std::runtime_error("The data folder is not ready."))); });
        },
        fail);
    return result;
}

} // namespace varnoke
