#include "widgets/error_line.h"

#include "kolv_ui/kolv_theme.h"

#include <QLabel>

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

} // namespace varnoke
