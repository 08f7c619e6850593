#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;
class QWidget;

namespace varnoke::runner {

// The single-instance name of the running program file: on Windows from its final path,
// upper-cased; elsewhere from its canonical path.
QString instanceNameHere();

// One running copy per program file. The first copy holds the claim (the named mutex on
// Windows, a lock file elsewhere; a dead copy's lock is taken over) and listens on a local
// socket named after the instance; a later copy asks it to come to the front and then ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString instanceName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this is the first copy. Otherwise the running copy has been asked forward (as
    // far as it answered within a few seconds) and this one should end with code 0.
    bool claim();

    // The local socket's name: a hash of the instance (and the user), short enough for any system.
    static QString serverName(const QString& instanceName);

signals:
    // A later copy asked this one to come to the front.
    void raiseRequested();

private:
    bool takeClaim();
    void listen();
    void askForward();

    QString name_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

// Restores the window when minimised, raises it and gives it the focus.
void bringToFront(QWidget* window);

} // namespace varnoke::runner
