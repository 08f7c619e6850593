#pragma once

#include "features/guide/guide_steps.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace varnoke {

// The guided tour over the whole window: a dark scrim with a gold-edged hole around the step's
// control and a card beside it with Skip, Back and Next (Done on the last step). Nothing under
// it can be used while it shows; Escape finishes, Enter or Right goes on, Left goes back.
class GuideOverlay : public QWidget {
    Q_OBJECT
public:
    GuideOverlay(QWidget* host, std::vector<GuideStep> steps, bool canManage, std::function<void(MenuTab)> onStep,
                 std::function<void()> onDone);

    int index() const { return index_; }
    int count() const { return int(steps_.size()); }
    std::optional<QRect> hole() const { return rect_; }
    bool finished() const { return finished_; }
    QWidget* card() const { return card_; }

    void go(int i);
    void next();
    void finish();

    // Where the card of width w and height h stands in a window W by H for the target R.
    static QPoint cardPosition(int W, int H, const std::optional<QRect>& R, int w, int h);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void enter(int i);
    void remeasure(bool first = true, int frames = 14);
    void rebuildCard();

    std::vector<GuideStep> steps_;
    bool canManage_;
    std::function<void(MenuTab)> onStep_;
    std::function<void()> onDone_;
    int index_ = 0;
    std::optional<QRect> rect_;
    bool finished_ = false;
    int run_ = 0;

    QWidget* card_;
    QLabel* counter_;
    QLabel* title_;
    QLabel* body_;
    QPushButton* skip_;
    QPushButton* back_;
    QPushButton* next_;
};

} // namespace varnoke
