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
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace varnoke::runner {

namespace {

constexpr int kAnswerMs = 3000;
// A talk with a later copy: its one line, the time it may take and how many may be open at once.
constexpr qint64 kLineMost = 16;
constexpr int kTalkMs = 5000;
constexpr qsizetype kMostTalks = 8;
constexpr QByteArrayView kRaise = "raise\n";
// Said after the process id by a copy that is finishing.
constexpr QByteArrayView kFinishing = " finishing";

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
        if (askForward() != Answer::finishing || !waitForTheEnd()) return false;
    }
    listen();
    return true;
}

bool SingleInstance::waitForTheEnd() {
    const QDeadlineTimer deadline(kWaitForEndMs);
    QElapsedTimer waited;
    waited.start();
    std::unique_ptr<QWidget> notice;
    while (!deadline.hasExpired()) {
        if (takeClaim()) return true;
        if (!notice && waited.elapsed() >= kNoticeAfterMs && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            notice = std::make_unique<QWidget>(nullptr, Qt::Dialog | Qt::WindowTitleHint);
            notice->setObjectName(QStringLiteral("finishingNotice"));
            notice->setWindowTitle(QStringLiteral("Varnoke"));
            auto* row = new QVBoxLayout(notice.get());
            row->setContentsMargins(32, 24, 32, 24);
            auto* text = new QLabel(QString::fromUtf8(kFinishingNotice), notice.get());
            text->setObjectName(QStringLiteral("finishingNoticeText"));
            row->addWidget(text);
            notice->show();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(100);
    }
    return false;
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
            // Anyone of this account may connect: a few short talks at a time, each one line
            // long, so no caller can make the copy hold more than a few bytes or handles.
            if (server_->findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly).size() > kMostTalks) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            socket->setReadBufferSize(kLineMost);
            QTimer::singleShot(kTalkMs, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
            // A finishing copy does not come back: its window would show whoever was logged in.
            const bool finishing = finishing_ && finishing_();
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, finishing] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() >= kLineMost) {
                        socket->abort();
                        socket->deleteLater();
                    }
                    return;
                }
                if (socket->readLine(kLineMost + 1) == kRaise.toByteArray() && !finishing && !(finishing_ && finishing_()))
                    emit raiseRequested();
                socket->disconnectFromServer();
            });
            socket->write(QByteArray::number(QCoreApplication::applicationPid()) +
                          (finishing ? kFinishing.toByteArray() : QByteArray()) + '\n');
        }
    });
}

SingleInstance::Answer SingleInstance::askForward() {
    const QString name = serverName(name_);
    const QDeadlineTimer deadline(kAnswerMs);
    QLocalSocket socket;
    // The first copy may hold the claim a moment before it listens.
    for (;;) {
        socket.connectToServer(name);
        if (socket.waitForConnected(int(deadline.remainingTime()))) break;
        if (deadline.hasExpired()) return Answer::none;
        QThread::msleep(100);
    }
    while (!socket.canReadLine() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
    }
    if (!socket.canReadLine()) return Answer::none;
    const QByteArray answer = socket.readLine().trimmed();
    if (answer.endsWith(kFinishing.trimmed())) {
        socket.disconnectFromServer();
        return Answer::finishing;
    }
    [[maybe_unused]] const qint64 pid = answer.toLongLong();
#ifdef Q_OS_WIN
    if (pid > 0) win32::allowForeground(static_cast<unsigned long>(pid));
#endif
    socket.write(kRaise.toByteArray());
    socket.waitForBytesWritten(int(deadline.remainingTime()));
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
    return Answer::raised;
}

void bringToFront(QWidget* window) {
    if (!window) return;
    if (window->isMinimized()) window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace varnoke::runner
