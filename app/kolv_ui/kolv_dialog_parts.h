#pragma once

#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace varnoke {

// A column of a dialog's body that scrolls when the window is small. It asks for a comfortable
// width but gives it up in a window narrower than that, where a fixed minimum would push it out
// of the dialog.
class ScrollingColumn : public QScrollArea {
public:
    QSize sizeHint() const override { return QScrollArea::sizeHint().expandedTo(QSize(420, 0)); }
    QSize minimumSizeHint() const override { return QSize(160, QScrollArea::minimumSizeHint().height()); }
};
// `content` in a ScrollingColumn up to 360 high, on the dialog's own background.
QWidget* scrollingColumn(QWidget* content);

// The two answers of a question: side by side when they fit, else stacked at full width with the
// one that goes on top, so neither is cut off in a narrow window or a longer language.
class AnswerRow : public QWidget {
public:
    // Placed by hand: a layout would answer the dialog's height-for-width questions for the row.
    AnswerRow(QPushButton* cancel, QPushButton* go);
    QSize sizeHint() const override { return {sideBySide(), rowHeight()}; }
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void place();
    static constexpr int kGap = 8;
    int sideBySide() const { return cancel_->sizeHint().width() + kGap + go_->sizeHint().width(); }
    int rowHeight() const { return std::max(cancel_->sizeHint().height(), go_->sizeHint().height()); }
    QPushButton* cancel_;
    QPushButton* go_;
};

} // namespace varnoke
