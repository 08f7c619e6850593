#include "app_version.h"
#include "data/backup/auto_backup.h"
#include "data/backup/backup_settings.h"
#include "features/backup/backup_runner.h"
#include "features/setup/shop_fixture.h"
#include "kolv_ui/kolv_dialog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

void setUpShop(AppDatabase& db) {
    const qint64 id = await(db.ensureDefaultOwner());
    await(UserRepo(db).changePin(id, QStringLiteral("1234")));
    await(SettingsRepo(db).completeSetup(QStringLiteral("Lanka Stores"), std::nullopt, std::nullopt, QStringLiteral("LK")));
}

QStringList backups(const QString& data) { return QDir(QDir(data).filePath(QStringLiteral("Backups"))).entryList(QDir::Files, QDir::Name); }

} // namespace

TEST(BackupRunnerStart, TidiesKeepsABeforeCopySaysUpdatedBacksUpAndStartsTheTimer) {
    ShopFixture app({1280, 800}, setUpShop);
    {
        // Before the first frame, when the runner starts.
        const QString data = app.dir.path();
        BackupSettings s;
        s.lastVersion = QStringLiteral("1.2.5+19");
        s.save(data);
        QDir().mkpath(QDir(data).filePath(QStringLiteral("Backups")));
        QFile partial(QDir(data).filePath(QStringLiteral("Backups/Varnoke-backup-2024-01-01.sqlite.partial")));
        partial.open(QIODevice::WriteOnly);
        QFile work(QDir(data).filePath(QStringLiteral("export-plain.tmp")));
        work.open(QIODevice::WriteOnly);
    }
    auto* runner = app.root->findChild<BackupRunner*>();
    ASSERT_NE(runner, nullptr);
    EXPECT_NE(runner->findChild<StartupGate*>(), nullptr);  // the gate is its child, shown unchanged
    ASSERT_TRUE(waitUntil([&] { return runner->timer() && runner->timer()->isActive(); }, 15000));
    EXPECT_EQ(runner->timer()->interval(), 1800 * 1000);
    const QString data = app.dir.path();
    const QString day = AutoBackup::dayText(QDate::currentDate());
    EXPECT_EQ(backups(data), (QStringList{QStringLiteral("Varnoke-backup-%1-before-1.3.0_20.sqlite").arg(day),
                                          QStringLiteral("Varnoke-backup-%1.sqlite").arg(day)}));
    EXPECT_FALSE(QFile::exists(QDir(data).filePath(QStringLiteral("export-plain.tmp"))));
    EXPECT_EQ(BackupSettings::load(data).lastVersion, QString::fromLatin1(appVersion));
    EXPECT_TRUE(BackupSettings::load(data).needsOwner);  // nobody's key yet: the copies stay plain
    ASSERT_TRUE(waitUntil([&] { return app.root->findChild<KolvDialog*>(QStringLiteral("updatedMessage")) != nullptr; }));
    auto* body = app.root->findChild<QLabel*>(QStringLiteral("updatedBody"));
    EXPECT_TRUE(body->text().startsWith(QStringLiteral("This is now Varnoke V1.3.0 (build 20).\n\n")));
    app.shoot(app.root.get(), QStringLiteral("updated-message-en"));
}

TEST(BackupRunnerStart, ADowngradeKeepsTheCopyButSaysNothing) {
    ShopFixture app({1280, 800}, setUpShop);
    BackupSettings s;
    s.lastVersion = QStringLiteral("1.3.0+21");
    s.save(app.dir.path());
    auto* runner = app.root->findChild<BackupRunner*>();
    ASSERT_TRUE(waitUntil([&] { return runner->timer() && runner->timer()->isActive(); }, 15000));
    EXPECT_EQ(backups(app.dir.path()).size(), 2);
    pump(200);
    EXPECT_EQ(app.root->findChild<KolvDialog*>(QStringLiteral("updatedMessage")), nullptr);
}

TEST(BackupRunnerExit, ClosingRunsOneMoreBackupFirstAndThenCloses) {
    ShopFixture app({1280, 800}, setUpShop);
    auto* runner = app.root->findChild<BackupRunner*>();
    ASSERT_TRUE(waitUntil([&] { return runner->timer() && runner->timer()->isActive(); }, 15000));
    const QString plain = QDir(app.dir.path()).filePath(QStringLiteral("Backups/Varnoke-backup-%1.sqlite").arg(AutoBackup::dayText(QDate::currentDate())));
    ASSERT_TRUE(QFile::exists(plain));
    QFile::remove(plain);  // today's backup is missing, so the exit run writes one
    QElapsedTimer t;
    t.start();
    app.root->close();
    EXPECT_TRUE(app.root->isVisible());  // not yet: the backup comes first
    ASSERT_TRUE(waitUntil([&] { return !app.root->isVisible(); }, 6000));
    EXPECT_LT(t.elapsed(), 4500);
    EXPECT_TRUE(QFile::exists(plain));
}

TEST(BackupRunnerExit, ASlowBackupHoldsTheCloseAtMostFourSeconds) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    auto slow = std::make_shared<QPromise<bool>>();
    slow->start();
    auto root = std::make_unique<RestartScope>(
        [](ProviderScope& scope, QWidget* parent) { return new VarnokeApp(scope, parent); },
        [folder, slow] {
            return QList<ProviderOverride>{
                appDatabaseProvider.overrideWith([folder](Ref& ref) { return openShopDatabase(ref, folder); }),
                dataDirectoryFutureProvider.overrideWith([folder](Ref&) { return QtFuture::makeReadyFuture(folder); }),
                autoBackupProvider.overrideWith([folder, slow](Ref&) {
                    // Setup never finishes here; the run waits on a check that does not answer.
                    return QtFuture::makeReadyFuture(std::make_shared<AutoBackup>(
                        folder, [](const QString&) { return QtFuture::makeReadyFuture(); },
                        [] { return QtFuture::makeReadyFuture(qint64(0)); }, [slow] { return slow->future(); },
                        systemClock(), FolderAccess{}, 30,
                        [](const QString&, const QString&) { return QtFuture::makeReadyFuture(false); }));
                }),
            };
        });
    root->resize(800, 600);
    root->show();
    auto* runner = root->findChild<BackupRunner*>();
    ASSERT_NE(runner, nullptr);
    pump(300);
    QElapsedTimer t;
    t.start();
    root->close();
    pump(500);
    EXPECT_TRUE(root->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !root->isVisible(); }, 8000));
    EXPECT_GE(t.elapsed(), 3800);
    EXPECT_LT(t.elapsed(), 6000);
    EXPECT_EQ(runner->timer(), nullptr);  // the start-up run never finished, so no timer
    root.reset();
    slow->addResult(false);
    slow->finish();
}
