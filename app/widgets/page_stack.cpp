#include "widgets/page_stack.h"

#include "widgets/shared_controls.h"

namespace varnoke {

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
    if (pages_.isEmpty()) stack_->setCurrentWidget(home);
}

void PageStack::push(QWidget* page) {
    pages_.append(page);
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
}

void PageStack::pop() {
    if (pages_.isEmpty()) return;
    QWidget* page = pages_.takeLast();
    stack_->removeWidget(page);
    stack_->setCurrentWidget(pages_.isEmpty() ? home_ : pages_.last());
    emit popped(page);
    page->hide();
    deleteSoon(page);
}

void PageStack::popToFirst() {
    while (!pages_.isEmpty()) pop();
}

QWidget* PageStack::top() const { return pages_.isEmpty() ? home_ : pages_.last(); }

PageStack* PageStack::of(const QWidget* w) {
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* s = qobject_cast<PageStack*>(p)) return s;
    return nullptr;
}

} // namespace varnoke
