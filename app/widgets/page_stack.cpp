/*
 * Shows a home page with other pages pushed over it, the last one on top. pages_ and before_ grow
 * and shrink together: for each pushed page, before_ holds the control that had the keyboard when
 * it came. pop() gives the keyboard back to that control or finds another on the page shown. The
 * stack disposes of the pages it pops and of a home that is replaced.
 */
#include "widgets/page_stack.h"

#include "kolv_ui/kolv_focus.h"
#include "kolv_ui/kolv_shell.h"
#include "widgets/shared_controls.h"

#include <QApplication>

namespace varnoke {

namespace {

bool inChrome(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (w->property(kolvChromeProperty).toBool()) return true;
    return false;
}

bool takesKeyboard(const QWidget* w) {
    return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !inChrome(w);
}

// The first control of `page` that Tab reaches outside its header and navigation.
QWidget* firstControl(QWidget* page) {
    // The focus chain is a ring through the whole window, so the walk ends on coming back to page
    // and passes over widgets outside it. One with a focus proxy is skipped, as it only hands the
    // focus on.
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain())
        if (page->isAncestorOf(w) && !w->focusProxy() && takesKeyboard(w)) return w;
    return nullptr;
}

} // namespace

PageStack::PageStack(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageStack"));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
}

void PageStack::setHome(QWidget* home) {
    if (home_) {
        stack_->removeWidget(home_);
        deleteSoon(home_);
    }
    home_ = home;
    stack_->insertWidget(0, home);
    // A home replaced under pushed pages stays behind them until they are popped.
    if (pages_.isEmpty()) stack_->setCurrentWidget(home);
}

void PageStack::push(QWidget* page) {
    QWidget* focus = QApplication::focusWidget();
    // Added even when null, so that before_ stays level with pages_.
    before_.append(focus && isAncestorOf(focus) ? focus : nullptr);
    pages_.append(page);
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
}

void PageStack::pop() {
    if (pages_.isEmpty()) return;
    QWidget* page = pages_.takeLast();
    const QPointer<QWidget> before = before_.takeLast();
    // Read before the page is taken out, since hiding a page can move the focus elsewhere.
    QWidget* focus = QApplication::focusWidget();
    // Only a keyboard that was on the page going, or nowhere, is handed on.
    const bool handOn = !focus || page->isAncestorOf(focus);
    stack_->removeWidget(page);
    QWidget* shown = pages_.isEmpty() ? home_ : pages_.last();
    stack_->setCurrentWidget(shown);
    if (handOn && shown && !KolvFocus::topScope(this)) {
        // The remembered control may have been deleted, hidden or disabled since, so it is checked
        // again before the first control is tried.
        QWidget* to = before && shown->isAncestorOf(before) && takesKeyboard(before) ? before.data() : firstControl(shown);
        if (to) to->setFocus(Qt::OtherFocusReason);
        else if (QWidget* now = QApplication::focusWidget(); now && inChrome(now)) now->clearFocus();
    }
    // Listeners get the page before it is hidden and handed over for deletion.
    emit popped(page);
    page->hide();
    deleteSoon(page);
}

void PageStack::popToFirst() {
    while (!pages_.isEmpty()) pop();
}

QWidget* PageStack::top() const { return pages_.isEmpty() ? home_ : pages_.last(); }

PageStack* PageStack::of(const QWidget* w) {
    // Starts at the parent, so a stack asked about itself finds the one around it, if there is
    // one.
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* s = qobject_cast<PageStack*>(p)) return s;
    return nullptr;
}

} // namespace varnoke
