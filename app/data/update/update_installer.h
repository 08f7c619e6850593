#pragma once

#include "data/update/update_manifest.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace varnoke {

// Starts a program without waiting for it; tests put one in place that records the call.
class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    // False when the program could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
};

// The form of this copy of the program, by the rule: portable with a "Shop Data" folder beside
// the program file, installed without.
UpdateTarget updateTargetFor(const QString& programPath);
// The package this computer installs: on Windows the form of this copy; elsewhere none, as
// there is nothing to install there.
std::optional<UpdateTarget> updateTargetHere();
// The system's temporary folder and "Varnoke update" (not created here).
QString updateDownloadFolder();
// "Varnoke-<release>-build<build>-Windows-Portable.zip" or "...-Windows-Setup.exe"; characters
// of the release outside [A-Za-z0-9._-] become '_', so the name stays one plain file name.
QString updateFileName(const UpdateManifest& manifest, UpdateTarget target);
// The portable update script "varnoke-update.ps1".
const QByteArray& updateScriptText();
inline constexpr const char* kUpdateScriptName = "varnoke-update.ps1";

// Starts the installer of `file` for `target`: the portable script through PowerShell, or the
// setup program with no arguments. Throws when the script cannot be written or the process
// cannot start; returns once it has started.
void startInstall(UpdateTarget target, const QString& file);

// Test seams; real runs never set them.
namespace UpdateInstallSeam {
// The target updateTargetHere answers (none: the platform's own answer).
void setTargetHere(std::optional<UpdateTarget> target);
// The launcher startInstall uses (null: the real one). Not owned.
void setLauncher(InstallerLauncher* launcher);
// The folder updateDownloadFolder answers (none: the system's temporary folder's).
void setDownloadFolder(std::optional<QString> folder);
} // namespace UpdateInstallSeam

} // namespace varnoke
