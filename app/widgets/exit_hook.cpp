/*
 * Routes a request to end the program through one replaceable function and remembers that it was
 * made. The hook and the flag are shared by the whole process, while the finishing mark belongs to
 * a single window, as a dynamic property on it.
 */
#include "widgets/exit_hook.h"

#include <QCoreApplication>
#include <QWidget>

#include <cstdlib>

namespace varnoke {

namespace {

std::function<void(int)>& hook() {
    static std::function<void(int)> h;
    return h;
}
bool& requested() {
    static bool r = false;
    return r;
}

constexpr const char* kFinishingProperty = "varnokeFinishing";

void leaveEventLoop(int code) {
    // Without an application object there is no event loop to leave, so the process ends right
    // here.
    if (QCoreApplication::instance()) QCoreApplication::exit(code);
    else std::exit(code);
}

} // namespace

void requestExit(int code) {
    // Set before the hook runs, so code called from the hook already sees exitRequested() as true.
    requested() = true;
    if (const auto& h = hook()) h(code);
    else leaveEventLoop(code);
}

void setExitHook(std::function<void(int)> h) {
    hook() = std::move(h);
    requested() = false;
}

bool exitRequested() { return requested(); }

void markFinishing(QWidget* window) {
    if (window) window->setProperty(kFinishingProperty, true);
}

bool isFinishing(const QWidget* window) { return window && window->property(kFinishingProperty).toBool(); }

} // namespace varnoke
