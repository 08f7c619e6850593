/*
 * Runs the built program on a private X display and drives it with keys and clicks, as a person
 * would. A session starts the display server and window manager, a folder supplies the program
 * with a fresh place for its files, and a running program joins the two, so both must outlive it.
 * Results are read from the database file or the exit status. A relay can hold back a print
 * server's replies, and since its sockets live in this process, waiting has to keep the event loop
 * turning.
 */
#include "e2e/e2e_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

#include <sqlite3.h>

#include <csignal>
#include <cstring>

namespace varnoke::e2e {

namespace {

QProcessEnvironment xEnvironment(const QString& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited platform choice, such as offscreen, would keep a Qt program from opening its
    // windows on this display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), display);
    return env;
}

// Blocks for up to 20 seconds. True needs a normal end with status 0. The output is handed over
// even when the status is not 0, but not after a timeout or a tool that could not start.
bool runTool(const QString& display, const QString& tool, const QStringList& arguments, QString* out = nullptr) {
    QProcess p;
    p.setProcessEnvironment(xEnvironment(display));
    p.start(tool, arguments);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (out) *out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// One X key name a character, as a keyboard sends it: a capital is Shift and the letter.
QStringList keyNames(const QString& text) {
    QStringList names;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Characters without a name of their own go by code point in four hex digits: é is U00e9.
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) names << QString(c);
        else if (u >= 'A' && u <= 'Z') names << QStringLiteral("shift+") + c;
        else if (u == ' ') names << QStringLiteral("space");
        else if (u == '-') names << QStringLiteral("minus");
        else if (u == '.') names << QStringLiteral("period");
        else if (u == '/') names << QStringLiteral("slash");
        else if (u == '&') names << QStringLiteral("shift+ampersand");
        else names << QStringLiteral("U%1").arg(u, 4, 16, QLatin1Char('0'));
    }
    return names;
}

QString runsFolder() {
#ifdef VARNOKE_E2E_RUNS
    return QStringLiteral(VARNOKE_E2E_RUNS);
#else
    return QDir::currentPath() + QStringLiteral("/e2e-runs");
#endif
}

} // namespace

// Waits at least the given time while handling events; a plain sleep would stop the relay's
// sockets for that long. The short pause in each round keeps the loop from using a whole
// processor.
void sleepMs(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// whyNot is written without a null check, so callers must pass a string. The order is fixed: tools
// first, then the server, then the window manager, which needs the server's display number.
std::unique_ptr<XSession> XSession::start(QString* whyNot) {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            *whyNot = QStringLiteral("%1 is not installed (scripts/deps.sh installs it)").arg(QString::fromLatin1(tool));
            return nullptr;
        }
    }
    // From here on a failing return destroys the session, and its destructor ends whatever was
    // already started.
    std::unique_ptr<XSession> x(new XSession);
    x->server_ = std::make_unique<QProcess>();
    // The server picks a free display and says which: cases run side by side.
    x->server_->start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                       QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight)});
    QElapsedTimer t;
    t.start();
    QByteArray said;
    // The number may arrive in pieces, and "1" could be the start of "12", so only the line break
    // shows that it is complete. The loop also ends early if the server dies.
    while (!said.contains('\n') && t.elapsed() < 15000 && x->server_->state() != QProcess::NotRunning) {
        x->server_->waitForReadyRead(100);
        said += x->server_->readAllStandardOutput();
    }
    if (!said.contains('\n')) {
        *whyNot = QStringLiteral("Xvfb did not start: %1").arg(QString::fromLocal8Bit(x->server_->readAllStandardError()).trimmed());
        return nullptr;
    }
    // "12" and its line break become ":12", the form DISPLAY expects.
    x->display_ = u':' + QString::fromLatin1(said.trimmed());
    x->windowManager_ = std::make_unique<QProcess>();
    x->windowManager_->setProcessEnvironment(xEnvironment(x->display_));
    x->windowManager_->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    // The window manager is there once it names itself on the root window.
    t.restart();
    QString props;
    while (t.elapsed() < 15000) {
        // xprop can end normally while the property is still missing, so its text is checked as
        // well as its status.
        if (runTool(x->display_, QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                    &props) &&
            props.contains(QStringLiteral("window id")))
            return x;
        sleepMs(100);
    }
    *whyNot = QStringLiteral("openbox did not start on %1").arg(x->display_);
    return nullptr;
}

XSession::~XSession() {
    // The window manager goes first, as it is a client of the server. Either pointer is null when
    // the start failed before reaching it.
    for (QProcess* p : {windowManager_.get(), server_.get()}) {
        if (!p || p->state() == QProcess::NotRunning) continue;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished();
        }
    }
}

bool XSession::xdotool(const QStringList& arguments) const { return runTool(display_, QStringLiteral("xdotool"), arguments); }

void XSession::type(const QString& text) const { keys(keyNames(text)); }

void XSession::keys(const QStringList& names) const {
    // All keys go in one call, 120 ms apart, at the pace of a person typing; scan() sends 5 ms
    // apart, so a program can tell the two by speed.
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120")} + names);
}

void XSession::scan(const QString& code, const QString& suffix) const {
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("5")};
    arguments << keyNames(code);
    // The suffix is already an X key name and is added as it is; keyNames would split it into
    // letters.
    if (!suffix.isEmpty()) arguments << suffix;
    xdotool(arguments);
}

void XSession::click(Spot spot) const {
    // Moving and pressing are one call, in screen coordinates, so the window has to stand where
    // the spot was measured.
    xdotool({QStringLiteral("mousemove"), QString::number(spot.x), QString::number(spot.y), QStringLiteral("click"),
             QStringLiteral("1")});
}

void XSession::shot(const QString& name) const {
    const QString folder = qEnvironmentVariable("VARNOKE_E2E_SHOTS");
    // Pictures are taken only when the variable names a folder. A picture that fails is ignored
    // and does not affect the test.
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    runTool(display_, QStringLiteral("import"),
            {QStringLiteral("-window"), QStringLiteral("root"), folder + u'/' + name + QStringLiteral(".png")});
}

QString RunEnd::describe() const {
    // Asked first, because the code means nothing before the end. After a crash the code is read
    // as a signal number, otherwise as an exit status.
    if (!ended) return QStringLiteral("still running");
    if (crashed) return QStringLiteral("ended by signal %1 (%2)").arg(code).arg(QString::fromLocal8Bit(strsignal(code)));
    return QStringLiteral("exit status %1").arg(code);
}

ShopFolder::ShopFolder(const QString& caseName) {
    // The random part, written in base 36, keeps cases that run side by side out of each other's
    // folders.
    root_ = runsFolder() + u'/' + caseName + u'-' + QString::number(QRandomGenerator::global()->generate(), 36);
    QDir().mkpath(dataFolder());
    QDir().mkpath(root_ + QStringLiteral("/home"));
    QDir().mkpath(root_ + QStringLiteral("/tmp"));
    QDir().mkpath(root_ + QStringLiteral("/runtime"));
    // A runtime folder is expected to be open to its owner alone.
    QFile::setPermissions(root_ + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#ifdef VARNOKE_PROGRAM_FILE
    // The program runs from a copy next to its data folder, so runs share neither. Without the
    // build setting nothing is copied, and a start then finds no program.
    QFile::copy(QStringLiteral(VARNOKE_PROGRAM_FILE), program());
#endif
}

ShopFolder::~ShopFolder() {
    // The folder is removed with all its contents unless it was marked to be kept.
    if (!keep_) QDir(root_).removeRecursively();
}

QString ShopFolder::program() const { return root_ + QStringLiteral("/Varnoke"); }
QString ShopFolder::dataFolder() const { return root_ + QStringLiteral("/Shop Data"); }
QString ShopFolder::shopFile() const { return dataFolder() + QStringLiteral("/varnoke.sqlite"); }

// The session is held by reference, since it owns its processes and cannot be copied; it must
// outlive this object.
RunningProgram::RunningProgram(const ShopFolder& folder, const XSession& x, const QStringList& extraEnvironment) : x_(x) {
    QProcessEnvironment env = xEnvironment(x.display());
    // Its own home and temporary folder: nothing of the machine's account reaches the run, and the
    // program's folder is outside the temporary folder wherever the build is.
    env.insert(QStringLiteral("HOME"), folder.root() + QStringLiteral("/home"));
    env.insert(QStringLiteral("TMPDIR"), folder.root() + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.root() + QStringLiteral("/runtime"));
    // Scaling would move the buttons away from the fixed spots that the tests click.
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    // Under the sanitizers: the X keyboard library reads its keymap names with strndup() over
    // strings that end at their size, not at a NUL, which the strict string check reports.
    QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    if (!asan.isEmpty()) env.insert(QStringLiteral("ASAN_OPTIONS"), asan.replace(QStringLiteral("strict_string_checks=1"), QStringLiteral("strict_string_checks=0")));
    for (const QString& pair : extraEnvironment) {
        // Split at the first equals sign, so a value may contain more of them, but each entry
        // needs one. These come last and therefore override the settings above.
        const qsizetype eq = pair.indexOf(u'=');
        env.insert(pair.left(eq), pair.mid(eq + 1));
    }
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(folder.root());
    // Error messages join the normal output, so output() shows both in the order they came.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(folder.program(), {});
    // The result is not looked at here: a program that did not start is not running, and
    // waitForWindow then returns false at once.
    process_.waitForStarted(10000);
}

RunningProgram::~RunningProgram() {
    if (process_.state() != QProcess::NotRunning) {
        // Ends the program without asking it. A test that cares about an orderly end has to call
        // closeAsAPerson before this object goes.
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool RunningProgram::waitForWindow(int timeoutMs) {
    QElapsedTimer t;
    t.start();
    const QString pid = QString::number(process_.processId());
    // Windows are looked up by process number, so no title is needed. A program that ends early
    // stops the wait before the time is up.
    while (t.elapsed() < timeoutMs && running()) {
        QProcess search;
        search.setProcessEnvironment(xEnvironment(x_.display()));
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid});
        search.waitForFinished(5000);
        // One window number a line; the first is taken, and empty output gives an empty text
        // rather than an error.
        const QString window = QString::fromLatin1(search.readAllStandardOutput()).split(u'\n').value(0).trimmed();
        if (!window.isEmpty()) {
            // --sync waits until the window is active, so that keys sent afterwards reach it.
            x_.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
            // The first screen is built after the window shows.
            sleepMs(1500);
            return true;
        }
        sleepMs(100);
    }
    return false;
}

// The keys go to whichever window is active, so waitForWindow has to succeed first.
void RunningProgram::pressAltF4() { x_.xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")}); }

RunEnd RunningProgram::waitForEnd(int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (process_.state() != QProcess::NotRunning && t.elapsed() < timeoutMs) {
        process_.waitForFinished(50);
        // Lets the relay in this process pass data on; a program waiting for its printer might
        // otherwise never end.
        QCoreApplication::processEvents();
    }
    RunEnd end;
    // After a timeout the untouched value is returned, which describe() reports as still running.
    // The process is left alone.
    if (process_.state() != QProcess::NotRunning) return end;
    end.ended = true;
    end.crashed = process_.exitStatus() == QProcess::CrashExit;
    end.code = process_.exitCode();
    return end;
}

RunEnd RunningProgram::closeAsAPerson(int timeoutMs) {
    pressAltF4();
    return waitForEnd(timeoutMs);
}

bool RunningProgram::running() const { return process_.state() != QProcess::NotRunning; }

// Reading empties the buffer: each call gives only what arrived since the last one. The cast is
// needed because reading changes the process object.
QString RunningProgram::output() const { return QString::fromLocal8Bit(const_cast<QProcess&>(process_).readAll()); }

// Gives the first column of the first row. A missing file, a failed query, no row and SQL NULL all
// give the same empty value, so a caller cannot tell them apart.
QVariant readValue(const QString& file, const QString& sql) {
    if (!QFile::exists(file)) return {};
    sqlite3* db = nullptr;
    QVariant value;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The program may be writing at this moment; the read waits up to 2 seconds for its lock.
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            switch (sqlite3_column_type(st, 0)) {
            case SQLITE_INTEGER: value = static_cast<qlonglong>(sqlite3_column_int64(st, 0)); break;
            case SQLITE_TEXT:
                // Copied at once, because SQLite's text is gone after the statement is finalized.
                value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                break;
            case SQLITE_FLOAT: value = sqlite3_column_double(st, 0); break;
            default: break;
            }
        }
        sqlite3_finalize(st);
    }
    // Runs after a failed open too, since SQLite usually hands out a handle even then.
    sqlite3_close(db);
    return value;
}

// Each round opens the file anew and so sees what the program has committed by then. A file that
// does not exist yet is simply tried again.
bool waitForValue(const QString& file, const QString& sql, const QVariant& expected, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (readValue(file, sql) == expected) return true;
        sleepMs(200);
    }
    return false;
}

} // namespace varnoke::e2e

#include <QTcpServer>
#include <QTcpSocket>

#ifdef VARNOKE_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace varnoke::e2e {

namespace {
// How much a client may send on one connection before replies to it are held back. Exactly 2048
// bytes still pass, 2049 do not.
constexpr qint64 kRequestBytes = 2048;
}

struct HoldingRelay::Impl {
    QTcpServer listener;
    QString host;
    quint16 port = 0;
    bool released = false;
    bool held = false;
    struct Pipe {
        QTcpSocket* client;
        QTcpSocket* server;
        // Counts all bytes from client to server over the life of the connection, so it only
        // grows, and a connection once over the limit stays held until release().
        qint64 sent = 0;
        QByteArray kept;
    };
    // The socket handlers keep plain pointers to these entries. Shared pointers leave each entry
    // at its address when the vector grows.
    std::vector<std::shared_ptr<Pipe>> pipes;

    void flush(Pipe& p) {
        if (!p.kept.isEmpty() && (released || p.sent <= kRequestBytes)) {
            p.client->write(p.kept);
            p.kept.clear();
        }
    }
};

HoldingRelay::HoldingRelay(const QString& server) : impl_(std::make_unique<Impl>()) {
    impl_->host = server.section(u':', 0, 0);
    impl_->port = static_cast<quint16>(server.section(u':', 1, 1).toUInt());
    // Port 0 lets the system pick a free one, which address() then reports.
    impl_->listener.listen(QHostAddress::LocalHost, 0);
    Impl* d = impl_.get();
    QObject::connect(&d->listener, &QTcpServer::newConnection, &d->listener, [d] {
        while (QTcpSocket* client = d->listener.nextPendingConnection()) {
            auto pipe = std::make_shared<Impl::Pipe>();
            pipe->client = client;
            // As a child of the client socket it is deleted together with it.
            pipe->server = new QTcpSocket(client);
            d->pipes.push_back(pipe);
            Impl::Pipe* p = pipe.get();
            QObject::connect(client, &QTcpSocket::readyRead, client, [p] {
                const QByteArray bytes = p->client->readAll();
                p->sent += bytes.size();
                p->server->write(bytes);
            });
            QObject::connect(p->server, &QTcpSocket::readyRead, client, [d, p] {
                p->kept += p->server->readAll();
                // Noted before flush() decides, and by the same limit, so held is set exactly when
                // a reply has to wait. Bytes towards the server are never delayed.
                if (p->sent > kRequestBytes && !d->released) d->held = true;
                d->flush(*p);
            });
            // A close on either side is passed to the other, as it would be without the relay in
            // between.
            QObject::connect(p->server, &QTcpSocket::disconnected, client, [p] { p->client->disconnectFromHost(); });
            QObject::connect(client, &QTcpSocket::disconnected, client, [p] { p->server->disconnectFromHost(); });
            // Connecting comes after the handlers are in place; what the client sends meanwhile
            // waits in the socket's buffer.
            p->server->connectToHost(d->host, d->port);
        }
    });
}

HoldingRelay::~HoldingRelay() {
    for (auto& p : impl_->pipes) p->client->deleteLater();
}

QString HoldingRelay::address() const { return QStringLiteral("127.0.0.1:%1").arg(impl_->listener.serverPort()); }

void HoldingRelay::release() {
    // Set first, because flush() looks at it. It stays set, so later replies pass at once.
    impl_->released = true;
    for (auto& p : impl_->pipes) impl_->flush(*p);
}

// Stays true after release(), so a test can still ask afterwards.
bool HoldingRelay::heldSomething() const { return impl_->held; }

int unfinishedJobs(const QString& server) {
#ifndef VARNOKE_HAVE_CUPS
    Q_UNUSED(server);
    // -1 means the count is unknown, here or when no connection is made, and must not be read as 0
    // jobs.
    return -1;
#else
    const QByteArray host = server.section(u':', 0, 0).toLatin1();
    http_t* http = httpConnect2(host.constData(), server.section(u':', 1, 1).toInt(), nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
    if (!http) return -1;
    cups_job_t* jobs = nullptr;
    // Without a queue name, and with 0 for own jobs only, this counts active jobs of every user on
    // all queues. The list itself is not needed and is freed at once.
    const int count = cupsGetJobs2(http, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(count, jobs);
    httpClose(http);
    return count;
#endif
}

} // namespace varnoke::e2e
