#pragma once

#include <QApplication>

namespace varnoke {

// The one boundary for failures that nothing handled: an exception that reaches Qt's event
// loop is logged here and the program keeps running.
class VarnokeApplication : public QApplication {
public:
    VarnokeApplication(int& argc, char** argv);
    // Work still running on the shared worker threads (documents being laid out, logos being
    // read) ends first: it measures text, which needs the GUI part that goes next.
    ~VarnokeApplication() override;
    bool notify(QObject* receiver, QEvent* event) override;
};

// Logs an unhandled failure (the boundary's own record of it).
void reportUnhandled(const char* where, std::exception_ptr e);

} // namespace varnoke
