#pragma once

#include "kolv_ui/kolv_dialog.h"

namespace varnoke {

// The kit's bottom sheet: a kit dialog whose panel rises from the bottom of the window, full
// width up to 720, opening at 70 % of the window's height. Its handle drags it between 40 % and
// 90 %. Like every kit dialog it ends once (finished), a press on the scrim cancels it, and
// auto-lock closes it.
class KolvSheet : public KolvDialog {
    Q_OBJECT
public:
    explicit KolvSheet(QWidget* context);

    double heightFraction() const { return fraction_; }
    // Kept within 0.4..0.9.
    void setHeightFraction(double f);
    QWidget* handle() const { return handle_; }

protected:
    void placePanel(bool first) override;

private:
    double fraction_ = 0.7;
    QWidget* handle_;
};

} // namespace varnoke
