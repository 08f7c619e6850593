#pragma once

#include <QApplication>

namespace varnoke {

// The one boundary for failures that nothing handled: an exception that reaches Qt's event
// loop is logged here and the program keeps running.
class VarnokeApplication : public QApplication {
public:
    VarnokeApplication(int& argc, char** argv);
    // Work still running on the worker threads ends first: documents being laid out measure
    // text, which needs the GUI part that goes next, and backup work needs OpenSSL, which the
    // process tears down at its end.
    ~VarnokeApplication() override;
    bool notify(QObject* receiver, QEvent* event) override;
};

// Reads the computer's time zone once for the run. With TZ unset, glibc looks at
// /etc/localtime again for every local time Qt works out (a file check per stored time read),
// which is most of the cost of reading a long list; naming the file keeps what it read.
// Leaves a TZ that is set alone. Returns argc so it can run before QApplication is built.
int& readLocalZoneOnce(int& argc);

// Logs an unhandled failure (the boundary's own record of it).
void reportUnhandled(const char* where, std::exception_ptr e);

} // namespace varnoke
