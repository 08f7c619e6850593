/*
 * Gives the main window its first place and keeps its title bar in step with the user's theme. The
 * place is worked out from the work area's pixels and the DPI at its corner, and goes to Qt in
 * logical units. A native event filter then listens for theme messages until the window is
 * destroyed.
 */
#include "win32_window.h"

#include "win32_services.h"
#include "window_place.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace varnoke::runner {

namespace {

// Reapplies the title bar theme when Windows announces a change. The QPointer becomes null once
// the window is gone, so a late message touches nothing.
class ThemeFilter : public QAbstractNativeEventFilter {
public:
    explicit ThemeFilter(QWidget* window) : window_(window) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG" || !window_) return false;
        void* handle = reinterpret_cast<void*>(window_->winId());
        if (win32::isThemeChange(message, handle)) win32::applyTitleBarTheme(handle);
        // Always false: the filter only listens, and Qt must still handle the message.
        return false;
    }

private:
    QPointer<QWidget> window_;
};

} // namespace

void prepareWindowsWindow(QWidget& window) {
    const WorkArea area = win32::primaryWorkArea();
    const WindowPlace place = placeWindow(area, win32::dpiAt(area.left, area.top));
    window.resize(place.width, place.height);
    window.move(place.x, place.y);
    window.setMinimumSize(kMinimumWidth, kMinimumHeight);
    win32::applyTitleBarTheme(reinterpret_cast<void*>(window.winId()));
    auto* filter = new ThemeFilter(&window);
    QCoreApplication::instance()->installNativeEventFilter(filter);
    // The application does not own the filter, so it is taken off and deleted with the window. The
    // application may already be gone by then, hence the test.
    QObject::connect(&window, &QObject::destroyed, [filter] {
        if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(filter);
        delete filter;
    });
}

} // namespace varnoke::runner
