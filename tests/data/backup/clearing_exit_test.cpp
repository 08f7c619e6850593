/*
 * Runs a separate program that clears a prepared data folder and is closed at a given moment. The
 * test builds a shop with a remembered PIN and two plain backups, starts the program, waits for
 * its end and then inspects the folder from outside.
 */
#include "data/backup/backup_lock.h"
#include "shop_files.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

// The program is closed while it clears this computer: it ends normally, without waiting for
// ever, and only once the clearing is done.
TEST(ClearingAtExit, TheProgramEndsOnceTheClearingIsDone) {
    for (const char* moment : {"lock", "file", "start"}) {
        SCOPED_TRACE(moment);
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        const QString live = makeShop(data);
        await(BackupLock::rememberOwnerPin(data, 1, "1234"));
        QDir().mkpath(QDir(data).filePath("Backups"));
        // Two backups, so that stopping after the first one is noticed.
        for (const char* day : {"2025-06-07", "2025-06-08"})
            QFile::copy(live, QDir(data).filePath(QStringLiteral("Backups/Varnoke-backup-%1.sqlite").arg(day)));

        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Lets the program run on a machine without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        probe.setProcessEnvironment(env);
        // Error output goes to the test's own, while standard output stays apart to be compared
        // below.
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QStringLiteral(VARNOKE_CLEARING_PROBE), {data, QString::fromLatin1(moment)});
        ASSERT_TRUE(probe.waitForStarted());
        if (!probe.waitForFinished(60000)) {
            // After a minute the program counts as hung. Waiting again after the kill makes sure
            // it has ended before its folder is deleted.
            probe.kill();
            probe.waitForFinished();
            ADD_FAILURE() << "the program did not end";
            continue;
        }
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), "finished");
        EXPECT_EQ(queryText(live, "SELECT count(*) FROM users") + queryText(live, "SELECT count(*) FROM sales"), "00");
        EXPECT_FALSE(QFile::exists(QDir(data).filePath("Backups")));
        EXPECT_FALSE(QFile::exists(BackupLock::keyFilePath(data)));
        // The kept backups are locked, each one, and none is left plain.
        QStringList kept;
        QDirIterator it(QDir(data).filePath("Old shops"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) kept << QFileInfo(it.next()).fileName();
        // The iterator gives no fixed order, so the names are sorted before comparing.
        kept.sort();
        EXPECT_EQ(kept, QStringList({"Varnoke-backup-2025-06-07.varnoke", "Varnoke-backup-2025-06-08.varnoke"}));
    }
}
