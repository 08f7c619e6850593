// A stand-in for the program in the single-instance tests: it claims like Varnoke does, from its
// own file's path, and says on its standard output what happened ("first", "raised", "second",
// "notice" when it shows that it waits for a finishing copy). With VARNOKE_PROBE_FINISHING set it
// is a copy that finishes: closed at once, it says "asked" when a later copy asks it forward and
// ends ("ended") when the test writes a line to it, so the test decides when the backup is over.

#include "single_instance.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include <unistd.h>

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
    // The claim waits with events running: the notice is seen as a person sees it.
    QTimer look;
    bool noticed = false;
    QObject::connect(&look, &QTimer::timeout, &app, [&noticed] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!noticed && w->objectName() == QLatin1String("finishingNotice") && w->isVisible()) {
                noticed = true;
                say("notice");
            }
    });
    look.start(50);
    const bool first = instance.claim();
    look.stop();
    if (!first) {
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
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    input.setEnabled(false);
    if (qEnvironmentVariableIsSet("VARNOKE_PROBE_FINISHING")) {
        // Asked whether it is finishing at each later copy's knock.
        instance.setFinishing([] {
            say("asked");
            return true;
        });
        window.hide();
        QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
            say("ended");
            QCoreApplication::exit(0);
        });
        input.setEnabled(true);
    }
    // Never outlives a test that forgot it.
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(3); });
    say("first");
    return app.exec();
}
