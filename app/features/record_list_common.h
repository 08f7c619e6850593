#pragma once

#include "kolv_ui/kolv_theme.h"
#include "providers/provider_scope.h"

#include <QLineEdit>
#include <QPushButton>

#include <exception>

class QLabel;
namespace varnoke { class S; }
class QHBoxLayout;

namespace varnoke {

class Spinner;

// A dialog or form button that shows a small spinner in place of its words while busy.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    BusyButton(const QString& name, const QString& text, kolv::ButtonKind kind, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return busy_; }
    void setWords(const QString& text);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    Spinner* spinner_;
    QString words_;
    bool busy_ = false;
};

QPushButton* listDialogButton(const QString& name, const QString& text, kolv::ButtonKind kind);
// A message line in the error colour, hidden until it has a text.
QLabel* listErrorLine(const QString& name);
// "Could not save: " and the failure as a shopkeeper reads it, in the language of `context`.
QString couldNotSaveText(const QWidget* context, std::exception_ptr failure);
// A failure's text in the language of `context` (the data layer's English messages it knows).
QString knownErrorText(const QWidget* context, std::exception_ptr failure);
// The dense, outlined search field of the lists: a search mark in front.
QLineEdit* listSearchField(const QString& name, const QString& hint, QWidget* parent = nullptr);
// A centred message of an empty or failed list.
QLabel* listMessage(const QString& name, QWidget* parent = nullptr);
// The title bar of a tab page.
QLabel* pageTitle(const QString& text, QWidget* parent = nullptr);

} // namespace varnoke

namespace varnoke {
// True when `w` lies on a page pushed over the shell (so its title bar offers a way back).
bool onPushedPage(const QWidget* w);
// A title bar: a back button (hidden unless the page was pushed) and the title.
class PageBar : public QWidget {
    Q_OBJECT
public:
    explicit PageBar(const QString& title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QHBoxLayout* row() const { return row_; }
    // Shows the back button when the page is a pushed one; call once the page is placed.
    void placeBack();

private:
    QPushButton* back_;
    QLabel* title_;
    QHBoxLayout* row_;
};
} // namespace varnoke

#include <QStackedWidget>

namespace varnoke {

class KolvListView;

// The content of a record list: a centred spinner while the first result is awaited, a centred
// message (empty or failed), or the list.
class ListArea : public QStackedWidget {
    Q_OBJECT
public:
    explicit ListArea(const QString& name, QWidget* parent = nullptr);
    KolvListView* list() const { return list_; }
    QLabel* message() const { return message_; }
    void showLoading();
    void showMessage(const QString& text);
    void showList();
    bool loading() const;

private:
    QWidget* loading_;
    QWidget* messageBox_;
    QLabel* message_;
    KolvListView* list_;
};

// The text of a failure as it stands (the exception's message).
QString failureText(std::exception_ptr e);

} // namespace varnoke

#include <functional>
#include <vector>

class QVBoxLayout;

namespace varnoke {

class HelpTip;

// The texts of a screen, set again in the language of the moment: once the screen is placed
// (a new screen has no language of its own yet) and after every change of language.
class ScreenTexts {
public:
    void add(std::function<void(const S&)> f) { setters_.push_back(std::move(f)); }
    void apply(const QWidget* w) const;

private:
    std::vector<std::function<void(const S&)>> setters_;
};

// Puts a help tip with `text` in place of `tip` at `index` of `layout`.
void placeHelpTip(QVBoxLayout* layout, int index, HelpTip*& tip, const QString& text, QWidget* parent);

// Follows the settings row's currency symbol ("Rs" until the row is read) into `current`;
// `changed` runs only when the symbol differs from the one held.
ProviderSubscription followCurrency(ProviderScope& scope, QString& current, std::function<void()> changed);

} // namespace varnoke
