#include "features/backup/backup_runner.h"

#include "data/backup/move_workers.h"
#include "features/backup/backup_access.h"
#include "providers/providers.h"
#include "widgets/exit_hook.h"

#include <QCloseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace varnoke {

BackupRunner::BackupRunner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("backupRunner"));
    scope_ = ProviderScope::of(parent);
    delay_ = scope_ ? scope_->read(delayProvider) : timerDelay();
    // A new program root: bringing a shop in is allowed again until the close.
    stopBringingIn(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

BackupRunner::~BackupRunner() {
    if (window_) window_->removeEventFilter(this);
}

void BackupRunner::setChild(QWidget* child) {
    child_ = child;
    layout()->addWidget(child);
}

void BackupRunner::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!window_) {
        window_ = window();
        if (window_ != this) window_->installEventFilter(this);
    }
    if (started_) return;
    started_ = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] { start(); });
}

void BackupRunner::start() {
    if (!scope_) return;
    whenAutoBackup(*scope_, this, [this](std::shared_ptr<AutoBackup> backup) {
        backup->tidyUp();
        QPointer<BackupRunner> self = this;
        whenDone(
            backup->beforeNewVersion(), this,
            [this, backup](bool updated) {
                if (updated) showUpdatedMessage(this);
                auto afterRun = [this] {
                    if (scope_ && !scope_->disposed()) scope_->invalidate(backupSettingsProvider);
                    timer_ = new QTimer(this);
                    timer_->setInterval(kIntervalMs);
                    connect(timer_, &QTimer::timeout, this, &BackupRunner::tick);
                    timer_->start();
                };
                whenDone(backup->run(), this, [afterRun](const BackupStatus&) { afterRun(); },
                         [afterRun](std::exception_ptr) { afterRun(); });
            },
            [](std::exception_ptr) {});
    });
}

void BackupRunner::tick() {
    if (!scope_) return;
    whenAutoBackup(*scope_, this, [this](std::shared_ptr<AutoBackup> backup) {
        whenDone(
            backup->run(), this,
            [this](const BackupStatus&) {
                if (scope_ && !scope_->disposed()) scope_->invalidate(backupSettingsProvider);
            },
            [](std::exception_ptr) {});
    });
}

bool BackupRunner::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close && !mayClose_) {
        event->ignore();
        onExitRequest();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BackupRunner::onExitRequest() {
    if (exiting_) return;
    exiting_ = true;
    markFinishing(window_);
    // A shop half brought in is not staged behind the person's back.
    stopBringingIn();
    // The window goes at the latest 4 seconds after the request, whatever the run does; the
    // program itself ends when the run has ended, so its steps (the plain copy deleted, the copy
    // to the backup folder, the settings saved) are never cut off by the exit.
    delay_(kExitWaitMs, this, [this] {
        if (mayClose_ || !window_) return;
        if (timer_) timer_->stop();
        hiddenForExit_ = true;
        window_->hide();
        // A run that hangs (a network folder that never answers) must not keep a hidden program
        // for good: what it had not done yet is noted in the settings before it starts.
        delay_(kExitRunCapMs, this, [this] { closeForReal(); });
    });
    if (!scope_ || scope_->disposed()) return closeForReal();
    whenAutoBackup(
        *scope_, this,
        [this](std::shared_ptr<AutoBackup> backup) {
            whenDone(backup->run(), this, [this](const BackupStatus&) { closeForReal(); },
                     [this](std::exception_ptr) { closeForReal(); });
        },
        [this] { closeForReal(); });
}

void BackupRunner::closeForReal() {
    if (mayClose_) return;
    mayClose_ = true;
    if (timer_) timer_->stop();
    // A hidden window closing is no last window closing: the program is told to end as well.
    const bool hidden = hiddenForExit_;
    if (window_) QTimer::singleShot(0, window_, [w = window_, hidden] {
        if (w) w->close();
        if (hidden) requestExit(0);
    });
    else if (hidden) requestExit(0);
}

} // namespace varnoke
