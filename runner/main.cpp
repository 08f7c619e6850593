#include "application.h"
#include "main.h"

#include <QMainWindow>

int main(int argc, char** argv) {
    varnoke::VarnokeApplication app(argc, argv);
    QMainWindow window;
    window.resize(1280, 800);
    window.setMinimumSize(360, 560);
    QStringList arguments = app.arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();
    varnoke::main(&window, arguments);
    window.show();
    return app.exec();
}
