#include "widgets/error_line.h"

#include "kolv_ui/kolv_theme.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>

namespace varnoke {

QLabel* errorText(const QString& name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(kolv::error.name()));
    return l;
}

QLabel* errorLine(const QString& name, int fontPixels, QWidget* parent) {
    QLabel* l = errorText(name, parent);
    if (fontPixels > 0) l->setStyleSheet(l->styleSheet() + QStringLiteral(" font-size: %1px;").arg(fontPixels));
    l->hide();
    return l;
}

namespace {

QScrollArea* scrollAreaAbove(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) return area;
    return nullptr;
}

// The line's width: its own once laid out, else that of the form column it sits in.
int widthOf(QLabel* line) {
    if (line->width() > 1 && line->isVisible()) return line->width();
    QWidget* column = line->parentWidget();
    const QMargins m = column && column->layout() ? column->layout()->contentsMargins() : QMargins();
    return column ? column->width() - m.left() - m.right() : line->width();
}

} // namespace

void showErrorLine(QLabel* line, const QString& text) {
    if (!line) return;
    line->setText(text);
    line->show();
    // A wrapped line laid out before its words came would keep the height of one.
    line->setMinimumHeight(line->heightForWidth(std::max(1, widthOf(line))));
    QScrollArea* area = scrollAreaAbove(line);
    if (!area) return;
    if (QWidget* form = area->widget(); form && form->layout()) form->layout()->activate();
    QPointer<QLabel> l = line;
    QPointer<QScrollArea> a = area;
    // Once the scroll area has taken the form's new height.
    QTimer::singleShot(0, line, [l, a] {
        if (!l || !a) return;
        l->setMinimumHeight(l->heightForWidth(std::max(1, l->width())));
        a->ensureWidgetVisible(l, 0, 0);
    });
    area->ensureWidgetVisible(line, 0, 0);
}

} // namespace varnoke
