#pragma once

#include "providers/delay_provider.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace varnoke {

// Drives the automatic backup for the life of the provider scope, around one child (the start
// gate) that it shows unchanged: after the first frame it tidies up, keeps a copy before a new
// version (saying so when the program was updated), runs a backup and then one every 30 minutes.
// When the window is asked to close it runs one more backup first: the window goes after at most
// 4 seconds, the program when that run has ended.
class BackupRunner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 1800 * 1000;
    static constexpr int kExitWaitMs = 4000;
    // How long a hidden program waits at most for its exit run to end.
    static constexpr int kExitRunCapMs = 120 * 1000;

    explicit BackupRunner(QWidget* parent = nullptr);
    ~BackupRunner() override;
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    // The periodic timer; none until the start-up steps have finished.
    const QTimer* timer() const { return timer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    void start();
    void tick();
    void onExitRequest();
    void closeForReal();

    ProviderScope* scope_ = nullptr;
    Delay delay_;
    QWidget* child_ = nullptr;
    QTimer* timer_ = nullptr;
    QPointer<QWidget> window_;
    bool started_ = false;
    bool exiting_ = false;
    bool mayClose_ = false;
    bool hiddenForExit_ = false;
};

// The dialog that says the program was just updated to a newer build.
void showUpdatedMessage(QWidget* context);

} // namespace varnoke
