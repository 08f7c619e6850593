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

namespace varnoke {

// The frame of a record list tab: its texts are set once it is placed (and again on each change
// of language), its query starts once it finds its providers, and the rows it holds are shown
// again, once the first result is in, when the language or the currency symbol changes.
class RecordListScreen : public QWidget {
public:
    KolvListView* list() const { return area_->list(); }

protected:
    explicit RecordListScreen(QWidget* parent = nullptr) : QWidget(parent) {}
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

    // Starts the list's query afresh: once the providers are found, and when a search or filter changes.
    virtual void restart() = 0;
    // Shows the rows held once more.
    virtual void reshow() = 0;

    // Follows `watched` in place of what was followed: a spinner until its first value, `show`
    // with each value, and on failure `failedTemplate` filled with the failure's own text.
    template <class T, class Show>
    void follow(const Watched<T>& watched, Show show, QString (S::*failedTemplate)() const) {
        sub_.cancel();
        area_->showLoading();
        sub_ = watched.listen(std::move(show), [this, failedTemplate](std::exception_ptr e) { showFailure(failedTemplate, e); });
    }

    ScreenTexts texts_;
    ProviderScope* scope_ = nullptr;
    ListArea* area_ = nullptr;
    QString currency_ = QStringLiteral("Rs");

private:
    void showFailure(QString (S::*failedTemplate)() const, std::exception_ptr e);

    Subscription sub_;
    std::vector<ProviderSubscription> subs_;
};

} // namespace varnoke
