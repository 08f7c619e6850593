/*
 * Ends the session when an idle timer runs out, and starts that timer again on input. An event
 * filter on the whole application feeds restart(), which also runs when the settings' minutes
 * change. The timer calls lock(), which either ends the session or, while a holder is visible in
 * the window, starts a new full wait.
 */
#include "features/login/auto_lock.h"

#include "features/session_end.h"
#include "kolv_ui/kolv_dialog.h"
#include "widgets/page_stack.h"
#include "widgets/shared_controls.h"

#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>

namespace varnoke {

namespace {
int minuteLength = 60'000;

bool anyHolder(const QWidget* within) {
    for (QWidget* w : within->window()->findChildren<QWidget*>())
        if (holdsAutoLock(w) && w->isVisible()) return true;
    return false;
}
} // namespace

void AutoLock::setMinuteMs(int ms) { minuteLength = ms; }
int AutoLock::minuteMs() { return minuteLength; }

AutoLock::AutoLock(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    setObjectName(QStringLiteral("autoLock"));
    scope_ = ProviderScope::of(parent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    child_->setParent(this);
    layout->addWidget(child_);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { lock(); });
    qApp->installEventFilter(this);
    if (scope_) {
        settingsSub_ = scope_->listen(settingsStreamProvider, [this](const AsyncValue<Setting>& v) {
            const std::optional<int> minutes =
                v.hasValue() ? std::optional<int>(v.value().autoLockMinutes) : std::nullopt;
            // The timer starts again just when the minutes differ; otherwise a change to some
            // other setting, such as the shop name, would count as activity.
            if (minutes != lastMinutes_) {
                lastMinutes_ = minutes;
                restart();
            }
        });
        const auto row = scope_->read(settingsStreamProvider);
        if (row.hasValue()) lastMinutes_ = row.value().autoLockMinutes;
    }
    restart();
}

AutoLock::~AutoLock() {
    qApp->removeEventFilter(this);
    timer_.stop();
}

int AutoLock::minutesNow() const {
    if (!scope_ || scope_->disposed()) return 5;
    const auto row = scope_->read(settingsStreamProvider);
    return row.hasValue() ? row.value().autoLockMinutes : 5;
}

void AutoLock::restart() {
    timer_.stop();
    const int minutes = minutesNow();
    // The product is taken in 64 bits and capped because the timer takes an int: at 60,000 ms a
    // minute, 35,791 minutes still fit and 35,792 are cut to INT_MAX. Zero or less leaves the
    // timer stopped.
    if (minutes > 0) timer_.start(int(std::min<qint64>(qint64(minutes) * minuteLength, INT_MAX)));
}

void AutoLock::lock() {
    if (!scope_ || scope_->disposed()) return;
    // A flow behind a progress dialog must not stop half-way: wait until it is gone.
    if (anyHolder(this)) return restart();
    endSession(this, *scope_);
}

// The result is false on every path, so events are watched here but still go on to their
// receivers.
bool AutoLock::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        restart();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin: {
        // Pointer input counts only over the shell itself, not over pages or dialogs above it.
        auto* w = qobject_cast<QWidget*>(watched);
        // A receiver that is not a widget gives null in the cast above and does not count; neither
        // does a widget outside the shell.
        if (w && (w == child_ || child_->isAncestorOf(w))) {
            bool covered = false;
            for (KolvDialog* d : KolvDialog::openDialogs(this))
                if (d->isVisible()) covered = true;
            if (PageStack* pages = PageStack::of(this); pages && pages->depth() > 0) covered = true;
            if (!covered) restart();
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace varnoke
