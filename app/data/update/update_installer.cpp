/*
 * Chooses the package form for this computer, names its download and starts the installation. A
 * setup package is simply launched; a portable one gets a PowerShell script written beside it,
 * which is started with the package, the program folder and this process's id. The script waits up
 * to 60 seconds for that process to end and copies nothing if it is still there, so the caller
 * must quit soon after startInstall returns. Three overrides, set through UpdateInstallSeam, are
 * consulted before the real target, folder and launcher.
 */
#include "data/update/update_installer.h"

#include "data/data_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <stdexcept>

namespace varnoke {

namespace {

// Waits for the program to end and copies nothing while it still runs; keeps the program
// folder aside, so a copy that fails half-way (robocopy's codes of 8 and above) is put back
// whole. The aside copy goes only once the new version or the put-back is known whole; otherwise
// it stays, and a note in the program folder and a message say where it is. Always cleans up
// the unpacked package and starts Varnoke again, whatever failed.
constexpr char kScript[] =
    "param([string]$Zip, [string]$Target, [int]$WaitFor)\n"
    "$ErrorActionPreference = 'Stop'\n"
    "$tmp = Join-Path $env:TEMP ('varnoke-update-' + [guid]::NewGuid())\n"
    "$aside = Join-Path $env:TEMP ('varnoke-before-update-' + [guid]::NewGuid())\n"
    "$keepAside = $false\n"
    "try {\n"
    "  try { Wait-Process -Id $WaitFor -Timeout 60 -ErrorAction SilentlyContinue } catch {}\n"
    "  if (Get-Process -Id $WaitFor -ErrorAction SilentlyContinue) { throw 'Varnoke is still running; nothing was copied.' }\n"
    "  Start-Sleep -Seconds 1\n"
    "  Expand-Archive -LiteralPath $Zip -DestinationPath $tmp -Force\n"
    "  $src = Join-Path $tmp 'Varnoke'\n"
    "  if (-not (Test-Path -LiteralPath $src)) { $src = $tmp }\n"
    "  robocopy $Target $aside /E /XD 'Shop Data' /R:3 /W:1 /NFL /NDL /NJH /NJS /NP | Out-Null\n"
    "  if ($LASTEXITCODE -ge 8) { throw 'The program folder could not be set aside; nothing was copied.' }\n"
    "  $keepAside = $true\n"
    "  robocopy $src $Target /E /XD 'Shop Data' /R:3 /W:1 /NFL /NDL /NJH /NJS /NP | Out-Null\n"
    "  if ($LASTEXITCODE -ge 8) {\n"
    "    robocopy $aside $Target /MIR /XD 'Shop Data' /R:3 /W:1 /NFL /NDL /NJH /NJS /NP | Out-Null\n"
    "    if ($LASTEXITCODE -ge 8) { throw 'The new version could not be copied, and the old one could not be put back.' }\n"
    "    $keepAside = $false\n"
    "    throw 'The new version could not be copied; the old one was put back.'\n"
    "  }\n"
    "  $keepAside = $false\n"
    "} finally {\n"
    "  Remove-Item -LiteralPath $tmp -Recurse -Force -ErrorAction SilentlyContinue\n"
    "  if ($keepAside) {\n"
    "    $note = 'The update of Varnoke did not finish. The earlier program is kept whole in ' + $aside + ' : copy everything in it into ' + $Target + ' to get it back.'\n"
    "    try { Set-Content -LiteralPath (Join-Path $Target 'Varnoke update did not finish.txt') -Value $note } catch {}\n"
    "    try { (New-Object -ComObject WScript.Shell).Popup($note, 0, 'Varnoke', 48) | Out-Null } catch {}\n"
    "  } else {\n"
    "    Remove-Item -LiteralPath $aside -Recurse -Force -ErrorAction SilentlyContinue\n"
    "  }\n"
    "  Start-Process -FilePath (Join-Path $Target 'Varnoke.exe')\n"
    "}\n";

// The started process must outlive this one, because the portable script does its work after the
// program has ended. True means that it started, not that the installation succeeded.
class ProcessLauncher final : public InstallerLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override {
        return QProcess::startDetached(program, arguments);
    }
};

// This accessor and the two after it serve for both reading and setting. Each value is made on
// first use, so it is ready even for code that runs before main.
std::optional<UpdateTarget>& targetOverride() {
    static std::optional<UpdateTarget> t;
    return t;
}
std::optional<QString>& folderOverride() {
    static std::optional<QString> f;
    return f;
}
InstallerLauncher*& launcherOverride() {
    static InstallerLauncher* l = nullptr;
    return l;
}
// The override is looked up at each call, so setting it back to null restores the real launcher.
// An override must live as long as it is set.
InstallerLauncher& launcher() {
    static ProcessLauncher real;
    return launcherOverride() ? *launcherOverride() : real;
}

void writeScript(const QString& path) {
    // QSaveFile writes to a temporary file and renames it on commit, so PowerShell never finds a
    // half-written script, and one from an earlier update is replaced whole. The folder must
    // already exist.
    QSaveFile file(path);
    const QByteArray& text = updateScriptText();
    // The conditions run in order and stop at the first failure; comparing the count catches a
    // short write before commit could put it in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("could not write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()).toStdString());
}

} // namespace

UpdateTarget updateTargetFor(const QString& programPath) {
    return portableDataFolder(programPath) ? UpdateTarget::windowsPortable : UpdateTarget::windowsSetup;
}

std::optional<UpdateTarget> updateTargetHere() {
    // Checked ahead of the platform, so a test can choose a Windows target on any system.
    if (targetOverride()) return targetOverride();
#ifdef Q_OS_WIN
    return updateTargetFor(runningProgramPath());
#else
    return std::nullopt;
#endif
}

QString updateDownloadFolder() {
    if (folderOverride()) return *folderOverride();
    return QDir(QDir::tempPath()).filePath(QStringLiteral("Varnoke update"));
}

QString updateFileName(const UpdateManifest& manifest, UpdateTarget target) {
    QString release = manifest.release;
    // Works on UTF-16 units and tests plain ASCII ranges, since QChar's own letter test would let
    // accented letters through. Release "1.3 beta/2" with build 20 gives
    // "Varnoke-1.3_beta_2-build20-Windows-Setup.exe"; a character outside the basic plane takes
    // two units and becomes "__".
    for (QChar& c : release) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
                           u == '_' || u == '-';
        if (!plain) c = u'_';
    }
    const QString kind = target == UpdateTarget::windowsPortable ? QStringLiteral("-Windows-Portable.zip")
                                                                 : QStringLiteral("-Windows-Setup.exe");
    return QStringLiteral("Varnoke-") + release + QStringLiteral("-build") + QString::number(manifest.build) + kind;
}

// Robocopy reports through its exit code, which 'Stop' does not turn into an error, so the script
// tests the code after each copy; values below 8 count as success. The update copies with /E and
// leaves older files that the new version lacks, while the put-back uses /MIR to remove files the
// new version brought. 'Shop Data' is excluded from all three copies. Keep the text ASCII: Windows
// PowerShell reads a file without a byte order mark in the system's code page.
const QByteArray& updateScriptText() {
    // One less than the array's size leaves out the terminating null.
    static const QByteArray text(kScript, int(sizeof(kScript) - 1));
    return text;
}

void startInstall(UpdateTarget target, const QString& file) {
    if (target == UpdateTarget::mac) throw std::invalid_argument("this program installs no mac package");
    // Absolute, so the path does not depend on the working directory of the process that receives
    // it.
    const QString native = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    if (target == UpdateTarget::windowsPortable) {
        const QString script = QFileInfo(file).absoluteDir().filePath(QLatin1String(kUpdateScriptName));
        writeScript(script);
        const QString programFolder = QFileInfo(runningProgramPath()).absolutePath();
        // -File comes last of PowerShell's own options, because everything after it goes to the
        // script; -Zip, -Target and -WaitFor must match the names in its param line. -NoProfile
        // keeps the user's profile scripts out, and the Bypass policy holds for this one process,
        // where the Windows default could refuse to run a script file.
        const QStringList arguments{
            QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
            QStringLiteral("-WindowStyle"), QStringLiteral("Hidden"), QStringLiteral("-File"),
            QDir::toNativeSeparators(script), QStringLiteral("-Zip"), native, QStringLiteral("-Target"),
            QDir::toNativeSeparators(programFolder), QStringLiteral("-WaitFor"),
            QString::number(QCoreApplication::applicationPid())};
        if (!launcher().startDetached(QStringLiteral("powershell.exe"), arguments))
            throw std::runtime_error("could not start powershell.exe");
        // Nothing has been copied yet: the script is waiting for this process to end.
        return;
    }
    if (!launcher().startDetached(native, {}))
        throw std::runtime_error(QStringLiteral("could not start %1").arg(native).toStdString());
}

namespace UpdateInstallSeam {
// Overrides last until they are set again, so a test that sets one should pass none or null when
// it ends.
void setTargetHere(std::optional<UpdateTarget> target) { targetOverride() = target; }
void setLauncher(InstallerLauncher* l) { launcherOverride() = l; }
void setDownloadFolder(std::optional<QString> folder) { folderOverride() = std::move(folder); }
} // namespace UpdateInstallSeam

} // namespace varnoke
