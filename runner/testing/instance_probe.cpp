// A stand-in for the program in the single-instance tests: it claims like Varnoke does, from its
// own file's path, and says on its standard output what happened ("first", "raised", "second").

#include "single_instance.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {
void say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    varnoke::runner::SingleInstance instance(varnoke::runner::instanceNameHere());
    if (!instance.claim()) {
        say("second");
        return 0;
    }
    QWidget window;
    window.resize(200, 100);
    window.show();
    window.showMinimized();
    QObject::connect(&instance, &varnoke::runner::SingleInstance::raiseRequested, &window, [&window] {
        varnoke::runner::bringToFront(&window);
        say(window.isMinimized() ? "raised-but-minimised" : "raised");
    });
    // Never outlives a test that forgot it.
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(3); });
    say("first");
    return app.exec();
}
