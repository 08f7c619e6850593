#include "app_root.h"
#include "application.h"
#include "main.h"
#include "single_instance.h"
#ifdef Q_OS_WIN
#include "win32_services.h"
#include "win32_window.h"
#endif

#include "window_place.h"

#include <QMainWindow>
#include <QScreen>
#include <QTimer>

int main(int argc, char** argv) {
#ifdef Q_OS_WIN
    varnoke::runner::win32::attachOrCreateConsole();
#endif
    varnoke::VarnokeApplication app(argc, argv);
    // Two copies of one program file would share a data folder and its backups.
    varnoke::runner::SingleInstance instance(varnoke::runner::instanceNameHere());
    if (!instance.claim()) return 0;

    QMainWindow window;
#ifdef Q_OS_WIN
    varnoke::runner::prepareWindowsWindow(window);
#else
    window.setMinimumSize(360, 560);
#endif
    // A window closed while its last backup runs stays hidden; a later start waits for the end.
    instance.setFinishing([&window] { return varnoke::isFinishing(&window); });
    QObject::connect(&instance, &varnoke::runner::SingleInstance::raiseRequested, &window, [&window] {
        if (!varnoke::isFinishing(&window)) varnoke::runner::bringToFront(&window);
    });
    QStringList arguments = app.arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();
    try {
        if (varnoke::main(&window, arguments) != 0) return 1;
    } catch (...) {
        varnoke::reportUnhandled("building the window", std::current_exception());
        return 1;
    }
#ifndef Q_OS_WIN
    // At most the screen's free area (its frame told by the window manager once it is shown),
    // at least what the layouts need.
    auto fit = [&window](varnoke::runner::Size frame) {
        const QScreen* screen = window.screen();
        const QRect free = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
        const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
        const varnoke::runner::Size size = varnoke::runner::openingSize(
            {1280, 800}, {free.width(), free.height()}, frame, {least.width(), least.height()});
        window.resize(size.width, size.height);
        return free;
    };
    fit({0, 0});
#endif
    window.show();
#ifndef Q_OS_WIN
    // The window manager frames the window some moments after show: fit again once the frame is
    // known (or after a second without one, as without a window manager).
    auto* framed = new QTimer(&window);
    framed->setInterval(50);
    QObject::connect(framed, &QTimer::timeout, &window, [&window, fit, framed, tries = 0]() mutable {
        const QSize frame = window.frameGeometry().size() - window.geometry().size();
        if (frame.isNull() && ++tries < 20) return;
        framed->stop();
        framed->deleteLater();
        const QRect free = fit({frame.width(), frame.height()});
        if (!free.contains(window.frameGeometry())) window.move(free.topLeft());
    });
    framed->start();
#endif
    return app.exec();
}
