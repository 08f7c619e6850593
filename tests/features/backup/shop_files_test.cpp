/*
 * Checks that the shop's data folder and an exported copy are open to their owner alone, first
 * when made and again after a restart. The test makes a backup and a full copy through the screen,
 * then openToOthers lists the paths whose mode is off, so an empty list is a pass. openUp then
 * widens the data folder on purpose, and the restart has to narrow it again.
 */
#include "data/backup/backup_lock.h"
#include "features/owner_shell_fixture.h"
#include "widgets/restart_scope.h"
#include "widgets/snack_bar.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// The umask most accounts have, whatever the test runner set; put back afterwards.
struct OpenUmask {
    // With 022 a plain create gives files 0644 and folders 0755, so the 0600 and 0700 wanted later
    // must come from the program itself.
    mode_t before = ::umask(022);
    ~OpenUmask() { ::umask(before); }
};

// Each folder under `root` (itself too) that is not 0700 and each file that is not 0600.
QStringList openToOthers(const QString& root) {
    QStringList open;
    auto check = [&](const QString& path) {
        struct stat st {};
        // lstat looks at a link itself, not its target, and a path that is gone by now is passed
        // over.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return;
        const mode_t want = S_ISDIR(st.st_mode) ? 0700 : 0600;
        // The mask keeps the setuid, setgid and sticky bits too, so a folder at 01700 is also
        // reported.
        if ((st.st_mode & 07777) != want) open << QStringLiteral("%1 %2").arg(path).arg(st.st_mode & 07777, 0, 8);
    };
    check(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) check(it.next());
    return open;
}

// Every file 0644 and folder 0755, as an earlier version left them.
void openUp(const QString& root) {
    ::chmod(QFile::encodeName(root).constData(), 0755);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ::chmod(QFile::encodeName(path).constData(), it.fileInfo().isDir() ? 0755 : 0644);
    }
}

// Bases are built left to right, so the umask is set before OwnerShell exists and put back after
// it is destroyed.
struct ShopFiles : ::testing::Test, OpenUmask, OwnerShell {
    void SetUp() override { openShell(); }
    void press(const QString& name) {
        QAbstractButton* b = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (b = shown<QAbstractButton>(name)) && b->isEnabled(); }, 15000)) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

TEST_F(ShopFiles, AreTheOwnersAloneWhenMadeAndAgainAtTheNextStart) {
    const QString data = app.dir.path();
    openSettings();
    ASSERT_TRUE(waitUntil([&] { return BackupLock::hasOwner(data, owner); }));
    auto* section = shown(QStringLiteral("backupSection"));
    showSnackBar(section, QString());
    press(QStringLiteral("backUpNow"));
    ASSERT_TRUE(waitUntil([&] { return snackBarText(section) == QStringLiteral("Backed up."); }, 15000)) << snackBarText(section).toStdString();
    pickers->answers.push_back(stick.path());
    auto* button = shown(QStringLiteral("fullDataExportButton"));
    showSnackBar(button, QString());
    press(QStringLiteral("saveFullCopy"));
    ASSERT_TRUE(waitUntil([&] { return snackBarText(button).startsWith(QStringLiteral("Saved to ")); }, 15000));
    const QStringList made = QDir(stick.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    const QString exported = QDir(stick.path()).filePath(made[0]);

    // A folder with nothing in it could pass the mode checks, so there must first be something to
    // look at.
    ASSERT_TRUE(QFile::exists(BackupLock::keyFilePath(data)));
    ASSERT_FALSE(QDir(QDir(data).filePath(QStringLiteral("Backups"))).isEmpty());
    ASSERT_FALSE(QDir(exported).isEmpty());
    EXPECT_EQ(openToOthers(data), QStringList());
    EXPECT_EQ(openToOthers(exported), QStringList());

    openUp(data);
    // Proves the widening took, or the last check could pass without the restart doing anything.
    ASSERT_NE(openToOthers(data), QStringList());
    app.root->restart();
    ASSERT_TRUE(app.shows(StartupGate::Shows::pin, 15000));
    pump(200);
    EXPECT_EQ(openToOthers(data), QStringList());
}

} // namespace
