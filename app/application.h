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

// Logs an unhandled failure (the boundary's own record of it).
void reportUnhandled(const char* where, std::exception_ptr e);

} // namespace varnoke
