/*
 * Pins a dialog's panel to the bottom edge and lets a grip at its top change the height. The grip
 * turns pointer travel into a share of the sheet's height, setHeightFraction clamps and stores
 * that share, and placePanel turns it back into pixels.
 */
#include "kolv_ui/kolv_sheet.h"

#include "kolv_ui/kolv_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace varnoke {

namespace {

// The grip at the top of the sheet: dragging it moves the sheet's top edge.
class SheetHandle : public QWidget {
public:
    explicit SheetHandle(KolvSheet* sheet, QWidget* parent) : QWidget(parent), sheet_(sheet) {
        setObjectName(QStringLiteral("sheetHandle"));
        setFixedHeight(20);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kolv::quiet);
        p.drawRoundedRect(QRectF(width() / 2.0 - 18, 8, 36, 4), 2, 2);
    }
    void mousePressEvent(QMouseEvent* e) override {
        startY_ = e->globalPosition().y();
        startFraction_ = sheet_->heightFraction();
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton) || sheet_->height() <= 0) return;
        // Screen coordinates are needed because the grip moves with the panel it resizes, so local
        // ones would shift under the pointer. On a sheet 800 high, a drag of 80 upwards from 0.7
        // gives 0.7 + 0.1 = 0.8.
        const double dy = e->globalPosition().y() - startY_;
        sheet_->setHeightFraction(startFraction_ - dy / sheet_->height());
        e->accept();
    }

private:
    KolvSheet* sheet_;
    double startY_ = 0;
    double startFraction_ = 0.7;
};

} // namespace

KolvSheet::KolvSheet(QWidget* context) : KolvDialog(context) {
    setObjectName(QStringLiteral("kolvSheet"));
    setTitle(QString());  // a sheet lays out its own top row
    handle_ = new SheetHandle(this, panel());
    if (auto* column = qobject_cast<QVBoxLayout*>(panel()->layout())) {
        column->insertWidget(0, handle_);
        column->setContentsMargins(20, 4, 20, 16);
    }
}

void KolvSheet::setHeightFraction(double f) {
    fraction_ = std::clamp(f, 0.4, 0.9);
    if (isVisible()) placePanel(false);
}

void KolvSheet::placePanel(bool) {
    const int w = std::min(width(), 720);
    // The floor wins on a very low window: at a height of 200 and a fraction of 0.4 the panel gets
    // 120, not 80.
    const int h = std::max(120, int(height() * fraction_));
    panel()->setFixedSize(w, h);
    panel()->move((width() - w) / 2, height() - h);
}

} // namespace varnoke
