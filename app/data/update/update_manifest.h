#pragma once

#include "app_version.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <optional>
#include <stdexcept>

namespace varnoke {

// The forms an update comes in; the manifest's keys are these names.
enum class UpdateTarget { mac, windowsSetup, windowsPortable };
QString updateTargetName(UpdateTarget target);

struct UpdatePackage {
    QUrl url;
    QString sha256;  // 64 lower-case hex digits
    qint64 size = 0;
    bool operator==(const UpdatePackage&) const = default;
};

// A manifest that cannot be used; the message says what was wrong (not shown to people).
class UpdateFormatException : public std::runtime_error {
public:
    explicit UpdateFormatException(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The maker's description of the newest build: what people call it, its build number, its
// release notes per language and the package of each form.
struct UpdateManifest {
    QString release;
    qint64 build = 0;
    std::map<QString, QStringList> notes;
    std::map<UpdateTarget, UpdatePackage> files;

    // Reads the manifest's bytes; every package must be on `expectedHost` (the manifest's own
    // host) over https. Throws UpdateFormatException.
    static UpdateManifest parse(const QByteArray& bytes, const QString& expectedHost);

    // True when this build is greater than the build number of `runningVersion` ("1.3.0+20").
    bool isNewerThan(const QString& runningVersion = QString::fromLatin1(appVersion)) const;
    // The notes of that language, else the English ones, else none.
    QStringList notesFor(const QString& language) const;
    std::optional<UpdatePackage> package(UpdateTarget target) const;

    bool operator==(const UpdateManifest&) const = default;
};

} // namespace varnoke
