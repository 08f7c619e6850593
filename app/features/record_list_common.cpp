/*
 * Shared parts for screens that list records: a button with a spinner, label and field makers, a
 * page bar with a back button, an area that switches between spinner, message and list, and the
 * base of the list screens. RecordListScreen does its setup on showing, once a provider scope is
 * found: it applies its texts, follows the currency and calls restart(). Later changes of currency
 * or language redraw through reshow(), unless the area is still loading.
 */
#include "features/record_list_common.h"

#include "providers/providers.h"

#include "data/db_errors.h"
#include "l10n/strings.h"
#include "l10n/texts_lists.h"
#include "widgets/shared_controls.h"

#include <QAction>
#include <QEvent>
#include <QLabel>

namespace varnoke {

BusyButton::BusyButton(const QString& name, const QString& text, kolv::ButtonKind kind, QWidget* parent)
    : QPushButton(text, parent), words_(text) {
    setObjectName(name);
    setButtonKind(this, kind);
    spinner_ = new Spinner(18, this);
    spinner_->hide();
}

// While busy the text is only stored, as it would show behind the spinner; setBusy(false) puts it
// on the button.
void BusyButton::setWords(const QString& text) {
    words_ = text;
    if (!busy_) setText(text);
}

void BusyButton::setBusy(bool busy) {
    busy_ = busy;
    setText(busy ? QString() : words_);
    // Keeps the emptied button from shrinking: at 120 wide with a minimum of 80, the minimum
    // becomes 120. It is not lowered again afterwards.
    if (busy) setMinimumWidth(std::max(minimumWidth(), width()));
    spinner_->setVisible(busy);
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void BusyButton::resizeEvent(QResizeEvent* e) {
    QPushButton::resizeEvent(e);
    // The spinner is in no layout, so it is centred by hand after each resize: 120 wide with a
    // spinner of 18 puts it at x = 51.
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

QPushButton* listDialogButton(const QString& name, const QString& text, kolv::ButtonKind kind) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    setButtonKind(b, kind);
    return b;
}

// Starts hidden so that it takes no room in a layout; whoever sets its text must also show it.
QLabel* listErrorLine(const QString& name) {
    auto* l = new QLabel;
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(kolv::error.name()));
    l->hide();
    return l;
}

QLineEdit* listSearchField(const QString& name, const QString& hint, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    e->addAction(kolvIcon(KolvIcon::search, kolv::quiet, 20), QLineEdit::LeadingPosition);
    e->setMinimumHeight(40);
    return e;
}

QLabel* listMessage(const QString& name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setContentsMargins(24, 24, 24, 24);
    setTextStyle(l, kolv::TextStyle::bodyMedium);
    return l;
}

QLabel* pageTitle(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("pageTitle"));
    setTextStyle(l, kolv::TextStyle::titleLarge);
    l->setContentsMargins(16, 12, 16, 4);
    return l;
}

} // namespace varnoke

#include "widgets/page_stack.h"

#include <QHBoxLayout>

namespace varnoke {

// True only for a widget inside the top page of the stack, or that page itself. At depth 0 nothing
// has been pushed, so the answer is false without walking up the parents.
bool onPushedPage(const QWidget* w) {
    PageStack* pages = PageStack::of(w);
    if (!pages || pages->depth() == 0) return false;
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p == pages->top()) return true;
    return false;
}

PageBar::PageBar(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageBar"));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(8, 8, 16, 4);
    back_ = new QPushButton(kolvIcon(KolvIcon::arrowBack, kolv::text, 22), QString(), this);
    back_->setObjectName(QStringLiteral("pageBack"));
    setButtonKind(back_, kolv::ButtonKind::text);
    back_->hide();
    // The stack is looked up at the click, since the bar may be built before it is placed in one.
    connect(back_, &QPushButton::clicked, this, [this] {
        if (PageStack* pages = PageStack::of(this)) pages->pop();
    });
    row_->addWidget(back_);
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("pageTitle"));
    setTextStyle(title_, kolv::TextStyle::titleLarge);
    title_->setContentsMargins(8, 4, 0, 0);
    row_->addWidget(title_, 1);
}

void PageBar::setTitle(const QString& title) { title_->setText(title); }

// Depends on the chain of parents, so call it once the bar sits in its page; until then the back
// button stays hidden.
void PageBar::placeBack() { back_->setVisible(onPushedPage(this)); }

} // namespace varnoke

#include "data/db/errors.h"
#include "kolv_ui/kolv_list.h"

#include <QVBoxLayout>

namespace varnoke {

ListArea::ListArea(const QString& name, QWidget* parent) : QStackedWidget(parent) {
    setObjectName(name + QStringLiteral("Area"));
    loading_ = new QWidget;
    auto* l = new QVBoxLayout(loading_);
    l->addWidget(new Spinner(32), 0, Qt::AlignCenter);
    // A stacked widget shows the first page added to it, so a new area starts out as loading.
    addWidget(loading_);
    messageBox_ = new QWidget;
    auto* m = new QVBoxLayout(messageBox_);
    message_ = listMessage(name + QStringLiteral("Message"));
    m->addWidget(message_, 0, Qt::AlignCenter);
    addWidget(messageBox_);
    list_ = new KolvListView;
    list_->setObjectName(name);
    addWidget(list_);
}

void ListArea::showLoading() { setCurrentWidget(loading_); }
// The visible page is itself the state, so there is no separate flag to keep in step.
bool ListArea::loading() const { return currentWidget() == loading_; }

void ListArea::showMessage(const QString& text) {
    message_->setText(text);
    setCurrentWidget(messageBox_);
}

void ListArea::showList() { setCurrentWidget(list_); }

} // namespace varnoke

namespace varnoke {

void ScreenTexts::apply(const QWidget* w) const {
    const S& s = S::of(w);
    for (const auto& f : setters_) f(s);
}

// tip is the caller's own pointer and is replaced here. The old tip is deleted only when control
// returns to the event loop, so for a moment both are in the layout, the new one at index.
void placeHelpTip(QVBoxLayout* layout, int index, HelpTip*& tip, const QString& text, QWidget* parent) {
    if (tip) tip->deleteLater();
    tip = new HelpTip(text, parent);
    layout->insertWidget(index, tip);
}

// current is held by reference and must outlive the subscription. It is updated before changed()
// runs, so the callback sees the new symbol; a settings row with the same symbol does nothing.
ProviderSubscription followCurrency(ProviderScope& scope, QString& current, std::function<void()> changed) {
    return scope.listenNow(settingsStreamProvider, [&current, changed = std::move(changed)](const AsyncValue<Setting>& row) {
        const QString symbol = row.hasValue() ? row.value().currencySymbol : QStringLiteral("Rs");
        if (symbol == current) return;
        current = symbol;
        changed();
    });
}

void RecordListScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Later shows stop here, so the setup runs once; if no scope was found, the next show tries
    // again.
    if (scope_) return;
    // A new screen has no language of its own until it is placed.
    texts_.apply(this);
    scope_ = ProviderScope::of(this);
    if (!scope_) return;
    // While the area is loading there are no rows to redraw, so only currency_ changes.
    subs_.push_back(followCurrency(*scope_, currency_, [this] { if (!area_->loading()) reshow(); }));
    restart();
}

void RecordListScreen::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Before the setup a change of language needs no work, because showEvent() applies the texts
    // then.
    if (e->type() != QEvent::LanguageChange || !scope_) return;
    texts_.apply(this);
    if (!area_->loading()) reshow();
}

// Takes the template as a pointer to a member of S, so its text is fetched in the language the
// screen has at the moment of failure.
void RecordListScreen::showFailure(QString (S::*failedTemplate)() const, std::exception_ptr e) {
    area_->showMessage(fillText((S::of(this).*failedTemplate)(), "error", failureText(this, e)));
}

} // namespace varnoke
