#pragma once

#include "providers/provider_scope.h"

#include <QDate>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace varnoke {

class HelpTip;
class Spinner;
class TodayDashboard;
class TodayCharts;

// The Today tab: the title, the help tip, the day picker and, in a page that scrolls, the day
// cards of the picked day and the trend cards. Pulling the page down past its top, or F5,
// reads the figures again; the shown ones stay until the fresh ones arrive.
class TodayScreen : public QWidget {
    Q_OBJECT
public:
    explicit TodayScreen(QWidget* parent = nullptr);

    // Reads every figure again, as a pull does.
    void refresh();
    bool pullIndicatorShown() const;

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void build();
    void rebuild();
    void retitle();
    void placeHelp();
    void step(int days);
    QDate today() const;
    // The picked day, or today while none is picked.
    QDate shownDay() const;
    // The cards are built again when the shown day is no longer the one they were built for.
    void followCalendar();
    void armMidnight();

    ProviderScope* scope_ = nullptr;
    QLabel* title_ = nullptr;
    HelpTip* help_ = nullptr;
    QWidget* helpPlace_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
    QLabel* dayLabel_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
    QLabel* trendsHeader_ = nullptr;
    TodayDashboard* dashboard_ = nullptr;
    TodayCharts* charts_ = nullptr;
    Spinner* pull_ = nullptr;
    QString symbol_;
    double overshoot_ = 0;
    QDate builtDay_;
    QTimer midnight_;
    std::vector<ProviderSubscription> subs_;
};

} // namespace varnoke
