/*
 * Takes the shop off this computer in one of three ways, each run as an ordered list of steps that
 * share one Run. Moving away and starting a new shop use the same list and differ only by
 * MoveKind; removal has its own. A step answers true to go on and false to stop, and leaves its
 * results in the Run for later steps, which use them without checking again. In both lists the
 * clearing comes only after a file has been saved and the user has agreed in the saved dialog. The
 * message, busy and restart helpers used along the way follow at the end.
 */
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

// The text can be selected with the mouse, so a folder path or a failure message can be copied out
// of the dialog.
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
    // Button names are built from the dialog's name: "savedDialog" gives "savedDialog-cancel" and
    // "savedDialog-go".
    auto* cancel =
        dialogButton(QString::fromLatin1(name) + QStringLiteral("-cancel"), cancelText, kolv::ButtonKind::text);
    auto* go = dialogButton(QString::fromLatin1(name) + QStringLiteral("-go"), goText, kolv::ButtonKind::filled);
    if (danger) go->setStyleSheet(dangerButtonStyle());
    dialog->actions()->addWidget(new AnswerRow(cancel, go));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &KolvDialog::reject);
    QObject::connect(go, &QPushButton::clicked, dialog, &KolvDialog::accept);
    // The future is taken before the dialog opens, so the answer is already being waited for when
    // the first press can come.
    QFuture<bool> out = dialogAnswer(dialog);
    // Hands the button out so that the caller can hold it back, as askLeaving does until the word
    // is typed.
    if (goOut) *goOut = go;
    dialog->open();
    return out;
}

// An empty part leaves a blank line: {"a", "", "b"} becomes "a", an empty line, then "b".
QString lines(std::initializer_list<QString> parts) {
    QStringList l(parts);
    return l.join(u'\n');
}

// An exception_ptr cannot be asked for its type, so it is thrown again and caught. Types derived
// from E match too. The pointer must hold an exception; rethrowing a null one is undefined.
template <class E> bool is(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

// There is no default case, so the compiler can warn when a new Leftover has no text here.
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
    // Stands in for the clearing's own future, which does not exist until the backup provider has
    // answered.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Carries the end of the clearing, good or bad, over to the promise. It is watched from the
    // application object, so the result still arrives if the screen that asked for it is closed.
    auto pass = [promise](QFuture<void> f) {
        whenDone(
            f, QCoreApplication::instance(), [promise] { promise->finish(); },
            [promise](std::exception_ptr e) {
                promise->setException(e);
                promise->finish();
            });
    };
    // When the provider fails, the clearing is started directly, without runAlone, instead of
    // being given up.
    whenDone(
        valueOf(scope, autoBackupProvider), QCoreApplication::instance(),
        [clearing, pass](const std::shared_ptr<AutoBackup>& backup) { pass(backup->runAlone(clearing)); },
        [clearing, pass](std::exception_ptr) { pass(clearing()); });
    return promise->future();
}

// Chooses between the two uses of moveSteps. Besides the wording, reset decides the names passed
// for the move file, whether a lock operation is given to ChangeDevice, and the argument of
// resetThisComputer.
struct MoveKind {
    bool reset;  // start a new shop instead of moving away
};

// One run of a leaving flow, with what its steps gather.
struct Run : FlowRun {
    // Set by moveOut before the first step. The removal steps do not read it.
    MoveKind kind{false};
    // readTheUserId stops the flow when this is empty, so the steps after it dereference it
    // without a check.
    std::optional<qint64> userId;
    // Not owned by the run, and null until takeTheDatabase has been called.
    AppDatabase* db = nullptr;
    Clock clock;
    std::optional<User> user;
    QString pin;
    QString dataFolder;
    QString picked;  // the folder the file goes into
    // Made by prepareTheMove and used for both the move file and the clearing. Removal makes its
    // own in removeEverything and leaves this one empty.
    std::shared_ptr<ChangeDevice> change;
    QString moveFile;
    // The removal's fresh backup into the backup folder: whether it was tried, made, and where.
    bool copyTried = false;
    // Can be true only when copyTried is. Tried but not made is what brings up the unreachable
    // folder text in askToClearAfterTheExport.
    bool copyMade = false;
    QString copyFolder;
    QString exportFolder;
    // The returned function holds its own copy of the folder and a guarded pointer to the
    // database, nothing of the run, so it may be called after the run has gone. When the database
    // object no longer exists it answers false instead of touching it.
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
using Step = FlowStep<Run>;

// Tells, and stops there.
QFuture<bool> tellAndStop(const RunPtr& run, const QString& title, const QString& body) {
    // The false comes only once the message has been closed, so the flow does not end while the
    // user is still reading.
    return continueOn(run->context.data(), tell(run->context, title, body), [] { return false; });
}

// The clearing failed: tells how far it got. Goes on, as after a clearing, when the records were
// gone.
QFuture<bool> toldClearingFailure(const RunPtr& run, std::exception_ptr e) {
    const S& s = S::of(run->context);
    if (!is<ClearingFailure>(e)) return goOn(false);
    try {
        std::rethrow_exception(e);
    } catch (const ClearingFailure& f) {
        const QString cause = failureText(s, e);
        // The records are still there, so the flow stops here: the user stays logged in and the
        // app is neither restarted nor ended.
        if (!f.recordsCleared)
            return tellAndStop(run, s.nothingWasCleared(), s.couldNotClearPrefix() + cause + "\n\n" + s.shopStillHere());
        // One line for each thing left: {backups, movedAway} gives two lines under the heading.
        // With nothing left, the heading is dropped too.
        QStringList left;
        for (Leftover l : f.remaining) left << leftoverText(s, l);
        QString body = s.recordsGoneButPrefix() + cause;
        if (!left.isEmpty()) body += "\n\n" + s.stillOnThisComputer() + "\n" + left.join(u'\n');
        // True, although the clearing was incomplete: with the records gone the session cannot
        // carry on, so logging out and the last step must still happen.
        return continueOn(run->context.data(), tell(run->context, s.clearingIncomplete(), body), [] { return true; });
    }
    return goOn(false);
}

// The steps every flow begins or ends with.

QFuture<bool> readTheUserId(const RunPtr& run) {
    // With nobody logged in the flow ends here, without a message.
    run->userId = run->scope->read(currentUserIdProvider);
    return goOn(run->userId.has_value());
}

// Must come before any step that uses run->db or run->clock. The move flows call it from
// readTheUser, removal from keepTheOwnersKey.
void takeTheDatabase(const RunPtr& run) {
    run->db = run->scope->read(appDatabaseProvider);
    run->clock = run->scope->read(clockProvider);
}

// Answers true whenever the path has arrived, so the callers ignore the value and only wait for
// it.
QFuture<bool> waitForTheDataFolder(const RunPtr& run) {
    return continueOn(run->context.data(), run->scope->read(dataDirectoryFutureProvider), [run](const QString& data) {
        run->dataFolder = data;
        return true;
    });
}

QFuture<bool> pickTheFolder(const RunPtr& run) {
    const S& s = S::of(run->context);
    return continueOn(run->context.data(), filePickers().chooseFolder(run->context, s.saveFileHere()),
                      [run](const std::optional<QString>& folder) {
                          // No folder means the picker was cancelled, which ends the flow with
                          // nothing cleared.
                          if (!folder) return false;
                          run->picked = *folder;
                          return true;
                      });
}

// Comes after the clearing. It goes on even when the scope has gone, so that the last step is
// still reached.
QFuture<bool> logOut(const RunPtr& run) {
    if (run->scope) run->scope->set(currentUserIdProvider, std::optional<qint64>());
    return goOn();
}

// Moving the shop to another computer, or keeping it in a file and starting again.

QFuture<bool> explainTheMove(const RunPtr& run) {
    const S& s = S::of(run->context);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    if (run->kind.reset) {
        col->addWidget(bodyLabel(lines({s.resetShopIntro(), QString(), s.resetShopStep1(), s.resetShopStep2(),
                                        s.resetShopStep3(), QString(), s.resetShopKeepsBackups()})));
    } else {
        col->addWidget(bodyLabel(lines({s.changeDeviceIntro(), QString(), s.changeDeviceStep1(), s.changeDeviceStep2(),
                                        s.changeDeviceStep3()})));
    }
    // An ordinary button and a dismissible dialog, since nothing has been touched yet and closing
    // it only cancels.
    return ask(run->context, "explainDialog", run->kind.reset ? s.resetShopTitle() : s.changeDeviceTitle(), body, s.cancel(),
               s.continueButton(), false, true);
}

QFuture<bool> readTheUser(const RunPtr& run) {
    takeTheDatabase(run);
    // The callback holds the repository too, so it lives until the lookup has been answered.
    auto users = std::make_shared<UserRepo>(*run->db);
    return continueOn(run->context.data(), users->byId(*run->userId), [run, users](const User& u) {
        run->user = u;
        return true;
    });
}

// An empty answer is a cancel and stops the flow. Otherwise the PIN is kept in the run for
// makeMoveFile.
QFuture<bool> askTheMovePin(const RunPtr& run) {
    const S& s = S::of(run->context);
    return continueOn(run->context.data(), askPin(run->context, s.movePinMessage(), s.yourPin()),
                      [run](const std::optional<QString>& pin) {
                          if (!pin) return false;
                          run->pin = *pin;
                          return true;
                      });
}

// Needs the database and clock taken by readTheUser. Only a reset passes a real lock operation; a
// plain move passes an empty one.
QFuture<bool> prepareTheMove(const RunPtr& run) {
    return continueOn(run->context.data(), waitForTheDataFolder(run), [run](bool) {
        run->change = std::make_shared<ChangeDevice>(*run->db, run->dataFolder,
                                                     run->kind.reset ? run->lockOperation() : ChangeDevice::LockOperation{},
                                                     run->clock);
        return true;
    });
}

// Depends on the user, the PIN, the chosen folder and the ChangeDevice that the steps before it
// left in the run.
QFuture<bool> saveTheMoveFile(const RunPtr& run) {
    const S& s = S::of(run->context);
    ChangeDevice& change = *run->change;
    // The file is already being made when busy() gets the future; the dialog only covers the wait.
    auto making = run->kind.reset
                      ? change.makeMoveFile(*run->user, run->pin, run->picked, QStringLiteral("Old-shop"), QStringLiteral("Old shops"))
                      : change.makeMoveFile(*run->user, run->pin, run->picked);
    return continueOn(
        run->context.data(), busy(run->context, s.savingYourShop(), making),
        [run](const QString& file) {
            run->moveFile = file;
            return goOn();
        },
        [run](std::exception_ptr e) {
            const S& s = S::of(run->context);
            // Whatever stopped the copy is told: a database that fails it too.
            const QString text = is<FileError>(e) ? s.couldNotSaveFilePrefix() + failureText(s, e) : failureText(s, e);
            // Nothing has been cleared at this point, so stopping leaves the shop as it was and
            // the message can say so.
            return tellAndStop(run, s.nothingWasChanged(), text);
        });
}

QFuture<bool> askToClearAfterTheMove(const RunPtr& run) {
    const S& s = S::of(run->context);
    const QString path = QDir::toNativeSeparators(run->moveFile);
    const QString text = run->kind.reset ? lines({path, QString(), s.resetKeepSafe(), QString(), s.resetClearedNext()})
                                         : lines({path, QString(), s.moveKeepSafe()});
    auto* saved = new QWidget;
    auto* c = new QVBoxLayout(saved);
    c->setContentsMargins(0, 0, 0, 0);
    c->addWidget(bodyLabel(text));
    // A press outside is not taken as an answer here. "Not yet" ends the flow with the file saved
    // and the shop still on this computer.
    return ask(run->context, "savedDialog", s.shopIsSaved(), scrollingColumn(saved), s.notYet(),
               run->kind.reset ? s.resetNow() : s.clearThisComputer(), true, false);
}

QFuture<bool> clearAfterTheMove(const RunPtr& run) {
    const S& s = S::of(run->context);
    // The clearing may have to wait for a backup run, so it holds the ChangeDevice itself and does
    // not rely on the run to keep it alive.
    auto change = run->change;
    const bool reset = run->kind.reset;
    return continueOn(
        run->context.data(),
        busy(run->context, reset ? s.resettingShop() : s.clearingThisComputer(),
             clearingAlone(*run->scope, [change, reset] { return change->resetThisComputer(reset); })),
        [] { return goOn(); }, [run](std::exception_ptr e) { return toldClearingFailure(run, e); });
}

// Watched from the application object because the restart may take the screen away with it. A
// failure also counts as done, as no step follows.
QFuture<bool> restart(const RunPtr& run) {
    return continueOn(QCoreApplication::instance(), restartVarnoke(run->context), [] { return true; },
                      [](std::exception_ptr) { return true; });
}

// In their order: explain and ask, the user, the PIN, the folder, the move file, the saved-file
// question, then the clearing, logging out and the restart.
std::vector<Step> moveSteps() {
    // The order carries dependencies: readTheUser needs the id, prepareTheMove needs the database,
    // and saveTheMoveFile needs everything gathered before it. The clearing must stay behind the
    // saved-file question, and logging out behind the clearing, so that a stop on the way leaves
    // the user logged in.
    return {{"explain", explainTheMove},
            {"readTheUserId", readTheUserId},
            {"readTheUser", readTheUser},
            {"askThePin", askTheMovePin},
            {"pickTheFolder", pickTheFolder},
            {"prepareTheMove", prepareTheMove},
            {"saveTheMoveFile", saveTheMoveFile},
            {"askToClear", askToClearAfterTheMove},
            {"clear", clearAfterTheMove},
            {"logOut", logOut},
            {"restart", restart}};
}

QFuture<void> moveOut(QWidget* context, ProviderScope& scope, MoveKind kind) {
    RunPtr run = startFlowRun<Run>(context, scope);
    run->kind = kind;
    // Taken before the steps start, so the caller's future is in hand even if the flow ends at
    // once.
    QFuture<void> result = run->done.future();
    runFlow(run, moveSteps());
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
    // The word box is still empty, so the button starts out disabled.
    go->setEnabled(false);
    // Checked at every change, so spoiling the word again disables the button again.
    QObject::connect(box, &QLineEdit::textChanged, go, [go](const QString& t) { go->setEnabled(isRemoveWord(t)); });
    box->setFocus();
    return answer;
}


// Removing the shop from this computer.

QFuture<bool> confirmLeaving(const RunPtr& run) { return askLeaving(run->context); }

// The PIN is kept for keepTheOwnersKey, the next step; a cancel stops the flow before anything is
// written.
QFuture<bool> askTheOwnerPin(const RunPtr& run) {
    const S& s = S::of(run->context);
    return continueOn(run->context.data(), askOwnerPin(run->context, *run->scope, s.lockBackupPinMessage()),
                      [run](const std::optional<QString>& pin) {
                          if (!pin) return false;
                          run->pin = *pin;
                          return true;
                      });
}

// Removal has no step that reads the user, so the database is taken here. The data folder must be
// known before the PIN can be remembered in it, hence the two waits, one inside the other.
QFuture<bool> keepTheOwnersKey(const RunPtr& run) {
    takeTheDatabase(run);
    // The export's locked backup needs this owner's copy of the key.
    return continueOn(run->context.data(), waitForTheDataFolder(run), [run](bool) {
        return continueOn(run->context.data(), BackupLock::rememberOwnerPin(run->dataFolder, *run->userId, run->pin),
                          [] { return true; });
    });
}

// An extra that never stops the removal: with no folder chosen, or a backup that fails, it still
// goes on. Its outcome only changes what askToClearAfterTheExport says.
QFuture<bool> backUpToTheFolder(const RunPtr& run) {
    // Called on every way out, so that the backup settings are read afresh after this step.
    auto invalidated = [run] {
        if (run->scope) run->scope->invalidate(backupSettingsProvider);
        return true;
    };
    const BackupSettings settings = BackupSettings::load(run->dataFolder);
    if (!settings.folderPath) return goOn(invalidated());
    // Set before the backup starts, so that a failed one is still reported as tried.
    run->copyTried = true;
    run->copyFolder = *settings.folderPath;
    const S& s = S::of(run->context);
    // The backup runs to its end whatever becomes of the screen.
    auto forced = continueOn(QCoreApplication::instance(), valueOf(*run->scope, autoBackupProvider),
                             [](const std::shared_ptr<AutoBackup>& b) { return b->run(true); });
    return continueOn(
        run->context.data(), busy(run->context, s.backingUpToFolder(), forced),
        [run, invalidated](const BackupStatus& status) {
            // Both must hold: a backup that was made but did not reach the folder counts as not
            // made, and the user is told the folder was out of reach.
            run->copyMade = status.madeBackup && status.copiedToFolder == true;
            return invalidated();
        },
        [invalidated](std::exception_ptr) { return invalidated(); });
}

QFuture<bool> exportEverything(const RunPtr& run) {
    const S& s = S::of(run->context);
    // Captured by the callback below, so the exporter lives until the export has ended.
    auto exporter = std::make_shared<FullExporter>(*run->db, run->lockOperation(), run->dataFolder, run->clock);
    return continueOn(
        run->context.data(), busy(run->context, s.savingYourShop(), exporter->exportToFolder(run->picked)),
        [run, exporter](const ExportResult& exported) {
            run->exportFolder = exported.folder;
            return goOn();
        },
        [run](std::exception_ptr e) {
            const S& s = S::of(run->context);
            return tellAndStop(run, s.nothingWasChanged(), s.couldNotSavePrefix() + failureText(s, e));
        });
}

QFuture<bool> askToClearAfterTheExport(const RunPtr& run) {
    const S& s = S::of(run->context);
    QStringList paragraphs;
    paragraphs << lines({s.everythingSavedIn(), QDir::toNativeSeparators(run->exportFolder), QString(), s.keepItSafeRestore()});
    // Three cases: a copy that was made names its folder, one that was tried without success says
    // so, and with no backup folder chosen nothing is added.
    if (run->copyMade) paragraphs << lines({s.alsoBackedUpTo(), QDir::toNativeSeparators(run->copyFolder)});
    else if (run->copyTried) paragraphs << s.backupFolderUnreachable();
    paragraphs << s.clearNowQuestion();
    auto* saved = new QWidget;
    auto* c = new QVBoxLayout(saved);
    c->setContentsMargins(0, 0, 0, 0);
    c->addWidget(bodyLabel(paragraphs.join(QStringLiteral("\n\n"))));
    return ask(run->context, "savedDialog", s.shopIsSaved(), scrollingColumn(saved), s.notYet(), s.clearThisComputer(), true,
               false);
}

QFuture<bool> removeEverything(const RunPtr& run) {
    const S& s = S::of(run->context);
    // The clearing function holds this object, so it stays alive while the clearing waits its turn
    // behind a backup run.
    auto change = std::make_shared<ChangeDevice>(*run->db, run->dataFolder, run->lockOperation(), run->clock);
    return continueOn(
        run->context.data(),
        busy(run->context, s.clearingThisComputer(), clearingAlone(*run->scope, [change] { return change->removeEverything(); })),
        [] { return goOn(); }, [run](std::exception_ptr e) { return toldClearingFailure(run, e); });
}

QFuture<bool> sayClearedAndEnd(const RunPtr& run) {
    const S& s = S::of(run->context);
    auto end = [] {
        requestExit(0);
        return true;
    };
    // The process ends however the message goes away, even by a failure: the records are gone and
    // the user is logged out, so there is nothing to return to.
    return continueOn(QCoreApplication::instance(), tell(run->context, s.computerClearedTitle(), s.computerClearedBody(), false),
                      end, [end](std::exception_ptr) { return end(); });
}

// In their order: the leaving dialog, the user, the PIN, the owner's key, the fresh backup, the
// folder, the export, the saved question, then the clearing, logging out and the last word.
std::vector<Step> removalSteps() {
    // keepTheOwnersKey must come before the backup and the export, since it sets the database and
    // data folder both rely on. The backup is made before the folder is picked, so cancelling the
    // picker leaves that fresh copy in place.
    return {{"confirmLeaving", confirmLeaving},
            {"readTheUserId", readTheUserId},
            {"askThePin", askTheOwnerPin},
            {"keepTheOwnersKey", keepTheOwnersKey},
            {"backUpToTheFolder", backUpToTheFolder},
            {"pickTheFolder", pickTheFolder},
            {"exportEverything", exportEverything},
            {"askToClear", askToClearAfterTheExport},
            {"clear", removeEverything},
            {"logOut", logOut},
            {"sayCleared", sayClearedAndEnd}};
}

} // namespace

bool isRemoveWord(const QString& typed) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // "  OSTRIVANE " is trimmed and lowered to a match, while "ostri vane" keeps one blank in the
    // middle and does not match.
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
    // A guarded pointer, so a press that arrives after the dialog has gone does nothing.
    QPointer<KolvDialog> guard = dialog;
    QObject::connect(ok, &QPushButton::clicked, dialog, [guard] {
        if (guard) guard->accept();
    });
    // The answer is dropped: pressing OK and closing the dialog in another way complete the future
    // alike.
    QFuture<void> out = dialogAnswer(dialog, [](bool) {});
    dialog->open();
    return out;
}

QWidget* showBusy(QWidget* context, const QString& text) {
    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(QStringLiteral("busyDialog"));
    dialog->setTitle(QString());
    // The user cannot close it, so whoever shows it must call closeBusy on every way out, failure
    // included, as busy() does.
    dialog->setDismissible(false);
    setHoldsAutoLock(dialog);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(16);
    h->addWidget(new Spinner(24));
    auto* label = bodyLabel(text, "busyText");
    // The label takes the width the spinner leaves, so a long text wraps beside it.
    h->addWidget(label, 1);
    dialog->body()->addWidget(row);
    dialog->open();
    return dialog;
}

// Null, another kind of widget and a dialog already finished are all passed over, so a second call
// on a dialog that still exists does nothing.
void closeBusy(QWidget* dialog) {
    if (auto* d = qobject_cast<KolvDialog*>(dialog); d && !d->isFinished()) d->accept();
}

QFuture<void> restartVarnoke(QWidget* context) {
    // With a RestartScope around the context, its own future is the result and no message is
    // shown.
    if (RestartScope* r = RestartScope::maybeOf(context)) return r->restart();
    const S& s = S::of(context);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    // The exit is requested however the message ends, so a press outside it closes the program
    // just as OK does.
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
    runFlow(run, removalSteps());
    return result;
}

} // namespace varnoke
