#pragma once

#include "providers/providers.h"

#include <QTimer>
#include <QWidget>

namespace varnoke {

// Logs the user out after the settings' idle minutes without input (5 while the row loads; 0 or
// less never). Any key anywhere in the program, and pointer input over the shell, starts the time
// again. While a dialog that holds auto-lock (a progress dialog) is shown the timer waits.
class AutoLock : public QWidget {
    Q_OBJECT
public:
    explicit AutoLock(QWidget* child, QWidget* parent = nullptr);
    ~AutoLock() override;

    bool timerRunning() const { return timer_.isActive(); }
    int intervalMs() const { return timer_.interval(); }
    // Tests shorten a minute (and put it back: tests/features/auto_lock_minute.h). A running timer
    // takes the new minute when it starts again.
    static void setMinuteMs(int ms);
    static int minuteMs();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restart();
    void lock();
    int minutesNow() const;

    QWidget* child_;
    ProviderScope* scope_;
    QTimer timer_;
    std::optional<int> lastMinutes_;
    ProviderSubscription settingsSub_;
};

} // namespace varnoke
