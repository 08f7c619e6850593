/*
 * Saves a full copy of the shop's data into a folder the user picks, from a single button. A press
 * makes one ExportPress that four steps share in a fixed order, each using what the earlier ones
 * stored in it: the data folder is needed for the PIN check, and both folders for the export. A
 * step that answers false ends the run, and failures are logged and shown through one helper.
 * However the run ends, its future puts the button back to idle.
 */
#include "features/backup/full_export_button.h"

#include "data/backup/backup_copy_lock.h"
#include "data/backup/backup_lock.h"
#include "data/db/errors.h"
#include "data/db_errors.h"
#include "data/export/full_export.h"
#include "features/backup/backup_access.h"
#include "features/backup/flow_run.h"
#include "features/pin_prompt.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "widgets/file_pickers.h"
#include "widgets/shared_controls.h"
#include "widgets/snack_bar.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

namespace varnoke {

FullDataExportButton::FullDataExportButton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fullDataExportButton"));
    scope_ = ProviderScope::of(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("saveFullCopy"));
    setButtonKind(button_, kolv::ButtonKind::outlined);
    // A layout inside the button centres the spinner over it, where the text is blank while busy.
    auto* inner = new QHBoxLayout(button_);
    inner->setContentsMargins(0, 0, 0, 0);
    spinner_ = new Spinner(18, button_);
    spinner_->setObjectName(QStringLiteral("saveFullCopySpinner"));
    inner->addWidget(spinner_, 0, Qt::AlignCenter);
    spinner_->hide();
    row->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this] { exportNow(); });
    retext();
}

void FullDataExportButton::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange) retext();
}

// The width is measured from the full text even while the button shows none, so it does not shrink
// when the spinner takes over.
void FullDataExportButton::retext() {
    const QString text = S::of(this).saveFullCopy();
    button_->setMinimumWidth(button_->fontMetrics().horizontalAdvance(text) + 48);
    button_->setText(busy_ ? QString() : text);
}

void FullDataExportButton::setBusy(bool on) {
    // Set before retext(), which reads it to choose between the text and a blank.
    busy_ = on;
    button_->setEnabled(!on);
    spinner_->setVisible(on);
    retext();
}

namespace {

// One press of the button, with what its steps gather.
struct ExportPress : FlowRun {
    // Taken at the press, so the whole run works for the same user even if another signs in
    // meanwhile.
    qint64 userId = 0;
    QString dataFolder;
    QString chosen;
};
using PressPtr = std::shared_ptr<ExportPress>;

// The one way out of every step that fails: a snack bar that says what failed and where.
bool told(const PressPtr& run, std::exception_ptr e) {
    // Logged even when the screen has gone; only the snack bar needs it. The answer is always
    // false, so a failure handler can return it directly to stop the flow.
    logFailure("saving a full copy", e);
    if (run->context) showSnackBar(run->context, couldNotSaveText(run->context, e));
    return false;
}

QFuture<bool> findTheDataFolder(const PressPtr& run) {
    return continueOn(
        run->context.data(), run->scope->read(dataDirectoryFutureProvider),
        [run](const QString& folder) {
            run->dataFolder = folder;
            return true;
        },
        [run](std::exception_ptr e) { return told(run, e); });
}

// The user holds a copy of the backup key once they have typed their PIN here; asked once.
QFuture<bool> askThePinOnce(const PressPtr& run) {
    // Needs dataFolder, so this step must come after findTheDataFolder. A user already recorded
    // there is not asked again.
    if (BackupLock::hasOwner(run->dataFolder, run->userId)) return goOn();
    const S& s = S::of(run->context);
    return continueOn(
        run->context.data(), askPin(run->context, s.exportPinMessage(), s.yourPin()),
        [run](const std::optional<QString>& pin) -> QFuture<bool> {
            // Looked up only now, since the database may have gone while the dialog was open.
            // That, or a cancelled dialog, ends the run without a message.
            QPointer<AppDatabase> db = run->scope->read(appDatabaseProvider);
            if (!pin || !db) return goOn(false);
            // A repository of its own: no owner-PIN hook, no lock-out count.
            auto users = std::make_shared<UserRepo>(*db);
            const QString typed = *pin;
            // The continuation holds users so that the repository lives until the check has ended,
            // and typed because rememberOwnerPin needs the PIN itself.
            return continueOn(
                run->context.data(), users->verifyPin(run->userId, typed),
                [run, users, typed](const std::optional<User>& user) -> QFuture<bool> {
                    // A wrong PIN ends the run with nothing remembered; the user has to press the
                    // button again to retry.
                    if (!user) {
                        showSnackBar(run->context, S::of(run->context).wrongPin());
                        return goOn(false);
                    }
                    return continueOn(
                        run->context.data(), BackupLock::rememberOwnerPin(run->dataFolder, run->userId, typed), [] { return true; },
                        [run](std::exception_ptr e) { return told(run, e); });
                },
                [run](std::exception_ptr e) { return told(run, e); });
        },
        [run](std::exception_ptr e) { return told(run, e); });
}

QFuture<bool> chooseTheFolder(const PressPtr& run) {
    return continueOn(
        run->context.data(), filePickers().chooseFolder(run->context, S::of(run->context).exportHere()),
        [run](const std::optional<QString>& chosen) {
            // Cancelling is no failure: the run ends without a message.
            if (!chosen) return false;
            run->chosen = *chosen;
            return true;
        },
        [run](std::exception_ptr e) { return told(run, e); });
}

// The export works in the chosen folder on the backup pool; the window only hears how it ended.
QFuture<bool> exportTheShop(const PressPtr& run) {
    // Fetched afresh, as the folder dialog may have been open for long.
    QPointer<AppDatabase> db = run->scope->read(appDatabaseProvider);
    if (!db) return goOn(false);
    const QString data = run->dataFolder;
    // Called back while the export runs, so the database is checked again at that moment. If it
    // has gone, the answer is an exception, not a plain false.
    FullExporter exporter(*db, [db, data](const QString& plain, const QString& locked) -> QFuture<bool> {
        if (!db) return QtFuture::makeExceptionalFuture<bool>(std::make_exception_ptr(DatabaseClosedException()));
        return lockBackupCopy(*db, data, plain, locked);
    }, data, run->scope->read(clockProvider));
    return continueOn(
        run->context.data(), exporter.exportToFolder(run->chosen),
        [run](const ExportResult& r) {
            // The path is shown the way the platform writes it: on Windows C:/Copies/Shop reads
            // C:\Copies\Shop.
            showSnackBar(run->context, fillText(S::of(run->context).savedToTemplate(), "path", QDir::toNativeSeparators(r.folder)),
                         10000);
            return true;
        },
        [run](std::exception_ptr e) { return told(run, e); });
}

} // namespace

// Does nothing while a run is under way, without a live scope or with nobody signed in. The button
// turns busy before the first step starts, so a second press cannot begin another run.
void FullDataExportButton::exportNow() {
    if (busy_ || !scope_ || scope_->disposed()) return;
    const std::optional<qint64> userId = scope_->read(currentUserIdProvider);
    if (!userId) return;
    setBusy(true);
    auto run = startFlowRun<ExportPress>(this, *scope_);
    run->userId = *userId;
    QPointer<FullDataExportButton> self = this;
    auto stop = [self] {
        if (self) self->setBusy(false);
    };
    // Attached before the flow starts. The run finishes its future after the last step, a false
    // answer, a failure or the loss of the screen, so this one place is enough to reset the
    // button.
    whenDone(run->done.future(), this, stop, [stop](std::exception_ptr) { stop(); });
    // In their order: the data folder, the PIN once, the folder to save in, and the export.
    runFlow(run, std::vector<FlowStep<ExportPress>>{{"findTheDataFolder", findTheDataFolder},
                                                    {"askThePinOnce", askThePinOnce},
                                                    {"chooseTheFolder", chooseTheFolder},
                                                    {"exportTheShop", exportTheShop}});
}

} // namespace varnoke
