#pragma once

#include <QPushButton>

namespace varnoke {

// The extended floating button of the kit: an add mark and a label in a gold pill that floats
// over the bottom right corner of its parent, 16 px in, and stays there when the parent resizes.
class KolvExtendedFab : public QPushButton {
    Q_OBJECT
public:
    KolvExtendedFab(const QString& label, const QString& tooltip, QWidget* parent);
    void setTexts(const QString& label, const QString& tooltip);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
};

} // namespace varnoke
