#pragma once

#include "kolv_ui/kolv_widgets.h"

#include <QColor>
#include <QWidget>

namespace varnoke {

// The app's four colours beyond the kit's.
struct VarnokeColors {
    QColor success = QColor::fromRgba(0xFF4CAF7D);
    QColor sales = QColor::fromRgba(0xFFC98500);
    QColor profit = QColor::fromRgba(0xFF3987E5);
    QColor gridLine = QColor::fromRgba(0xFF2C2C2A);

    // Channel-by-channel blend towards `other` at t.
    VarnokeColors lerp(const VarnokeColors* other, double t) const;
    bool operator==(const VarnokeColors&) const = default;
};

// The colours of a widget's theme: those set on the nearest object above it, else the defaults.
VarnokeColors varnokeColorsOf(const QObject* context);
void setVarnokeColors(QObject* root, const VarnokeColors& colors);

// The product's wordmark: "Var" white, "noke" gold.
class VarnokeWordmark : public KolvWordmark {
    Q_OBJECT
public:
    explicit VarnokeWordmark(qreal size, QWidget* parent = nullptr);
};

// "Powered by" and the maker's name in gold, centred; the same in both languages.
class PoweredByFooter : public QWidget {
    Q_OBJECT
public:
    explicit PoweredByFooter(QWidget* parent = nullptr);
};

} // namespace varnoke
