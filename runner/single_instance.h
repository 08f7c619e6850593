#pragma once

#include <QObject>
#include <QString>

#include <functional>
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
// A first copy that is finishing (closed, its last backup still running) does not come back:
// the later copy waits for it to end, saying so after a moment, and then runs as the first.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString instanceName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this is the first copy, also once a finishing first copy has ended. Otherwise
    // the running copy has been asked forward (as far as it answered within a few seconds) and
    // this one should end with code 0.
    bool claim();

    // Tells whether this copy is finishing; while it is, it is never raised and later copies wait.
    void setFinishing(std::function<bool()> finishing) { finishing_ = std::move(finishing); }

    // How long a later copy waits at most for a finishing one to end, and when it says so.
    static constexpr int kWaitForEndMs = 150 * 1000;
    static constexpr int kNoticeAfterMs = 800;

    // The local socket's name: a hash of the instance (and the user), short enough for any system.
    static QString serverName(const QString& instanceName);

signals:
    // A later copy asked this one to come to the front.
    void raiseRequested();

private:
    enum class Answer { none, raised, finishing };
    bool takeClaim();
    void listen();
    Answer askForward();
    bool waitForTheEnd();

    QString name_;
    std::function<bool()> finishing_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

// The words a later copy shows while it waits for a finishing one.
inline constexpr const char* kFinishingNotice = "Varnoke is finishing its backup\u2026";

// Restores the window when minimised, raises it and gives it the focus.
void bringToFront(QWidget* window);

} // namespace varnoke::runner
