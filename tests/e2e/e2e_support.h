#pragma once

// The built program run as a person runs it: a private X server with a window manager, a fresh
// portable folder, real X keys and pointer presses, and the shop file read after it has ended.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace varnoke::e2e {

// Every pointer position of the suite, at its one screen size: a layout change is mended here.
inline constexpr int kScreenWidth = 1280;
inline constexpr int kScreenHeight = 800;
struct Spot {
    int x;
    int y;
};
namespace at {
// The first screen.
inline constexpr Spot sinhalaChoice{640, 316};
inline constexpr Spot continueButton{640, 398};
inline constexpr Spot bringYourData{640, 455};
// The menu, once logged in.
inline constexpr Spot todayTab{90, 163};
inline constexpr Spot sellTab{83, 211};
inline constexpr Spot lockButton{995, 51};
// Sell.
inline constexpr Spot customItemButton{792, 262};
inline constexpr Spot completeSaleButton{1140, 760};
// The bill page that Complete sale opens.
inline constexpr Spot printButton{1228, 96};
inline constexpr Spot backToBilling{1192, 44};
// The red strip that asks for a backup folder.
inline constexpr Spot backupStrip{770, 103};
} // namespace at

// Xvfb and openbox on a display of their own, so cases run side by side.
class XSession {
public:
    // None, with the reason, where no X server can start here.
    static std::unique_ptr<XSession> start(QString* whyNot);
    ~XSession();
    QString display() const { return display_; }

    // xdotool with these arguments; false when it failed.
    bool xdotool(const QStringList& arguments) const;
    // Keys as a person types them, 120 ms apart, with Shift pressed around each capital.
    void type(const QString& text) const;
    // X key names (e.g. "Return", "alt+F4"), 120 ms apart.
    void keys(const QStringList& names) const;
    // A barcode scanner: the code's keys 5 ms apart and the suffix ("Return", "Tab", or empty).
    void scan(const QString& code, const QString& suffix = QStringLiteral("Return")) const;
    void click(Spot spot) const;
    // A screenshot of the whole screen into VARNOKE_E2E_SHOTS, when that is set (to look at a case).
    void shot(const QString& name) const;

private:
    XSession() = default;
    std::unique_ptr<QProcess> server_;
    std::unique_ptr<QProcess> windowManager_;
    QString display_;
};

// How a run ended.
struct RunEnd {
    bool ended = false;     // within the wait
    bool crashed = false;   // by a signal
    int code = -1;          // the exit status, or the signal's number
    QString describe() const;
};

// A copy of the built program beside a "Shop Data" folder of its own, outside the temporary
// folder; removed when the case passed.
class ShopFolder {
public:
    explicit ShopFolder(const QString& caseName);
    ~ShopFolder();
    QString root() const { return root_; }
    QString program() const;
    QString dataFolder() const;
    QString shopFile() const;
    void keep() { keep_ = true; }

private:
    QString root_;
    bool keep_ = false;
};

// The program running in its folder on an X session.
class RunningProgram {
public:
    RunningProgram(const ShopFolder& folder, const XSession& x, const QStringList& extraEnvironment = {});
    ~RunningProgram();
    // Whether its window showed (and took the focus) within the time.
    bool waitForWindow(int timeoutMs = 20000);
    // Alt+F4 to the window that has the focus, as a person closes one; does not wait.
    void pressAltF4();
    // Waits for the program to end.
    RunEnd waitForEnd(int timeoutMs = 40000);
    // Alt+F4, then the wait.
    RunEnd closeAsAPerson(int timeoutMs = 40000);
    bool running() const;
    QString output() const;

private:
    const XSession& x_;
    QProcess process_;
};

// One value read from a shop file (read-only); invalid when the file or the row is not there.
QVariant readValue(const QString& file, const QString& sql);
// Waits until `sql` reads `expected` from the file (the program writes it meanwhile).
bool waitForValue(const QString& file, const QString& sql, const QVariant& expected, int timeoutMs = 20000);

// Waits while the event loop of the test runs on.
void sleepMs(int ms);

} // namespace varnoke::e2e

namespace varnoke::e2e {

// A stand-in between the program and a print server: it passes everything on, except that once a
// connection has carried a document (more than a request's few hundred bytes), the server's
// replies on it are held until released, as a slow server holds them.
class HoldingRelay {
public:
    // To `server` ("host:port").
    explicit HoldingRelay(const QString& server);
    ~HoldingRelay();
    // "127.0.0.1:<port>", for CUPS_SERVER.
    QString address() const;
    void release();
    bool heldSomething() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The jobs the print server at `server` has not finished (pending, held or printing); -1 when it
// cannot be asked.
int unfinishedJobs(const QString& server);

} // namespace varnoke::e2e
