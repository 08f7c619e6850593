/*
 * Keeps four extra colours as one dynamic property on a QObject and finds them again by walking up
 * the parent chain, so a value set on a root reaches everything beneath it until a nearer object
 * sets its own. The setter and the getter must agree on the property name and on the order
 * success, sales, profit, gridLine. The footer takes its colours from the kit instead and does not
 * read that property.
 */
#include "theme/varnoke_theme.h"

#include "l10n/strings.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

namespace varnoke {

namespace {
constexpr const char* kColorsProperty = "vkColors";

// Linear in each channel, alpha included, and t is not clamped: a channel going from 0.2 to 0.6 at
// t = 0.25 gives 0.2 + 0.4 * 0.25 = 0.3.
QColor blend(const QColor& a, const QColor& b, double t) {
    auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}
} // namespace

VarnokeColors VarnokeColors::lerp(const VarnokeColors* other, double t) const {
    // With nothing to blend towards, the colours come back unchanged whatever t is.
    if (!other) return *this;
    VarnokeColors c;
    c.success = blend(success, other->success, t);
    c.sales = blend(sales, other->sales, t);
    c.profit = blend(profit, other->profit, t);
    c.gridLine = blend(gridLine, other->gridLine, t);
    return c;
}

void setVarnokeColors(QObject* root, const VarnokeColors& colors) {
    // varnokeColorsOf reads this list by index, so a new or moved colour has to be changed in both
    // places, along with the size check there.
    root->setProperty(kColorsProperty, QVariantList{colors.success, colors.sales, colors.profit, colors.gridLine});
}

VarnokeColors varnokeColorsOf(const QObject* context) {
    for (const QObject* o = context; o; o = o->parent()) {
        const QVariant v = o->property(kColorsProperty);
        // An object without the property gives an invalid variant, and the search goes on to its
        // parent.
        if (!v.isValid()) continue;
        const QVariantList l = v.toList();
        // A list of another length ends the search with the defaults, even if an object further up
        // holds a full one.
        if (l.size() != 4) break;
        return {l[0].value<QColor>(), l[1].value<QColor>(), l[2].value<QColor>(), l[3].value<QColor>()};
    }
    return {};
}

VarnokeWordmark::VarnokeWordmark(qreal size, QWidget* parent)
    : KolvWordmark(QStringLiteral("Var"), QStringLiteral("noke"), QString(), size, parent) {}

PoweredByFooter::PoweredByFooter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("poweredByFooter"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 12, 8, 16);
    layout->setSpacing(2);
    auto* by = new QLabel(S::english().poweredBy(), this);
    by->setAlignment(Qt::AlignCenter);
    by->setFont(kolvFont(11));
    by->setStyleSheet(QStringLiteral("color: %1;").arg(kolv::quiet.name()));
    auto* maker = new QLabel(QStringLiteral("Ostrivane"), this);
    maker->setObjectName(QStringLiteral("makerName"));
    maker->setAlignment(Qt::AlignCenter);
    maker->setFont(kolvFont(13, 700));
    maker->setStyleSheet(QStringLiteral("color: %1;").arg(kolv::gold.name()));
    layout->addWidget(by);
    layout->addWidget(maker);
}

} // namespace varnoke
