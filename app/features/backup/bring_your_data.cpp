#include "features/backup/bring_your_data.h"

#include "data/atomic_file.h"
#include "data/backup/backup_lock.h"
#include "data/backup/change_device.h"
#include "data/backup/move_file.h"
#include "data/backup/move_workers.h"
#include "data/backup/worker.h"
#include "data/db_errors.h"
#include "features/backup/flow_run.h"
#include "features/backup/leaving_flows.h"
#include "features/pin_prompt.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "widgets/busy_button.h"
#include "widgets/file_pickers.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnoke {

namespace {

// One run of bringing a shop in, with what its steps gather.
struct Run : FlowRun {
    bool confirmReplace = false;
    QString file;
    QString shopName;
    QString pin;
    // The PIN's digits typed while the file was looked at.
    std::shared_ptr<QString> typedAhead = std::make_shared<QString>();
};
using RunPtr = std::shared_ptr<Run>;

// A person who knows the PIN box comes types on while the file is looked at: the digits the busy
// dialog gets are kept for the box (Backspace takes one back).
class TypedAhead : public QObject {
public:
    TypedAhead(QWidget* dialog, std::shared_ptr<QString> digits) : QObject(dialog), digits_(std::move(digits)) {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(e);
        const QString t = key->text();
        if (key->key() == Qt::Key_Backspace) digits_->chop(1);
        else if (t.size() == 1 && t[0] >= QLatin1Char('0') && t[0] <= QLatin1Char('9') && digits_->size() < 4) *digits_ += t;
        return false;
    }

private:
    std::shared_ptr<QString> digits_;
};

// The PIN box of the PIN dialog just opened over `context`.
QLineEdit* openPinBox(const QWidget* context) {
    const QList<KolvDialog*> open = KolvDialog::openDialogs(context);
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if ((*it)->objectName() == QLatin1String("pinDialog"))
            return (*it)->findChild<QLineEdit*>(QStringLiteral("pinBox"));
    return nullptr;
}

// Every failure is told, and the flow stops with the shop as it was: a file that cannot be used
// as such, anything else (this computer's disk full, the stick with the file pulled out) under the
// flow's own title, worded by where it happened.
QFuture<bool> refuse(const RunPtr& run, std::exception_ptr e) {
    // Stopped by the program's close: nobody is there to read it.
    if (!run->context || bringingInStopped()) return goOn(false);
    const S& s = S::of(run->context);
    QString title = s.cannotUseFile();
    try {
        std::rethrow_exception(e);
    } catch (const RestoreException&) {
    } catch (...) {
        logFailure("bringing data in", e);
        title = run->confirmReplace ? s.restoreFromBackup() : s.bringDataTitle();
    }
    const QString picked = run->file.isEmpty() ? QString() : QFileInfo(run->file).absolutePath();
    return continueOn(run->context.data(), tell(run->context, title, failureText(s, placedIn(e, picked))), [] { return false; });
}

QFuture<bool> askReplace(QWidget* context, const QString& shopName) {
    const S& s = S::of(context);
    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(QStringLiteral("replaceDialog"));
    dialog->setTitle(s.replaceDataTitle());
    auto* body = new QLabel(s.replaceDataBody(shopName));
    body->setWordWrap(true);
    dialog->body()->addWidget(body);
    auto* cancel = dialogButton(QStringLiteral("replaceDialog-cancel"), s.cancel(), kolv::ButtonKind::text);
    auto* go = dialogButton(QStringLiteral("replaceDialog-go"), s.continueButton(), kolv::ButtonKind::filled);
    dialog->actions()->addWidget(cancel);
    dialog->actions()->addWidget(go);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &KolvDialog::reject);
    QObject::connect(go, &QPushButton::clicked, dialog, &KolvDialog::accept);
    QFuture<bool> out = dialogAnswer(dialog);
    dialog->open();
    return out;
}

QFuture<bool> pickTheFile(const RunPtr& run) {
    const S& s = S::of(run->context);
    const std::vector<FileTypeGroup> files{FileTypeGroup{s.moveFileOrBackup(), {"varnoke", "sqlite"}}};
    return continueOn(run->context.data(), filePickers().openFile(run->context, s.useThisFile(), files),
                      [run](const std::optional<QString>& file) {
                          if (!file) return false;
                          run->file = *file;
                          return true;
                      });
}

// The shop the file carries: from a header, or from inspecting a plain database. A move file is
// read whole and a slow USB stick takes its time with any of them, so off this thread.
QFuture<bool> readTheShopName(const RunPtr& run) {
    const QString f = run->file;
    const S& s = S::of(run->context);
    QFuture<QString> name = busy(run->context, s.openingYourData(), runOnWorker([f] {
                                     if (MoveFile::looksLikeMoveFile(f)) return MoveFile::readHeader(f).shop;
                                     if (BackupLock::looksLikeLockedBackup(f)) return BackupLock::readShopName(f);
                                     return FullRestore::inspectBackup(f).shopName;
                                 }));
    // Only when the PIN box comes next: a question before it would take the keys first.
    if (!run->confirmReplace)
        for (KolvDialog* open : KolvDialog::openDialogs(run->context))
            if (open->objectName() == QLatin1String("busyDialog")) new TypedAhead(open, run->typedAhead);
    return continueOn(
        run->context.data(), name,
        [run](const QString& shopName) {
            run->shopName = shopName;
            return goOn();
        },
        [run](std::exception_ptr e) { return refuse(run, e); });
}

QFuture<bool> askToReplace(const RunPtr& run) {
    if (!run->confirmReplace) return goOn();
    return askReplace(run->context, run->shopName);
}

QFuture<bool> askThePin(const RunPtr& run) {
    const S& s = S::of(run->context);
    QFuture<std::optional<QString>> asked =
        askPin(run->context, s.bringPinMessage(), run->shopName.isEmpty() ? s.openThisFile() : run->shopName);
    if (QLineEdit* box = openPinBox(run->context); box && !run->typedAhead->isEmpty()) box->insert(*run->typedAhead);
    return continueOn(run->context.data(), asked,
                      [run](const std::optional<QString>& pin) {
                          if (!pin) return false;
                          run->pin = *pin;
                          return true;
                      });
}

QFuture<bool> bringTheDataIn(const RunPtr& run) {
    return continueOn(
        run->context.data(), run->scope->read(dataDirectoryFutureProvider),
        [run](const QString& data) {
            QPointer<AppDatabase> db = run->scope->read(appDatabaseProvider);
            ChangeDevice::LockOperation lock = [db, data](const QString& plain, const QString& locked) -> QFuture<bool> {
                if (!db) return QtFuture::makeReadyFuture(false);
                return lockBackupCopy(*db, data, plain, locked);
            };
            const S& s = S::of(run->context);
            auto bringing = ChangeDevice::bringData(data, *db, run->file, lock, run->pin, run->scope->read(clockProvider));
            return continueOn(
                run->context.data(), busy(run->context, s.openingYourData(), bringing), [](const BackupInfo&) { return goOn(); },
                [run](std::exception_ptr e) { return refuse(run, e); });
        },
        [run](std::exception_ptr e) { return refuse(run, e); });
}

QFuture<bool> restart(const RunPtr& run) {
    return continueOn(QCoreApplication::instance(), restartVarnoke(run->context), [] { return true; },
                      [](std::exception_ptr) { return true; });
}

} // namespace

QFuture<void> bringShopIn(QWidget* context, ProviderScope& scope, bool confirmReplace) {
    auto run = startFlowRun<Run>(context, scope);
    run->confirmReplace = confirmReplace;
    QFuture<void> result = run->done.future();
    // In their order: the file, the shop it carries, the replace question, the PIN, bringing it
    // in, and the restart.
    runFlow(run, std::vector<FlowStep<Run>>{{"pickTheFile", pickTheFile},
                                            {"readTheShopName", readTheShopName},
                                            {"askToReplace", askToReplace},
                                            {"askThePin", askThePin},
                                            {"bringTheDataIn", bringTheDataIn},
                                            {"restart", restart}});
    return result;
}

} // namespace varnoke
