#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace varnoke {

// True when `w` lies on a page pushed over the shell (so its title bar offers a way back).
bool onPushedPage(const QWidget* w);

// A title bar: a back button (hidden unless the page was pushed) and the title.
class PageBar : public QWidget {
    Q_OBJECT
public:
    explicit PageBar(const QString& title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QHBoxLayout* row() const { return row_; }
    // Shows the back button when the page is a pushed one; call once the page is placed.
    void placeBack();

private:
    QPushButton* back_;
    QLabel* title_;
    QHBoxLayout* row_;
};

} // namespace varnoke
