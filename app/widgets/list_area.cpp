#include "widgets/list_area.h"

#include "kolv_ui/kolv_list.h"
#include "kolv_ui/kolv_theme.h"
#include "widgets/shared_controls.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace varnoke {

ListArea::ListArea(const QString& name, QWidget* parent) : QStackedWidget(parent) {
    setObjectName(name + QStringLiteral("Area"));
    loading_ = new QWidget;
    auto* l = new QVBoxLayout(loading_);
    l->addWidget(new Spinner(32), 0, Qt::AlignCenter);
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
bool ListArea::loading() const { return currentWidget() == loading_; }

void ListArea::showMessage(const QString& text) {
    message_->setText(text);
    setCurrentWidget(messageBox_);
}

void ListArea::showList() { setCurrentWidget(list_); }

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

} // namespace varnoke
