#include "features/receipt/change_bill_menu.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>

namespace varnoke {

namespace {

constexpr int kWindowGap = 8;  // between the menu and the window's edges

// An entry's face: the menu itself takes the pointer and the keys, so the face only shows the
// title over its line and the highlight of the menu's active entry.
class EntryFace : public QWidget {
public:
    EntryFace(QMenu* menu, QAction* action, const ChangeBillEntry& entry) : menu_(menu), action_(action) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 8, 20, 8);
        row->setSpacing(12);
        auto* icon = new QLabel(this);
        icon->setPixmap(kolvIconPixmap(entry.icon, kolv::text, 20));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(entry.title, this);
        title->setObjectName(QStringLiteral("changeBillEntryTitle"));
        setTextStyle(title, kolv::TextStyle::labelLarge);
        auto* hint = new QLabel(entry.hint, this);
        hint->setObjectName(QStringLiteral("changeBillEntryHint"));
        setTextStyle(hint, kolv::TextStyle::bodySmall);
        texts->addWidget(title);
        texts->addWidget(hint);
        row->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (menu_->activeAction() != action_) return;
        QPainter(this).fillRect(rect(), kolv::goldAt(0.15));
    }

private:
    QMenu* menu_;
    QAction* action_;
};

// Under the button, its right edge at the button's, moved in to stay inside the window; above
// the button when there is no room under it.
QPoint placeInWindow(const QToolButton* button, QSize size) {
    const QWidget* window = button->window();
    const QRect area = QRect(window->mapToGlobal(QPoint(0, 0)), window->size())
                           .adjusted(kWindowGap, kWindowGap, -kWindowGap, -kWindowGap);
    const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
    int x = at.right() + 1 - size.width();
    x = std::max(area.left(), std::min(x, area.right() + 1 - size.width()));
    int y = at.bottom() + 1;
    if (y + size.height() > area.bottom() + 1) y = std::max(area.top(), at.top() - size.height());
    return {x, y};
}

} // namespace

void attachChangeBillMenu(QToolButton* button, const QList<ChangeBillEntry>& entries) {
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("changeBillEntries"));
    for (const ChangeBillEntry& entry : entries) {
        auto* action = new QWidgetAction(menu);
        action->setObjectName(entry.name);
        action->setText(entry.title);
        action->setDefaultWidget(new EntryFace(menu, action, entry));
        QObject::connect(action, &QAction::triggered, button, [run = entry.run] {
            if (run) run();
        });
        menu->addAction(action);
    }
    QObject::connect(menu, &QMenu::hovered, menu, [menu] {
        for (QWidget* face : menu->findChildren<EntryFace*>()) face->update();
    });
    QObject::connect(button, &QToolButton::clicked, menu, [button, menu] {
        menu->ensurePolished();
        menu->popup(placeInWindow(button, menu->sizeHint()));
    });
}

QMenu* changeBillMenuOf(const QToolButton* button) {
    return button ? button->findChild<QMenu*>(QStringLiteral("changeBillEntries")) : nullptr;
}

} // namespace varnoke
