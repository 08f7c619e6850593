#include "app_root.h"
#include "application.h"
#include "main.h"
#include "single_instance.h"
#include "widgets/exit_hook.h"
#ifdef Q_OS_WIN
#include "win32_services.h"
#include "win32_window.h"
#endif

#include "window_opening.h"

#include <QMainWindow>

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
#ifdef Q_OS_WIN
    window.show();
#else
    varnoke::runner::showWithinScreen(window, {1280, 800});
#endif
    const int code = app.exec();
    // The screens and the scope under them go while the window is still whole; then the window,
    // then the application, which waits for the work still running on its pools.
    delete window.takeCentralWidget();
    return code;
}
