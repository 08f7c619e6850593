#include "widgets/error_line.h"

#include "kolv_ui/kolv_theme.h"

#include <QLabel>

namespace varnoke {

QLabel* errorLine(const QString& name, int fontPixels, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    const QString colour = QStringLiteral("color: %1;").arg(kolv::error.name());
    l->setStyleSheet(fontPixels > 0 ? colour + QStringLiteral(" font-size: %1px;").arg(fontPixels) : colour);
    l->hide();
    return l;
}

} // namespace varnoke
