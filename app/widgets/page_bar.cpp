/*
 * A title bar whose back button pops the page stack it lies in. The stack is looked up through the
 * parents when it is needed and not stored, so a bar can be built before its page is placed. The
 * button starts hidden, and placeBack() has to be called again if the page's place changes.
 */
#include "widgets/page_bar.h"

#include "kolv_ui/kolv_theme.h"
#include "widgets/page_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace varnoke {

// Only the top page counts: a widget on a pushed page that another one covers gives false, as does
// one outside a stack.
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

void PageBar::placeBack() { back_->setVisible(onPushedPage(this)); }

} // namespace varnoke
