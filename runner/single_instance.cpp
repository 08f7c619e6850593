#include "single_instance.h"

#ifdef Q_OS_WIN
#include "win32_services.h"
#endif
#include "window_place.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

namespace varnoke::runner {

namespace {

constexpr int kAnswerMs = 3000;
constexpr QByteArrayView kRaise = "raise\n";

QString userName() {
    QString user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty()) user = qEnvironmentVariable("USER");
    return user;
}

// Per user, as the lock and the socket must not reach another user's copies.
QString runtimeFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir;
}

} // namespace

QString instanceNameHere() {
#ifdef Q_OS_WIN
    return QString::fromStdWString(singleInstanceName(win32::programIdentity()));
#else
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QString canonical = program.canonicalFilePath();
    return QString::fromStdWString(singleInstanceName((canonical.isEmpty() ? program.absoluteFilePath() : canonical).toStdWString()));
#endif
}

SingleInstance::SingleInstance(QString instanceName, QObject* parent) : QObject(parent), name_(std::move(instanceName)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& instanceName) {
    const QByteArray hash =
        QCryptographicHash::hash((instanceName + u'\n' + userName()).toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    const QString name = QStringLiteral("varnoke-") + QString::fromLatin1(hash);
#ifdef Q_OS_WIN
    return name;
#else
    return runtimeFolder() + u'/' + name;
#endif
}

bool SingleInstance::claim() {
    if (!takeClaim()) {
        askForward();
        return false;
    }
    listen();
    return true;
}

bool SingleInstance::takeClaim() {
#ifdef Q_OS_WIN
    return !win32::claimSingleInstance();
#else
    lock_ = std::make_unique<QLockFile>(serverName(name_) + QStringLiteral(".lock"));
    // A live copy's lock is never old enough to take; a dead one's is taken over at once.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) return true;
    // A lock that cannot be made at all (no folder, no rights) must not keep the shop closed.
    return lock_->error() != QLockFile::LockFailedError;
#endif
}

void SingleInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName(name_);
    // We hold the claim, so a socket left by a dead copy is ours to remove.
    QLocalServer::removeServer(name);
    if (!server_->listen(name)) return;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine())
                    if (socket->readLine() == kRaise.toByteArray()) emit raiseRequested();
            });
            socket->write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
        }
    });
}

void SingleInstance::askForward() {
    const QString name = serverName(name_);
    const QDeadlineTimer deadline(kAnswerMs);
    QLocalSocket socket;
    // The first copy may hold the claim a moment before it listens.
    for (;;) {
        socket.connectToServer(name);
        if (socket.waitForConnected(int(deadline.remainingTime()))) break;
        if (deadline.hasExpired()) return;
        QThread::msleep(100);
    }
    while (!socket.canReadLine() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
    }
    if (!socket.canReadLine()) return;
    [[maybe_unused]] const qint64 pid = socket.readLine().trimmed().toLongLong();
#ifdef Q_OS_WIN
    if (pid > 0) win32::allowForeground(static_cast<unsigned long>(pid));
#endif
    socket.write(kRaise.toByteArray());
    socket.waitForBytesWritten(int(deadline.remainingTime()));
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
}

void bringToFront(QWidget* window) {
    if (!window) return;
    if (window->isMinimized()) window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace varnoke::runner
