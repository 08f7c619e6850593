/*
 * Checks how an update gets installed: which kind of package suits the running program, what the
 * downloaded file is called, and what is launched for it. No installer runs, because a recording
 * launcher is put in through UpdateInstallSeam and the tests read the program and arguments it was
 * handed. The portable way writes a PowerShell script beside the zip and launches that, while the
 * setup way launches the downloaded file itself. The script's text is pinned in full, and its
 * three parameters are the ones the launch test expects on the command line.
 */
#include "data/update/update_installer.h"
#include "support/recording_launcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace varnoke;
using test::RecordingLauncher;

namespace {

// The seam is set through static calls and outlasts a test, so TearDown has to clear both
// settings. The launcher in particular is handed over as a pointer to a member, which would dangle
// once the fixture is gone.
class UpdateInstallerTest : public ::testing::Test {
protected:
    void SetUp() override { UpdateInstallSeam::setLauncher(&launcher); }
    void TearDown() override {
        UpdateInstallSeam::setLauncher(nullptr);
        UpdateInstallSeam::setTargetHere(std::nullopt);
    }
    RecordingLauncher launcher;
    QTemporaryDir dir;
};

TEST_F(UpdateInstallerTest, TheFormFollowsTheShopDataFolderBesideTheProgram) {
    // The program file is never created; the answer depends on what lies in the folder around this
    // path.
    const QString program = dir.filePath("Varnoke.exe");
    EXPECT_EQ(updateTargetFor(program), UpdateTarget::windowsSetup);
    QFile file(dir.filePath("Shop Data"));  // a file of that name is not the folder
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(updateTargetFor(program), UpdateTarget::windowsSetup);
    // The file has to go first, since mkdir fails while something else holds the name.
    ASSERT_TRUE(QFile::remove(dir.filePath("Shop Data")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("Shop Data"));
    EXPECT_EQ(updateTargetFor(program), UpdateTarget::windowsPortable);

#ifndef Q_OS_WIN
    // Has to come before the seam is given a target below, or it would see that target and not the
    // platform's own answer.
    EXPECT_FALSE(updateTargetHere());  // nothing installs here
#endif
    UpdateInstallSeam::setTargetHere(UpdateTarget::windowsSetup);
    EXPECT_EQ(updateTargetHere(), UpdateTarget::windowsSetup);
    EXPECT_EQ(QFileInfo(updateDownloadFolder()).fileName(), "Varnoke update");
    // Both sides are made absolute, so this compares the parent of the download folder with the
    // temporary folder itself.
    EXPECT_EQ(QFileInfo(updateDownloadFolder()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
}

TEST_F(UpdateInstallerTest, FileNamesKeepOnlyPlainCharactersOfTheRelease) {
    UpdateManifest m;
    // Only the build and the release are set: the name needs no package entry in the manifest.
    m.build = 21;
    const struct {
        const char* release;
        UpdateTarget target;
        const char* name;
    } cases[] = {
        {"1.4.0", UpdateTarget::windowsPortable, "Varnoke-1.4.0-build21-Windows-Portable.zip"},
        {"1.4.0", UpdateTarget::windowsSetup, "Varnoke-1.4.0-build21-Windows-Setup.exe"},
        {"1.4.0_rc-2", UpdateTarget::windowsSetup, "Varnoke-1.4.0_rc-2-build21-Windows-Setup.exe"},
        {"../../evil\\x:y", UpdateTarget::windowsPortable, "Varnoke-.._.._evil_x_y-build21-Windows-Portable.zip"},
        {"1.4 beta/අ", UpdateTarget::windowsSetup, "Varnoke-1.4_beta__-build21-Windows-Setup.exe"},
    };
    // Each character outside the plain set becomes one underscore. In "1.4 beta/අ" the space, the
    // slash and the Sinhala letter give "1.4_beta__". The letter is three bytes in UTF-8 but one
    // QChar, so reading the release with fromUtf8 is what makes it a single underscore. Dots stay,
    // and without slashes "../.." is only the text ".._..".
    for (const auto& c : cases) {
        m.release = QString::fromUtf8(c.release);
        EXPECT_EQ(updateFileName(m, c.target), QString::fromLatin1(c.name)) << c.release;
    }
}

TEST_F(UpdateInstallerTest, ThePortableScriptIsStoredWhole) {
    const QByteArray& script = updateScriptText();
    // Copies nothing while the program still runs, sets the program folder aside and puts it
    // back when robocopy fails (codes of 8 and above); lets the aside copy go only once the new
    // version or the put-back is whole, and otherwise says where it is; always cleans up the
    // package and starts Varnoke.
    const char* expected = R"ps(param([string]$Zip, [string]$Target, [int]$WaitFor)
$ErrorActionPreference = 'Stop'
$tmp = Join-Path $env:TEMP ('varnoke-update-' + [guid]::NewGuid())
$aside = Join-Path $env:TEMP ('varnoke-before-update-' + [guid]::NewGuid())
$keepAside = $false
try {
  try { Wait-Process -Id $WaitFor -Timeout 60 -ErrorAction SilentlyContinue } catch {}
  if (Get-Process -Id $WaitFor -ErrorAction SilentlyContinue) { throw 'Varnoke is still running; nothing was copied.' }
  Start-Sleep -Seconds 1
  Expand-Archive -LiteralPath $Zip -DestinationPath $tmp -Force
  $src = Join-Path $tmp 'Varnoke'
  if (-not (Test-Path -LiteralPath $src)) { $src = $tmp }
  robocopy $Target $aside /E /XD 'Shop Data' /R:3 /W:1 /NFL /NDL /NJH /NJS /NP | Out-Null
  if ($LASTEXITCODE -ge 8) { throw 'The program folder could not be set aside; nothing was copied.' }
  $keepAside = $true
  robocopy $src $Target /E /XD 'Shop Data' /R:3 /W:1 /NFL /NDL /NJH /NJS /NP | Out-Null
  if ($LASTEXITCODE -ge 8) {
    robocopy $aside $Target /MIR /XD 'Shop Data' /R:3 /W:1 /NFL /NDL /NJH /NJS /NP | Out-Null
    if ($LASTEXITCODE -ge 8) { throw 'The new version could not be copied, and the old one could not be put back.' }
    $keepAside = $false
    throw 'The new version could not be copied; the old one was put back.'
  }
  $keepAside = $false
} finally {
  Remove-Item -LiteralPath $tmp -Recurse -Force -ErrorAction SilentlyContinue
  if ($keepAside) {
    $note = 'The update of Varnoke did not finish. The earlier program is kept whole in ' + $aside + ' : copy everything in it into ' + $Target + ' to get it back.'
    try { Set-Content -LiteralPath (Join-Path $Target 'Varnoke update did not finish.txt') -Value $note } catch {}
    try { (New-Object -ComObject WScript.Shell).Popup($note, 0, 'Varnoke', 48) | Out-Null } catch {}
  } else {
    Remove-Item -LiteralPath $aside -Recurse -Force -ErrorAction SilentlyContinue
  }
  Start-Process -FilePath (Join-Path $Target 'Varnoke.exe')
}
)ps";
    // The comparison is byte for byte, including the one line break after the last brace, so a
    // change to the stored script has to be made in the text above as well.
    EXPECT_EQ(script, QByteArray(expected));
    // Two texts that both held carriage returns would still be equal, so these are ruled out
    // separately.
    EXPECT_FALSE(script.contains('\r'));
}

TEST_F(UpdateInstallerTest, PortableStartsPowerShellWithTheScriptAndSetupStartsAlone) {
    const QString zip = dir.filePath("Varnoke-1.4.0-build21-Windows-Portable.zip");
    // An older script already lies where the new one goes. It must be replaced whole, and it is
    // closed here so that its bytes are on disk before startInstall writes.
    QFile old(dir.filePath("varnoke-update.ps1"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older script");
    old.close();

    startInstall(UpdateTarget::windowsPortable, zip);
    ASSERT_EQ(launcher.calls, 1);
    EXPECT_EQ(launcher.program, "powershell.exe");
    const QString script = QDir::toNativeSeparators(dir.filePath("varnoke-update.ps1"));
    // startInstall is given only the zip, so the folder to update comes from the running program,
    // which here is the test binary.
    const QString programFolder = QDir::toNativeSeparators(QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
    // PowerShell hands everything after the -File path to the script, so its own options come
    // first and -Zip, -Target and -WaitFor last. The process id is this program's: the script
    // waits for it to end before copying.
    EXPECT_EQ(launcher.arguments,
              QStringList({"-NoProfile", "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden", "-File", script, "-Zip",
                           QDir::toNativeSeparators(zip), "-Target", programFolder, "-WaitFor",
                           QString::number(QCoreApplication::applicationPid())}));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), updateScriptText());
    old.close();

    const QString setup = dir.filePath("Varnoke-1.4.0-build21-Windows-Setup.exe");
    startInstall(UpdateTarget::windowsSetup, setup);
    // The setup file is the program itself, and nothing of the portable call's argument list may
    // remain.
    EXPECT_EQ(launcher.program, QDir::toNativeSeparators(setup));
    EXPECT_TRUE(launcher.arguments.isEmpty());
}

// A launcher answering false must surface as an exception for both kinds of package, so the caller
// can't take the update for started.
TEST_F(UpdateInstallerTest, AnInstallerThatCannotStartIsAFailure) {
    launcher.answer = false;
    EXPECT_THROW(startInstall(UpdateTarget::windowsSetup, dir.filePath("setup.exe")), std::runtime_error);
    EXPECT_THROW(startInstall(UpdateTarget::windowsPortable, dir.filePath("p.zip")), std::runtime_error);
    // With the launcher willing again, the exception below can only come from writing the script.
    launcher.answer = true;
    // The script cannot be written into a folder that is not there.
    EXPECT_THROW(startInstall(UpdateTarget::windowsPortable, dir.filePath("missing/p.zip")), std::runtime_error);
    // The two refused starts reached the launcher; the third failed at the script, before any
    // launch.
    EXPECT_EQ(launcher.calls, 2);
}

} // namespace
