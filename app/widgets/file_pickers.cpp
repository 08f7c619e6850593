/*
 * Opens file and folder dialogs and hands back the chosen path as a future. filePickers() gives
 * the outer AskerPickers, which passes each call to the pickers in force, a replacement or the
 * platform's, and wraps the answer in heldToAsker, so the check on widget and user covers a
 * replacement too. For the platform's dialogs, ask() turns their signals into the one result of
 * the future, and a cancelled or destroyed dialog ends as an empty optional.
 */
#include "widgets/file_pickers.h"

#include "data/db/database.h"
#include "kolv_ui/kolv_dialog.h"
#include "providers/providers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QPointer>
#include <QPromise>

namespace varnoke {

namespace {

// Builds the filter string Qt expects: a label "Backup" with the extensions a and b becomes
// "Backup (*.a *.b)", and several groups are joined by ";;".
QString filterOf(const std::vector<FileTypeGroup>& groups) {
    QStringList filters;
    for (const FileTypeGroup& g : groups) {
        QStringList patterns;
        for (const QString& e : g.extensions) patterns << QStringLiteral("*.") + e;
        // Both values go in with one arg() call, so a "%2" inside a label is not taken for the
        // place of the patterns.
        filters << QStringLiteral("%1 (%2)").arg(g.label, patterns.join(u' '));
    }
    return filters.join(QStringLiteral(";;"));
}

// A non-modal dialog answered through a promise, so no nested event loop runs under the caller.
QFuture<std::optional<QString>> ask(QFileDialog* dialog, const QWidget* asker) {
    // Shared by the handlers below, which outlive this call; a QPromise can be moved but not
    // copied into them.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    // One dialog can send more than one of the signals below, while the promise takes a single
    // answer, so the first one counts and the rest are dropped.
    auto answered = std::make_shared<bool>(false);
    auto answer = [promise, answered](std::optional<QString> path) {
        if (*answered) return;
        *answered = true;
        promise->addResult(std::move(path));
        promise->finish();
    };
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer](const QString& path) { answer(path); });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [answer] { answer(std::nullopt); });
    // Covers a dialog deleted without being accepted or rejected, as when its parent window goes,
    // so that the future still finishes. It also comes after an ordinary answer and is then
    // ignored.
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer(std::nullopt); });
    // The deletion waits for the event loop, so a path or a cancel signalled in the same step as
    // finished is still delivered, whichever comes first.
    QObject::connect(dialog, &QFileDialog::finished, dialog, &QObject::deleteLater);
    // Closed with the kit's dialogs when the screen locks, and with the screens that asked.
    KolvDialog::registerWindow(dialog, asker);
    dialog->open();
    return promise->future();
}

// Each question gets a new dialog, owned by the window of the asking widget. Without a parent it
// has no owner, and the deleteLater in ask() is what frees it.
class PlatformPickers final : public FilePickers {
public:
    using FilePickers::chooseFolder;
    QFuture<std::optional<QString>> openFile(QWidget* parent, const QString& confirmText,
                                             const std::vector<FileTypeGroup>& groups) override {
        auto* d = new QFileDialog(parent ? parent->window() : nullptr);
        d->setDirectory(pickerStartFolder());
        d->setFileMode(QFileDialog::ExistingFile);
        d->setAcceptMode(QFileDialog::AcceptOpen);
        if (!groups.empty()) d->setNameFilter(filterOf(groups));
        d->setLabelText(QFileDialog::Accept, confirmText);
        return ask(d, parent);
    }
    QFuture<std::optional<QString>> saveFile(QWidget* parent, const QString& confirmText, const QString& suggestedName,
                                             const std::vector<FileTypeGroup>& groups) override {
        auto* d = new QFileDialog(parent ? parent->window() : nullptr);
        d->setDirectory(pickerStartFolder());
        // AnyFile accepts a name that does not exist yet, which ExistingFile in openFile would
        // refuse.
        d->setFileMode(QFileDialog::AnyFile);
        d->setAcceptMode(QFileDialog::AcceptSave);
        if (!groups.empty()) d->setNameFilter(filterOf(groups));
        d->selectFile(suggestedName);
        d->setLabelText(QFileDialog::Accept, confirmText);
        return ask(d, parent);
    }
    QFuture<std::optional<QString>> chooseFolder(QWidget* parent, const QString& confirmText) override {
        return chooseFolder(parent, confirmText, QString());
    }
    QFuture<std::optional<QString>> chooseFolder(QWidget* parent, const QString& confirmText,
                                                 const QString& startIn) override {
        auto* d = new QFileDialog(parent ? parent->window() : nullptr);
        d->setDirectory(pickerStartFolder(startIn));
        d->setFileMode(QFileDialog::Directory);
        d->setOption(QFileDialog::ShowDirsOnly, true);
        d->setLabelText(QFileDialog::Accept, confirmText);
        return ask(d, parent);
    }
};

std::shared_ptr<FilePickers>& current() {
    static std::shared_ptr<FilePickers> p;
    return p;
}

// Looked up on each call, so pickers put in place later apply from the next question on, even for
// a caller that kept the reference from filePickers().
FilePickers& inForce() {
    static PlatformPickers platform;
    return current() ? *current() : platform;
}

// An answer reaches the caller only while the widget that asked is there and the user logged in
// when it asked still is; else it is none, as a cancel.
QFuture<std::optional<QString>> heldToAsker(QWidget* parent, QFuture<std::optional<QString>> answer) {
    // Without an asking widget there is nothing to check against, so the answer passes through as
    // it is.
    if (!parent) return answer;
    QPointer<QWidget> asker = parent;
    QPointer<ProviderScope> scope = ProviderScope::of(parent);
    // The user is noted while the question is still open, to be compared when the answer comes.
    // Without a live scope, scoped stays false and only the widget is checked.
    const bool scoped = scope && !scope->disposed();
    const std::optional<qint64> user = scoped ? scope->read(currentUserIdProvider) : std::nullopt;
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFuture<std::optional<QString>> out = promise->future();
    // The application is passed here rather than the asker, because the handler has to run even
    // after the widget has gone, to finish the promise with none.
    whenDone(
        answer, QCoreApplication::instance(),
        [promise, asker, scope, scoped, user](const std::optional<QString>& path) {
            // Asked under user 3 and answered under user 5, the path is dropped. A scope that was
            // live at the start and has since gone or been disposed counts as a change of user
            // too.
            const bool sameUser = !scoped || (scope && !scope->disposed() && scope->read(currentUserIdProvider) == user);
            promise->addResult(asker && sameUser ? path : std::nullopt);
            promise->finish();
        },
        [promise](std::exception_ptr e) {
            // A failure is passed on whether or not the asker is still there.
            promise->setException(e);
            promise->finish();
        });
    return out;
}

// Each chooseFolder form forwards to the same form of the pickers in force, so one that overrides
// just the shorter form still gets the base class's fallback for the other.
class AskerPickers final : public FilePickers {
public:
    QFuture<std::optional<QString>> openFile(QWidget* parent, const QString& confirmText,
                                             const std::vector<FileTypeGroup>& groups) override {
        return heldToAsker(parent, inForce().openFile(parent, confirmText, groups));
    }
    QFuture<std::optional<QString>> saveFile(QWidget* parent, const QString& confirmText, const QString& suggestedName,
                                             const std::vector<FileTypeGroup>& groups) override {
        return heldToAsker(parent, inForce().saveFile(parent, confirmText, suggestedName, groups));
    }
    QFuture<std::optional<QString>> chooseFolder(QWidget* parent, const QString& confirmText) override {
        return heldToAsker(parent, inForce().chooseFolder(parent, confirmText));
    }
    QFuture<std::optional<QString>> chooseFolder(QWidget* parent, const QString& confirmText,
                                                 const QString& startIn) override {
        return heldToAsker(parent, inForce().chooseFolder(parent, confirmText, startIn));
    }
};

} // namespace

QString pickerStartFolder(const QString& preferred) {
    // A folder remembered from an earlier choice may have been removed since, so it is checked on
    // every call; the home folder is the last resort.
    if (!preferred.isEmpty() && QDir(preferred).exists()) return preferred;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

FilePickers& filePickers() {
    static AskerPickers pickers;
    return pickers;
}

void setFilePickers(std::shared_ptr<FilePickers> pickers) { current() = std::move(pickers); }

} // namespace varnoke
