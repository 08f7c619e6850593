#pragma once

#include <QAbstractButton>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QWidget>

#include <memory>
#include <optional>
#include <type_traits>

class QDialog;
class QLabel;
class QVBoxLayout;
class QHBoxLayout;

namespace varnoke {

// A dialog of the kit, drawn inside the app's window over a dark scrim: no nested event loop, no
// separate window. A press on the scrim cancels it. It ends once, with finished(accepted); auto-
// lock cancels every open one (closeAll), except that the idle timer waits while one that holds
// auto-lock is shown.
class KolvDialog : public QWidget {
    Q_OBJECT
public:
    explicit KolvDialog(QWidget* context);
    ~KolvDialog() override;

    void setTitle(const QString& title);
    QVBoxLayout* body() const { return body_; }
    QHBoxLayout* actions() const { return actions_; }
    // Enter in a one-line field presses the main button while it is enabled; a multi-line field
    // keeps Enter for its new line. Without one set, the main button is the last filled button
    // of the actions.
    void setMainButton(QAbstractButton* button) { main_ = button; }
    QAbstractButton* mainButton() const;
    // Escape presses the cancel button while it is enabled; without one it cancels the dialog
    // when a press outside would.
    void setCancelButton(QAbstractButton* button) { cancel_ = button; }
    // Whether a press outside the panel cancels (true by default).
    void setDismissible(bool on) { dismissible_ = on; }
    void open();
    void accept() { finish(true); }
    void reject() { finish(false); }
    bool isFinished() const { return finished_; }

    // Every open kit dialog in the window of `w`.
    static QList<KolvDialog*> openDialogs(const QWidget* w);
    // Cancels every open kit dialog in the window of `w`, every window registered below that
    // belongs to it, and any open pop-up menu.
    static void closeAll(const QWidget* w);
    // Cancels every kit dialog and registered window asked for from inside `owner` (or placed
    // inside it), and any open pop-up menu; with `now`, deletes them too. It reads only `owner`'s
    // own subtree and the dialogs' own parents, never a search of the window, so it serves an
    // owner whose window is going. Returns how many it closed.
    static int closeWithin(const QWidget* owner, bool now = false);
    // A window of the program's own that is not a kit dialog (a file picker, the system's print
    // dialog): closeAll rejects it with the kit's dialogs while it lives. `asker` is the widget
    // it was asked for from.
    static void registerWindow(QDialog* window, const QWidget* asker = nullptr);

signals:
    void finished(bool accepted);

protected:
    QWidget* panel() const { return panel_; }
    // Sizes and places the panel over the host: centred by default. `first` on opening.
    virtual void placePanel(bool first);
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(bool accepted);
    // The one-line fields tell the dialog of their Enter before it reaches it.
    void watchFields();
    bool enterFromField_ = false;
    QWidget* panel_;
    QLabel* title_;
    QVBoxLayout* body_;
    QHBoxLayout* actions_;
    QPointer<QAbstractButton> main_;
    QPointer<QAbstractButton> cancel_;
    bool dismissible_ = true;
    bool finished_ = false;
    // The widget the dialog was asked for from, which names its owner.
    QPointer<const QWidget> context_;
};

// The end of `dialog` as a future: `answer(accepted)` gives its value once the dialog finishes,
// however it goes (a void answer only ends the future). Connected where it is called, so a
// watcher of `finished` connected before it runs first.
template <class Answer>
QFuture<std::invoke_result_t<Answer, bool>> dialogAnswer(KolvDialog* dialog, Answer answer) {
    using T = std::invoke_result_t<Answer, bool>;
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    QObject::connect(dialog, &KolvDialog::finished, dialog, [promise, answer = std::move(answer)](bool accepted) {
        if constexpr (std::is_void_v<T>) answer(accepted);
        else promise->addResult(answer(accepted));
        promise->finish();
    });
    return future;
}
// Whether `dialog` was accepted.
inline QFuture<bool> dialogAnswer(KolvDialog* dialog) {
    return dialogAnswer(dialog, [](bool accepted) { return accepted; });
}
// What `chosen` holds once `dialog` was accepted; none when it was not.
template <class T>
QFuture<std::optional<T>> dialogAnswer(KolvDialog* dialog, std::shared_ptr<std::optional<T>> chosen) {
    return dialogAnswer(dialog, [chosen = std::move(chosen)](bool accepted) { return accepted ? *chosen : std::nullopt; });
}

// The widget that hosts dialogs and pushed pages for `context`: the nearest one marked as a host
// (the app root), else the window.
QWidget* dialogHostOf(const QWidget* context);
void markDialogHost(QWidget* host);

} // namespace varnoke
