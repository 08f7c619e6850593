#include "widgets/error_line.h"

#include "kolv_ui/kolv_theme.h"

#include <QLabel>

namespace varnoke {

QLabel* errorLine(const QString& name) {
    auto* l = new QLabel;
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(kolv::error.name()));
    l->hide();
    return l;
}

} // namespace varnoke
