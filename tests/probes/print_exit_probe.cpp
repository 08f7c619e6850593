// Closes its window while a question for the printers is stuck in a name look-up that never ends,
// as a print server name no name service answers for does: `print_exit_probe`, with CUPS_SERVER
// naming stuck.invalid. Prints "closed" as the window closes; the program should end promptly.

#include "application.h"
#include "printing/print_facility.h"

#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <netdb.h>
#include <unistd.h>

// The name service as the program sees it: stuck.invalid is looked up for ever, every other name
// as the system does.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res) {
    if (node && std::strcmp(node, "stuck.invalid") == 0)
        for (;;) pause();
    using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, res);
}

int main(int argc, char** argv) {
    varnoke::VarnokeApplication app(argc, argv);
    QWidget window;
    window.resize(400, 300);
    window.show();
    varnoke::printFacility().print(&window, QByteArray("%PDF-1.4"), varnoke::PrintedDocument{QStringLiteral("receipt-1.pdf")});
    QTimer::singleShot(300, &window, [&window] {
        window.close();
        std::printf("closed\n");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return app.exec();
}
