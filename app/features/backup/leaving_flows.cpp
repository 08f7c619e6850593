#include "features/backup/leaving_flows.h"

#include "data/atomic_file.h"
#include "data/backup/auto_backup.h"
#include "data/backup/backup_lock.h"
#include "data/backup/backup_settings.h"
#include "data/backup/change_device.h"
#include "data/db_errors.h"
#include "data/export/full_export.h"
#include "features/backup/backup_section.h"
#include "features/backup/flow_run.h"
#include "features/pin_prompt.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_dialog_parts.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "widgets/busy_button.h"
#include "widgets/exit_hook.h"
#include "widgets/file_pickers.h"
#include "widgets/restart_scope.h"
#include "widgets/shared_controls.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace varnoke {

namespace {

QLabel* bodyLabel(const QString& text, const char* name = "dialogBody") {
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// A question with two buttons: true only when `go` was pressed.
QFuture<bool> ask(QWidget* context, const char* name, const QString& title, QWidget* body, const QString& cancelText,
                  const QString& goText, bool danger, bool dismissible, QPushButton** goOut = nullptr) {
    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setTitle(title);
    dialog->setDismissible(dismissible);
    dialog->body()->addWidget(body);
    auto* cancel =
        dialogButton(QString::fromLatin1(name) + QStringLiteral("-cancel"), cancelText, kolv::ButtonKind::text);
    auto* go = dialogButton(QString::fromLatin1(name) + QStringLiteral("-go"), goText, kolv::ButtonKind::filled);
    if (danger) go->setStyleSheet(dangerButtonStyle());
    dialog->actions()->addWidget(new AnswerRow(cancel, go));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &KolvDialog::reject);
    QObject::connect(go, &QPushButton::clicked, dialog, &KolvDialog::accept);
    QFuture<bool> out = dialogAnswer(dialog);
    if (goOut) *goOut = go;
    dialog->open();
    return out;
}

QString lines(std::initializer_list<QString> parts) {
    QStringList l(parts);
    return l.join(u'\n');
}

template <class E> bool is(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString leftoverText(const S& s, Leftover l) {
    switch (l) {
    case Leftover::backups: return s.leftBackups();
    case Leftover::safetyCopies: return s.leftSafetyCopies();
    case Leftover::backupKey: return s.leftBackupKey();
    case Leftover::backupFolderChoice: return s.leftBackupFolderChoice();
    case Leftover::oldShops: return s.leftOldShops();
    case Leftover::movedAway: return s.leftMovedAway();
    }
    return {};
}

// A clearing runs alone: it starts once a backup run under way has ended, and a run asked for
// meanwhile (the last run of a window being closed) waits for its end, so no readable copy is
// written into the backups while they are locked and put aside.
QFuture<void> clearingAlone(ProviderScope& scope, std::function<QFuture<void>()> clearing) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto pass = [promise](QFuture<void> f) {
        whenDone(
            f, QCoreApplication::instance(), [promise] { promise->finish(); },
            [promise](std::exception_ptr e) {
                promise->setException(e);
                promise->finish();
            });
    };
    whenDone(
        valueOf(scope, autoBackupProvider), QCoreApplication::instance(),
        [clearing, pass](const std::shared_ptr<AutoBackup>& backup) { pass(backup->runAlone(clearing)); },
        [clearing, pass](std::exception_ptr) { pass(clearing()); });
    return promise->future();
}

// One run of a leaving flow, with what its steps gather.
struct Run : FlowRun {
    AppDatabase* db = nullptr;
    QString dataFolder;
    Clock clock;
    std::optional<User> user;
    QString pin;
    ChangeDevice::LockOperation lockOperation() const {
        QPointer<AppDatabase> d = db;
        const QString folder = dataFolder;
        return [d, folder](const QString& plain, const QString& locked) -> QFuture<bool> {
            if (!d) return QtFuture::makeReadyFuture(false);
            return lockBackupCopy(*d, folder, plain, locked);
        };
    }
};
using RunPtr = std::shared_ptr<Run>;

// The clearing failed: tells how far it got. True when the records were gone, so the flow ends
// as after a clearing.
void tellClearingFailure(const RunPtr& run, std::exception_ptr e, std::function<void()> afterClearing) {
    const S& s = S::of(run->context);
    if (!is<ClearingFailure>(e)) return run->finish();
    try {
        std::rethrow_exception(e);
    } catch (const ClearingFailure& f) {
        const QString cause = failureText(s, e);
        if (!f.recordsCleared) {
            then(run, tell(run->context, s.nothingWasCleared(), s.couldNotClearPrefix() + cause + "\n\n" + s.shopStillHere()),
                 [run] { run->finish(); });
            return;
        }
        QStringList left;
        for (Leftover l : f.remaining) left << leftoverText(s, l);
        QString body = s.recordsGoneButPrefix() + cause;
        if (!left.isEmpty()) body += "\n\n" + s.stillOnThisComputer() + "\n" + left.join(u'\n');
        then(run, tell(run->context, s.clearingIncomplete(), body), [afterClearing] { afterClearing(); });
    }
}

struct MoveKind {
    bool reset;  // start a new shop instead of moving away
};

QFuture<void> moveOut(QWidget* context, ProviderScope& scope, MoveKind kind) {
    RunPtr run = startFlowRun<Run>(context, scope);
    QFuture<void> result = run->done.future();
    const S& s = S::of(context);

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    if (kind.reset) {
        col->addWidget(bodyLabel(lines({s.resetShopIntro(), QString(), s.resetShopStep1(), s.resetShopStep2(),
                                        s.resetShopStep3(), QString(), s.resetShopKeepsBackups()})));
    } else {
        col->addWidget(bodyLabel(lines({s.changeDeviceIntro(), QString(), s.changeDeviceStep1(), s.changeDeviceStep2(),
                                        s.changeDeviceStep3()})));
    }
    auto explain = ask(context, "explainDialog", kind.reset ? s.resetShopTitle() : s.changeDeviceTitle(), body, s.cancel(),
                       s.continueButton(), false, true);
    then(run, explain, [run, kind](bool go) {
        if (!go) return run->finish();
        const std::optional<qint64> id = run->scope->read(currentUserIdProvider);
        if (!id) return run->finish();
        run->db = run->scope->read(appDatabaseProvider);
        run->clock = run->scope->read(clockProvider);
        auto users = std::make_shared<UserRepo>(*run->db);
        then(run, users->byId(*id), [run, kind, users](const User& u) {
            run->user = u;
            const S& s = S::of(run->context);
            then(run, askPin(run->context, s.movePinMessage(), s.yourPin()), [run, kind](const std::optional<QString>& pin) {
                if (!pin) return run->finish();
                run->pin = *pin;
                const S& s = S::of(run->context);
                then(run, filePickers().chooseFolder(run->context, s.saveFileHere()),
                     [run, kind](const std::optional<QString>& folder) {
                         if (!folder) return run->finish();
                         const QString picked = *folder;
                         then(run, run->scope->read(dataDirectoryFutureProvider), [run, kind, picked](const QString& data) {
                             run->dataFolder = data;
                             auto cd = std::make_shared<ChangeDevice>(*run->db, data,
                                                                      kind.reset ? run->lockOperation() : ChangeDevice::LockOperation{},
                                                                      run->clock);
                             const S& s = S::of(run->context);
                             auto making = kind.reset ? cd->makeMoveFile(*run->user, run->pin, picked, QStringLiteral("Old-shop"),
                                                                         QStringLiteral("Old shops"))
                                                      : cd->makeMoveFile(*run->user, run->pin, picked);
                             then(
                                 run, busy(run->context, s.savingYourShop(), making),
                                 [run, kind, cd](const QString& file) {
                                     const S& s = S::of(run->context);
                                     const QString text =
                                         kind.reset ? lines({QDir::toNativeSeparators(file), QString(), s.resetKeepSafe(), QString(),
                                                             s.resetClearedNext()})
                                                    : lines({QDir::toNativeSeparators(file), QString(), s.moveKeepSafe()});
                                     auto* saved = new QWidget;
                                     auto* c = new QVBoxLayout(saved);
                                     c->setContentsMargins(0, 0, 0, 0);
                                     c->addWidget(bodyLabel(text));
                                     auto question = ask(run->context, "savedDialog", s.shopIsSaved(), scrollingColumn(saved), s.notYet(),
                                                         kind.reset ? s.resetNow() : s.clearThisComputer(), true, false);
                                     then(run, question, [run, kind, cd](bool clear) {
                                         if (!clear) return run->finish();
                                         const S& s = S::of(run->context);
                                         auto afterClearing = [run] {
                                             if (run->scope) run->scope->set(currentUserIdProvider, std::optional<qint64>());
                                             whenDone(
                                                 restartVarnoke(run->context), QCoreApplication::instance(),
                                                 [run] { run->finish(); }, [run](std::exception_ptr) { run->finish(); });
                                         };
                                         then(
                                             run,
                                             busy(run->context, kind.reset ? s.resettingShop() : s.clearingThisComputer(),
                                                  clearingAlone(*run->scope, [cd, kind] { return cd->resetThisComputer(kind.reset); })),
                                             [afterClearing] { afterClearing(); },
                                             [run, afterClearing](std::exception_ptr e) { tellClearingFailure(run, e, afterClearing); });
                                     });
                                 },
                                 [run](std::exception_ptr e) {
                                     const S& s = S::of(run->context);
                                     QString text;
                                     // Whatever stopped the copy is told: a database that fails it too.
                                     if (is<FileError>(e)) text = s.couldNotSaveFilePrefix() + failureText(s, e);
                                     else text = failureText(s, e);
                                     then(run, tell(run->context, s.nothingWasChanged(), text), [run] { run->finish(); });
                                 });
                         });
                     });
            });
        });
    });
    return result;
}

// The leaving dialog: "Continue" only once the confirmation word is typed.
QFuture<bool> askLeaving(QWidget* context) {
    const S& s = S::of(context);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(bodyLabel(lines({s.leavingIntro(), QString(), s.leavingStep1(), s.leavingStep2(), s.leavingStep3(),
                                    s.leavingStep4(), QString(), s.leavingSafe()})));
    col->addSpacing(16);
    auto* prompt = bodyLabel(s.typeRemoveWord(), "removeWordPrompt");
    prompt->setStyleSheet(QStringLiteral("font-weight: bold;"));
    col->addWidget(prompt);
    col->addSpacing(8);
    auto* box = new QLineEdit;
    box->setObjectName(QStringLiteral("removeWordBox"));
    box->setPlaceholderText(s.removeWordHint());
    col->addWidget(box);
    QPushButton* go = nullptr;
    auto answer = ask(context, "leavingDialog", s.leavingTitle(), scrollingColumn(content), s.cancel(), s.continueButton(), true,
                      true, &go);
    go->setEnabled(false);
    QObject::connect(box, &QLineEdit::textChanged, go, [go](const QString& t) { go->setEnabled(isRemoveWord(t)); });
    box->setFocus();
    return answer;
}

} // namespace

bool isRemoveWord(const QString& typed) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return typed.trimmed().split(blanks, Qt::SkipEmptyParts).join(u' ').toLower() == QLatin1String("ostrivane");
}

QFuture<void> tell(QWidget* context, const QString& title, const QString& body, bool dismissible) {
    const S& s = S::of(context);
    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(QStringLiteral("tellDialog"));
    dialog->setTitle(title);
    dialog->setDismissible(dismissible);
    dialog->body()->addWidget(bodyLabel(body, "tellBody"));
    auto* ok = dialogButton(QStringLiteral("tellOk"), s.ok(), kolv::ButtonKind::filled);
    dialog->actions()->addWidget(ok);
    QPointer<KolvDialog> guard = dialog;
    QObject::connect(ok, &QPushButton::clicked, dialog, [guard] {
        if (guard) guard->accept();
    });
    QFuture<void> out = dialogAnswer(dialog, [](bool) {});
    dialog->open();
    return out;
}

QWidget* showBusy(QWidget* context, const QString& text) {
    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(QStringLiteral("busyDialog"));
    dialog->setTitle(QString());
    dialog->setDismissible(false);
    setHoldsAutoLock(dialog);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(16);
    h->addWidget(new Spinner(24));
    auto* label = bodyLabel(text, "busyText");
    h->addWidget(label, 1);
    dialog->body()->addWidget(row);
    dialog->open();
    return dialog;
}

void closeBusy(QWidget* dialog) {
    if (auto* d = qobject_cast<KolvDialog*>(dialog); d && !d->isFinished()) d->accept();
}

QFuture<void> restartVarnoke(QWidget* context) {
    if (RestartScope* r = RestartScope::maybeOf(context)) return r->restart();
    const S& s = S::of(context);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    whenDone(
        tell(context, s.almostDone(), s.closeAndOpenAgain()), QCoreApplication::instance(),
        [promise] {
            requestExit(0);
            promise->finish();
        },
        [promise](std::exception_ptr) {
            requestExit(0);
            promise->finish();
        });
    return out;
}

QFuture<void> changeDevice(QWidget* context, ProviderScope& scope) { return moveOut(context, scope, {false}); }

QFuture<void> startNewShop(QWidget* context, ProviderScope& scope) { return moveOut(context, scope, {true}); }

QFuture<void> removeFromThisComputer(QWidget* context, ProviderScope& scope) {
    RunPtr run = startFlowRun<Run>(context, scope);
    QFuture<void> result = run->done.future();
    struct Copy {
        bool tried = false;
        bool made = false;
        QString folder;
    };
    auto copy = std::make_shared<Copy>();
    then(run, askLeaving(context), [run, copy](bool go) {
        if (!go) return run->finish();
        const std::optional<qint64> id = run->scope->read(currentUserIdProvider);
        if (!id) return run->finish();
        const S& s = S::of(run->context);
        then(run, askOwnerPin(run->context, *run->scope, s.lockBackupPinMessage()), [run, copy, id](const std::optional<QString>& pin) {
            if (!pin) return run->finish();
            run->pin = *pin;
            run->db = run->scope->read(appDatabaseProvider);
            run->clock = run->scope->read(clockProvider);
            then(run, run->scope->read(dataDirectoryFutureProvider), [run, copy, id](const QString& data) {
                run->dataFolder = data;
                // The export's locked backup needs this owner's copy of the key.
                then(run, BackupLock::rememberOwnerPin(data, *id, run->pin), [run, copy] {
                    auto pick = [run, copy] {
                        if (run->scope) run->scope->invalidate(backupSettingsProvider);
                        const S& s = S::of(run->context);
                        then(run, filePickers().chooseFolder(run->context, s.saveFileHere()), [run, copy](const std::optional<QString>& folder) {
                            if (!folder) return run->finish();
                            const S& s = S::of(run->context);
                            auto exporter = std::make_shared<FullExporter>(*run->db, run->lockOperation(), run->dataFolder, run->clock);
                            then(
                                run, busy(run->context, s.savingYourShop(), exporter->exportToFolder(*folder)),
                                [run, copy, exporter](const ExportResult& exported) {
                                    const S& s = S::of(run->context);
                                    QStringList paragraphs;
                                    paragraphs << lines({s.everythingSavedIn(), QDir::toNativeSeparators(exported.folder), QString(),
                                                         s.keepItSafeRestore()});
                                    if (copy->made)
                                        paragraphs << lines({s.alsoBackedUpTo(), QDir::toNativeSeparators(copy->folder)});
                                    else if (copy->tried)
                                        paragraphs << s.backupFolderUnreachable();
                                    paragraphs << s.clearNowQuestion();
                                    auto* saved = new QWidget;
                                    auto* c = new QVBoxLayout(saved);
                                    c->setContentsMargins(0, 0, 0, 0);
                                    c->addWidget(bodyLabel(paragraphs.join(QStringLiteral("\n\n"))));
                                    then(run,
                                         ask(run->context, "savedDialog", s.shopIsSaved(), scrollingColumn(saved), s.notYet(),
                                             s.clearThisComputer(), true, false),
                                         [run](bool clear) {
                                             if (!clear) return run->finish();
                                             const S& s = S::of(run->context);
                                             auto afterClearing = [run] {
                                                 if (run->scope) run->scope->set(currentUserIdProvider, std::optional<qint64>());
                                                 const S& s = S::of(run->context);
                                                 whenDone(
                                                     tell(run->context, s.computerClearedTitle(), s.computerClearedBody(), false),
                                                     QCoreApplication::instance(),
                                                     [run] {
                                                         requestExit(0);
                                                         run->finish();
                                                     },
                                                     [run](std::exception_ptr) {
                                                         requestExit(0);
                                                         run->finish();
                                                     });
                                             };
                                             auto cd = std::make_shared<ChangeDevice>(*run->db, run->dataFolder, run->lockOperation(),
                                                                                      run->clock);
                                             then(
                                                 run,
                                                 busy(run->context, s.clearingThisComputer(),
                                                      clearingAlone(*run->scope, [cd] { return cd->removeEverything(); })),
                                                 [afterClearing, cd] { afterClearing(); },
                                                 [run, afterClearing, cd](std::exception_ptr e) {
                                                     tellClearingFailure(run, e, afterClearing);
                                                 });
                                         });
                                },
                                [run](std::exception_ptr e) {
                                    const S& s = S::of(run->context);
                                    then(run, tell(run->context, s.nothingWasChanged(), s.couldNotSavePrefix() + failureText(s, e)),
                                         [run] { run->finish(); });
                                });
                        });
                    };
                    const BackupSettings settings = BackupSettings::load(run->dataFolder);
                    if (!settings.folderPath) return pick();
                    copy->tried = true;
                    copy->folder = *settings.folderPath;
                    const S& s = S::of(run->context);
                    auto forced = valueOf(*run->scope, autoBackupProvider)
                                      .then([](const std::shared_ptr<AutoBackup>& b) { return b->run(true); })
                                      .unwrap();
                    then(
                        run, busy(run->context, s.backingUpToFolder(), forced),
                        [copy, pick](const BackupStatus& status) {
                            copy->made = status.madeBackup && status.copiedToFolder == true;
                            pick();
                        },
                        [pick](std::exception_ptr) { pick(); });
                });
            });
        });
    });
    return result;
}

} // namespace varnoke
