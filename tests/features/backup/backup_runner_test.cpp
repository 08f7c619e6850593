#include "support/shop_root.h"
#include "app_version.h"
#include "data/backup/auto_backup.h"
#include "data/atomic_file.h"
#include "data/backup/backup_lock.h"
#include "data/backup/backup_settings.h"
#include "data/backup/change_device.h"
#include "data/backup/move_file.h"
#include "data/backup/shop_files.h"
#include "features/backup/backup_runner.h"
#include "features/setup/shop_fixture.h"
#include "kolv_ui/kolv_dialog.h"
#include "providers/delay_provider.h"
#include "support/old_schema.h"
#include "widgets/exit_hook.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// Set up, the owner keeping the default name and the first tour still to come.
void prepareShop(AppDatabase& db) { setUpShop(db, {.name = std::nullopt, .tourSeen = false}); }

// Today's day as the program's clock has it, in a backup's name.
QString today() { return AutoBackup::dayText(middayClock()().date()); }

// A set-up shop, closed, whose owner holds the backup key and whose backups go to `stick`.
void setUpClosedShopWithStick(const QString& data, const QString& stick) {
    {
        AppDatabase db(data);
        prepareShop(db);
        test::await(db.close());
    }
    test::await(BackupLock::rememberOwnerPin(data, 1, QStringLiteral("1234")));
    BackupSettings::Changes c;
    c.folderPath = std::optional<QString>(stick);
    BackupSettings::load(data).copyWith(c).save(data);
}

QStringList backups(const QString& data) { return QDir(QDir(data).filePath(QStringLiteral("Backups"))).entryList(QDir::Files, QDir::Name); }

// The program's waits, kept until the test moves time on past them.
struct HeldDelays {
    struct Wait {
        int ms;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    std::shared_ptr<std::vector<Wait>> waits = std::make_shared<std::vector<Wait>>();

    ProviderOverride override() const {
        return delayProvider.overrideWith([waits = waits](Ref&) {
            return Delay([waits](int ms, QObject* context, std::function<void()> fn) {
                waits->push_back({ms, context, std::move(fn)});
            });
        });
    }
    std::vector<int> asked() const {
        std::vector<int> ms;
        for (const Wait& w : *waits) ms.push_back(w.ms);
        return ms;
    }
    // The first wait still to end ends now.
    void endFirst() {
        for (Wait& w : *waits)
            if (w.fn) {
                auto fn = std::exchange(w.fn, {});
                if (w.context) fn();
                return;
            }
    }
};

} // namespace

TEST(BackupRunnerStart, TidiesKeepsABeforeCopySaysUpdatedBacksUpAndStartsTheTimer) {
    ShopFixture app({1280, 800}, prepareShop, middayClockOverride);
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
    const QString day = today();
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
    ShopFixture app({1280, 800}, prepareShop, middayClockOverride);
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
    HeldDelays delays;
    ShopFixture app({1280, 800}, prepareShop, [&] { return middayClockOverride() << delays.override(); });
    auto* runner = app.root->findChild<BackupRunner*>();
    ASSERT_TRUE(waitUntil([&] { return runner->timer() && runner->timer()->isActive(); }, 15000));
    const QString plain = QDir(app.dir.path()).filePath(QStringLiteral("Backups/Varnoke-backup-%1.sqlite").arg(today()));
    ASSERT_TRUE(QFile::exists(plain));
    QFile::remove(plain);  // today's backup is missing, so the exit run writes one
    app.root->close();
    EXPECT_TRUE(app.root->isVisible());  // not yet: the backup comes first
    // The run's end closes the window while its 4 seconds are still running.
    ASSERT_TRUE(waitUntil([&] { return !app.root->isVisible(); }, 15000));
    EXPECT_EQ(delays.asked(), std::vector<int>{4000});
    EXPECT_TRUE(QFile::exists(plain));
}

TEST(BackupRunnerExit, ASlowBackupHoldsTheCloseAtMostFourSeconds) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    auto slow = std::make_shared<QPromise<bool>>();
    slow->start();
    HeldDelays delays;
    auto root = std::make_unique<RestartScope>(
        [](ProviderScope& scope, QWidget* parent) { return new VarnokeApp(scope, parent); },
        [folder, slow, delays] {
            return QList<ProviderOverride>{
                delays.override(),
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
    EXPECT_FALSE(isFinishing(root.get()));
    root->close();
    // From the close on, the window is finishing: a later start does not bring it back.
    EXPECT_TRUE(isFinishing(root.get()));
    pump(500);
    EXPECT_TRUE(root->isVisible());
    ASSERT_EQ(delays.asked(), std::vector<int>{4000});
    // Its 4 seconds over, the window goes; the program waits on for the run, two minutes at most.
    delays.endFirst();
    ASSERT_TRUE(waitUntil([&] { return !root->isVisible(); }, 2000));
    EXPECT_TRUE(isFinishing(root.get()));
    EXPECT_EQ(delays.asked(), (std::vector<int>{4000, 120000}));
    EXPECT_EQ(runner->timer(), nullptr);  // the start-up run never finished, so no timer
    root.reset();
    slow->addResult(false);
    slow->finish();
}

// ---- the program as a process of its own: this test program started again to run one part

namespace {

const char* const kChildFolder = "VARNOKE_CHILD_FOLDER";
const char* const kChildMode = "VARNOKE_CHILD_MODE";
const char* const kChildStick = "VARNOKE_CHILD_STICK";

void say(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The child as the runner's main builds it: the app over the data folder, shown in a window.
std::unique_ptr<RestartScope> program(const QString& folder) {
    return shopRoot(folder, {1024, 700}, middayClockOverride);
}

// Starts this test program again on the child test, in `mode`; its stdout lines come as they are
// written.
struct Child {
    QProcess process;
    QStringList lines;
    QElapsedTimer clock;

    Child(const QString& folder, const QString& mode, const QString& stick = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildFolder), folder);
        env.insert(QString::fromLatin1(kChildMode), mode);
        env.insert(QString::fromLatin1(kChildStick), stick);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this] {
            while (process.canReadLine()) lines << QString::fromUtf8(process.readLine()).trimmed();
        });
        clock.start();
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ProgramChild.Runs")});
    }
    ~Child() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // The number after a line that starts with `word`, once the child has written it.
    std::optional<qint64> at(const QString& word, int ms) {
        std::optional<qint64> found;
        waitUntil([&] {
            for (const QString& l : lines)
                if (l.startsWith(word + u' ')) found = l.mid(word.size() + 1).toLongLong();
            return found.has_value() || process.state() == QProcess::NotRunning;
        }, ms);
        if (!found)
            for (const QString& l : lines)
                if (l.startsWith(word + u' ')) found = l.mid(word.size() + 1).toLongLong();
        return found;
    }
    bool ended(int ms) {
        return waitUntil([&] { return process.state() == QProcess::NotRunning; }, ms);
    }
    void killHard() {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(10000);
    }
};


} // namespace

// Not a test of its own: the part a parent test runs in a process of its own.
TEST(ProgramChild, Runs) {
    const QString folder = qEnvironmentVariable(kChildFolder);
    if (folder.isEmpty()) GTEST_SKIP() << "run by the tests below as a process of its own";
    const QString mode = qEnvironmentVariable(kChildMode);
    QElapsedTimer clock;
    clock.start();
    auto since = [&] { return QString::number(clock.elapsed()); };

    if (mode == QLatin1String("bring")) {
        // A bring-in of a move file, held in the middle of writing the opened shop.
        FileSeam::Fault slow;
        slow.pathContains = QStringLiteral("bringing.tmp");
        slow.onWrite = [](const QString&) {
            say(QStringLiteral("opening 0"));
            std::this_thread::sleep_for(std::chrono::seconds(60));
        };
        FileSeam::set(slow);
        AppDatabase db(folder);
        const QString file = qEnvironmentVariable(kChildStick);
        await(ChangeDevice::bringData(folder, db, file, {}, QStringLiteral("9999")), 90000);
        return;
    }

    std::unique_ptr<RestartScope> root = program(folder);
    auto* runner = root->findChild<BackupRunner*>();
    ASSERT_NE(runner, nullptr);
    ASSERT_TRUE(waitUntil([&] { return runner->timer() && runner->timer()->isActive(); }, 60000));
    AppDatabase& db = *root->scope()->read(appDatabaseProvider);
    say(QStringLiteral("opened ") + await(db.run([](Executor& ex) { return AppDatabase::settingsRow(ex).shopName; })).toUtf8().toHex());
    if (mode == QLatin1String("open")) return;

    // A sale after the last backup, so the exit run writes one; then a slow step inside it.
    await(db.run([](Executor& ex) {
        ex.execute(QStringLiteral("INSERT INTO products (name, price_cents) VALUES ('Late sale', 100)"));
    }));
    FileSeam::Fault slow;
    // The locking is held from its first write until a second after the window has gone, however
    // slowly a loaded machine runs the child's timers.
    std::atomic<bool> windowGone = false;
    if (mode == QLatin1String("slowLock")) {
        slow.pathContains = QStringLiteral("Backups/Varnoke-backup-");
        slow.onWrite = [&](const QString&) {
            static std::once_flag once;
            std::call_once(once, [&] {
                say(QStringLiteral("held ") + since());
                for (int i = 0; i < 6000 && !windowGone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                std::this_thread::sleep_for(std::chrono::seconds(1));
                say(QStringLiteral("released ") + since());
            });
        };
    } else {
        slow.pathContains = QStringLiteral("Shop-");
        slow.onWrite = [](const QString&) {
            say(QStringLiteral("copying 0"));
            std::this_thread::sleep_for(std::chrono::seconds(60));
        };
    }
    FileSeam::set(slow);
    say(QStringLiteral("closing ") + since());
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (root->isVisible()) return;
        say(QStringLiteral("hidden ") + since());
        windowGone = true;
        watch.stop();
    });
    watch.start(20);
    root->close();
    // The runner's own way out: the event loop ends when its window has closed for good.
    QCoreApplication::exec();
    say(QStringLiteral("ended ") + since());
    FileSeam::set(std::nullopt);
}

TEST(BackupRunnerProgram, ASlowExitRunHidesTheWindowAndEndsTheProgramOnlyWhenItHasEnded) {
    QTemporaryDir dir;
    QTemporaryDir stick;
    const QString data = dir.path();
    setUpClosedShopWithStick(data, stick.path());

    Child child(data, QStringLiteral("slowLock"));
    const auto closing = child.at(QStringLiteral("closing"), 60000);
    ASSERT_TRUE(closing) << child.lines.join(u'\n').toStdString();
    const QDateTime closedAt = middayClock()();
    const auto hidden = child.at(QStringLiteral("hidden"), 20000);
    ASSERT_TRUE(child.ended(90000));
    const auto held = child.at(QStringLiteral("held"), 1000);
    const auto released = child.at(QStringLiteral("released"), 1000);
    const auto ended = child.at(QStringLiteral("ended"), 1000);
    ASSERT_TRUE(held && hidden && released && ended) << child.lines.join(u'\n').toStdString();
    EXPECT_EQ(child.process.exitCode(), 0);
    // The window goes after the 4 seconds, while the run is held in its locking (which lets go
    // only once the window has gone, so a window kept until the run's end never goes); the
    // program stays until the run has deleted the plain copy, copied to the stick and saved the
    // settings.
    EXPECT_GE(*hidden - *closing, 3800);
    EXPECT_LT(*hidden, *released);
    EXPECT_GE(*ended, *released);
    const QDir backups(QDir(data).filePath(QStringLiteral("Backups")));
    EXPECT_FALSE(backups.exists(QStringLiteral("Varnoke-backup-%1.sqlite").arg(today())));
    EXPECT_TRUE(backups.exists(QStringLiteral("Varnoke-backup-%1.varnoke").arg(today())));
    const BackupSettings s = BackupSettings::load(data);
    EXPECT_FALSE(s.lastExternalError);
    ASSERT_TRUE(s.lastExternalAt);
    EXPECT_GE(*s.lastExternalAt, closedAt.addSecs(-1));
    const QString locked = QStringLiteral("Varnoke-backup-%1.varnoke").arg(today());
    QDirIterator copies(stick.path(), {locked}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(copies.hasNext());
    EXPECT_EQ(test::fileBytes(copies.next()), test::fileBytes(backups.filePath(locked)));
}

TEST(BackupRunnerProgram, AProgramKilledInTheMiddleOfTheCopyLeavesTheSettingsSayingSo) {
    QTemporaryDir dir;
    QTemporaryDir stick;
    const QString data = dir.path();
    setUpClosedShopWithStick(data, stick.path());

    Child child(data, QStringLiteral("slowCopy"));
    ASSERT_TRUE(child.at(QStringLiteral("copying"), 60000)) << child.lines.join(u'\n').toStdString();
    child.killHard();
    const BackupSettings s = BackupSettings::load(data);
    EXPECT_EQ(s.lastExternalError, QStringLiteral("The last copy to the backup folder did not finish"));
    // The locked backup took its name and the plain one went, in one job, before the copy.
    const QDir backups(QDir(data).filePath(QStringLiteral("Backups")));
    EXPECT_FALSE(backups.exists(QStringLiteral("Varnoke-backup-%1.sqlite").arg(today())));
    EXPECT_TRUE(backups.exists(QStringLiteral("Varnoke-backup-%1.varnoke").arg(today())));
}

TEST(BackupRunnerProgram, ABringInKilledWhileOpeningLeavesNothingReadableOnceTheProgramStartsAgain) {
    QTemporaryDir dir;
    const QString data = dir.path();
    {
        AppDatabase db(data);
        prepareShop(db);
        // A crafted shop is refused, and the program still opens this one afterwards.
        const std::vector<test::CraftedShop> crafted = test::craftedShops(dir.filePath(QStringLiteral("crafted")));
        const QString moved = crafted.front().file + QStringLiteral(".varnoke");
        MoveFile::write(moved, {QStringLiteral("X"), QDateTime::currentDateTime()}, QStringLiteral("9999"), crafted.front().file, 10000);
        EXPECT_THROW(test::await(ChangeDevice::bringData(data, db, moved, {}, QStringLiteral("9999")), 30000), RestoreException);
        test::await(db.close());
    }
    const QString other = test::makeShop(dir.filePath(QStringLiteral("other")), {.name = QStringLiteral("Sunil"), .ownerPin = QStringLiteral("9999")});
    const QString move = dir.filePath(QStringLiteral("Varnoke-Move-Sunil.varnoke"));
    MoveFile::write(move, {QStringLiteral("Sunil"), QDateTime::currentDateTime()}, QStringLiteral("9999"), other, 10000);

    {
        Child bringing(data, QStringLiteral("bring"), move);
        ASSERT_TRUE(bringing.at(QStringLiteral("opening"), 60000)) << bringing.lines.join(u'\n').toStdString();
        bringing.killHard();
    }
    // The incoming shop, readable without its PIN, is what the cut left behind ...
    ASSERT_TRUE(QFile::exists(QDir(data).filePath(QStringLiteral("bringing.tmp.partial"))));
    Child start(data, QStringLiteral("open"));
    const auto opened = start.at(QStringLiteral("opened"), 60000);
    ASSERT_TRUE(start.ended(30000));
    // ... and the next start lets none of it stay, and opens the shop that was there.
    EXPECT_EQ(start.process.exitCode(), 0);
    ASSERT_TRUE(opened) << start.lines.join(u'\n').toStdString();
    for (const QString& l : start.lines) {
        if (!l.startsWith(QStringLiteral("opened "))) continue;
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromHex(l.mid(7).toLatin1())), QStringLiteral("Lanka Stores"));
    }
    const QStringList left = QDir(data).entryList({QStringLiteral("bringing.tmp*")}, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}
