// A stand-in for the program in the window-opening tests: a main window whose layouts need the
// least size given as arguments ("1100 680"), opened as Varnoke opens its window. Once it is
// placed it says on its standard output where it stands:
// "screen X Y W H free X Y W H frame X Y W H inside W H", then ends.

#include "window_opening.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QMainWindow window;
    window.setMinimumSize(360, 560);
    auto* layouts = new QWidget;
    layouts->setMinimumSize(args.value(1, QStringLiteral("0")).toInt(), args.value(2, QStringLiteral("0")).toInt());
    window.setCentralWidget(layouts);
    varnoke::runner::showWithinScreen(window, {1280, 800}, [&window] {
        const QRect s = window.screen()->geometry(), a = window.screen()->availableGeometry(), f = window.frameGeometry();
        std::printf("screen %d %d %d %d free %d %d %d %d frame %d %d %d %d inside %d %d\n", s.x(), s.y(), s.width(), s.height(),
                    a.x(), a.y(), a.width(), a.height(), f.x(), f.y(), f.width(), f.height(), window.width(), window.height());
        std::fflush(stdout);
        QApplication::quit();
    });
    return app.exec();
}
