#include "single_instance.h"
#include "window_place.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

using namespace varnoke::runner;

namespace {

TEST(InstanceName, PathSeparatorsAndColonsBecomeUnderscores) {
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\Varnoke\\Varnoke.exe", L"Local\\Ostrivane.Varnoke.C__Program Files_Varnoke_Varnoke.exe"},
        {L"D:\\Shop/Varnoke.exe", L"Local\\Ostrivane.Varnoke.D__Shop_Varnoke.exe"},
        {L"/opt/varnoke/Varnoke", L"Local\\Ostrivane.Varnoke._opt_varnoke_Varnoke"},
        {L"\\\\server\\share\\Varnoke.exe", L"Local\\Ostrivane.Varnoke.__server_share_Varnoke.exe"},
    };
    for (const Case& c : cases) EXPECT_EQ(singleInstanceName(c.path), c.name) << QString::fromWCharArray(c.path).toStdString();
}

TEST(InstanceName, TooLongForAKernelObjectEndsInAStableHash) {
    const std::wstring deep = L"C:\\" + std::wstring(300, L'a') + L"\\Varnoke.exe";
    const std::wstring other = L"C:\\" + std::wstring(300, L'a') + L"\\Varnoke2.exe";
    const std::wstring name = singleInstanceName(deep);
    EXPECT_LE(name.size(), kMaxObjectName);
    EXPECT_EQ(name.rfind(L"Local\\Ostrivane.Varnoke.", 0), 0u);
    EXPECT_EQ(name, singleInstanceName(deep));
    EXPECT_NE(name, singleInstanceName(other));
    // A name that just fits is kept as it is.
    const std::wstring fits(kMaxObjectName - 24, L'b');
    EXPECT_EQ(singleInstanceName(fits), L"Local\\Ostrivane.Varnoke." + fits);
}

TEST(InstanceName, FinalPathsLoseTheirLongPathPrefix) {
    EXPECT_EQ(withoutLongPathPrefix(L"\\\\?\\C:\\Shop\\Varnoke.exe"), L"C:\\Shop\\Varnoke.exe");
    EXPECT_EQ(withoutLongPathPrefix(L"\\\\?\\UNC\\server\\share\\Varnoke.exe"), L"\\\\server\\share\\Varnoke.exe");
    EXPECT_EQ(withoutLongPathPrefix(L"C:\\Shop\\Varnoke.exe"), L"C:\\Shop\\Varnoke.exe");
}

TEST(WindowPlacement, HalfTheWorkAreaWithinTheMinimumAndTheScreen) {
    struct Case {
        WorkArea area;
        int dpi;
        WindowPlace logical;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1040}, 96, {410, 180, 1100, 680}},
        {{0, 0, 3840, 2100}, 96, {960, 525, 1920, 1050}},
        {{0, 0, 1024, 600}, 96, {0, 0, 1024, 600}},
        {{0, 0, 2560, 1400}, 144, {303, 126, 1100, 680}},
        // A task bar on the left moves the work area's origin.
        {{60, 0, 1920, 1080}, 96, {440, 200, 1100, 680}},
        // The fallback rectangle, and a DPI the system could not tell.
        {{}, 0, {410, 200, 1100, 680}},
    };
    for (const Case& c : cases) {
        const WindowPlace got = placeWindow(c.area, c.dpi);
        EXPECT_EQ(got, c.logical) << c.area.right << "x" << c.area.bottom << " at " << c.dpi << ": " << got.x << ","
                                  << got.y << " " << got.width << "x" << got.height;
    }
    EXPECT_EQ(toPixels({303, 126, 1100, 680}, 144), (WindowPlace{454, 189, 1650, 1020}));
    EXPECT_EQ(toPixels({410, 180, 1100, 680}, 96), (WindowPlace{410, 180, 1100, 680}));
}

TEST(WindowPlacement, MinimumSizeFollowsTheMonitorDpi) {
    EXPECT_EQ(minimumSizeFor(96), (Size{1100, 680}));
    EXPECT_EQ(minimumSizeFor(120), (Size{1375, 850}));
    EXPECT_EQ(minimumSizeFor(144), (Size{1650, 1020}));
    EXPECT_EQ(minimumSizeFor(168), (Size{1925, 1190}));
    EXPECT_EQ(minimumSizeFor(100), (Size{1145, 708}));  // truncated, never rounded up
}

// A 1280x800 screen with a window manager: the window fits inside its free area and frame, and
// never below what the layouts need.
TEST(WindowPlacement, OpensAtMostTheScreensFreeAreaAndAtLeastTheLayoutsMinimum) {
    struct Case {
        Size available, frame, minimum, opens;
    };
    const Case cases[] = {
        {{1920, 1050}, {0, 30}, {360, 560}, {1280, 800}},
        {{1280, 770}, {2, 30}, {360, 560}, {1278, 740}},
        {{1280, 800}, {0, 0}, {360, 560}, {1280, 800}},
        {{1024, 568}, {0, 30}, {360, 560}, {1024, 560}},
        {{800, 480}, {0, 30}, {360, 560}, {800, 560}},
    };
    for (const Case& c : cases) {
        const Size got = openingSize({1280, 800}, c.available, c.frame, c.minimum);
        EXPECT_EQ(got, c.opens) << c.available.width << "x" << c.available.height << ": " << got.width << "x" << got.height;
    }
}

// ---- one running copy per program file, with the stand-in program

class SingleInstanceRun : public ::testing::Test {
protected:
    // How long a copy may take to start, say its line or end. Each wait ends at the copy's own line or
    // end; on a computer busy beyond its cores a Qt program's start or end takes many seconds.
    static constexpr int kCopyMs = 60000;

    struct Copy {
        std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
        QByteArray output;
    };

    // Starts `program` and waits for its first line.
    Copy start(const QString& program, const QMap<QString, QString>& env = {}) {
        Copy c = launch(program, env);
        readLine(c);
        return c;
    }
    Copy launch(const QString& program, const QMap<QString, QString>& env = {}) {
        Copy c;
        c.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (auto it = env.cbegin(); it != env.cend(); ++it) e.insert(it.key(), it.value());
        c.process->setProcessEnvironment(e);
        c.process->start(program, {});
        EXPECT_TRUE(c.process->waitForStarted(kCopyMs)) << program.toStdString();
        return c;
    }
    static QByteArray readLine(Copy& c, int ms = kCopyMs) {
        while (!c.process->canReadLine() && c.process->waitForReadyRead(ms)) {
        }
        const QByteArray line = c.process->readLine().trimmed();
        c.output += line + ' ';
        return line;
    }
    static void stop(Copy& c) {
        if (c.process->state() == QProcess::NotRunning) return;
        c.process->kill();
        c.process->waitForFinished(10000);
    }
    QString copyOfProbe(const QString& folder) {
        const QString target = folder + QStringLiteral("/Varnoke");
        EXPECT_TRUE(QFile::copy(QStringLiteral(VARNOKE_INSTANCE_PROBE), target));
        QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner);
        return target;
    }

    QTemporaryDir dir;
};

TEST_F(SingleInstanceRun, ASecondStartAsksTheFirstForwardAndEndsWithZero) {
    const QString program = copyOfProbe(dir.path());
    Copy first = start(program);
    ASSERT_EQ(first.output, "first ");

    // Started again, also by another spelling of the same file.
    ASSERT_TRUE(QFile::link(program, dir.path() + QStringLiteral("/link-to-Varnoke")));
    for (const QString& spelling : {program, dir.path() + QStringLiteral("/link-to-Varnoke")}) {
        Copy second = start(spelling);
        EXPECT_EQ(second.output, "second ");
        ASSERT_TRUE(second.process->waitForFinished(kCopyMs));
        EXPECT_EQ(second.process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.process->exitCode(), 0);
        // The running copy was restored from minimised and raised.
        EXPECT_EQ(readLine(first), "raised");
    }
    EXPECT_EQ(first.process->state(), QProcess::Running);
    stop(first);
}

// Started again while the first copy finishes its last backup (closed, its window hidden): the
// first is never raised, and the later start waits for it to end, saying so when that takes more
// than a moment, and then runs as the first copy. The finishing copy ends when the test says so:
// at once after the later copy knocked, or once the later copy shows its notice.
TEST_F(SingleInstanceRun, ALaterStartWaitsForAFinishingCopyAndThenRunsAnew) {
    for (const bool endAfterNotice : {false, true}) {
        SCOPED_TRACE(endAfterNotice ? "ends after the notice" : "ends at once");
        QTemporaryDir folder;
        const QString program = copyOfProbe(folder.path());
        Copy finishing = start(program, {{QStringLiteral("VARNOKE_PROBE_FINISHING"), QStringLiteral("1")}});
        ASSERT_EQ(finishing.output, "first ");
        QElapsedTimer sinceLaterStart;
        sinceLaterStart.start();
        Copy later = launch(program);
        ASSERT_EQ(readLine(finishing), "asked");
        if (endAfterNotice) {
            ASSERT_EQ(readLine(later, kCopyMs), "notice");
        }
        finishing.process->write("end\n");
        ASSERT_TRUE(finishing.process->waitForBytesWritten(10000));
        const QByteArray line = readLine(later, kCopyMs);
        if (!endAfterNotice && line == "notice") readLine(later, kCopyMs);
        // Ended at once, the later copy shows no notice unless the machine itself took longer than
        // the notice's moment to get there.
        const bool quick = sinceLaterStart.elapsed() < SingleInstance::kNoticeAfterMs;
        if (endAfterNotice) {
            EXPECT_EQ(later.output, "notice first ");
        } else if (quick) {
            EXPECT_EQ(later.output, "first ");
        } else {
            EXPECT_TRUE(later.output == "first " || later.output == "notice first ") << later.output.constData();
        }
        // The finishing copy was not raised: it ended as it was.
        ASSERT_TRUE(finishing.process->waitForFinished(kCopyMs));
        finishing.output += finishing.process->readAll().trimmed() + ' ';
        EXPECT_EQ(finishing.output, "first asked ended ");
        EXPECT_EQ(finishing.process->exitCode(), 0);
        EXPECT_EQ(later.process->state(), QProcess::Running);
        // The later copy holds the claim now: a third start raises it.
        Copy third = start(program);
        EXPECT_EQ(third.output, "second ");
        EXPECT_EQ(readLine(later), "raised");
        stop(later);
        stop(third);
    }
}

TEST_F(SingleInstanceRun, CopiesInTwoFoldersBothRun) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("a")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("b")));
    Copy a = start(copyOfProbe(dir.path() + QStringLiteral("/a")));
    Copy b = start(copyOfProbe(dir.path() + QStringLiteral("/b")));
    EXPECT_EQ(a.output, "first ");
    EXPECT_EQ(b.output, "first ");
    EXPECT_EQ(a.process->state(), QProcess::Running);
    EXPECT_EQ(b.process->state(), QProcess::Running);
    stop(a);
    stop(b);
}

TEST_F(SingleInstanceRun, ACopyThatDiedLeavesNoClaimBehind) {
    const QString program = copyOfProbe(dir.path());
    Copy dead = start(program);
    ASSERT_EQ(dead.output, "first ");
    stop(dead);  // killed: its lock file and socket stay behind
    Copy next = start(program);
    EXPECT_EQ(next.output, "first ");
    Copy third = start(program);
    EXPECT_EQ(third.output, "second ");
    EXPECT_EQ(readLine(next), "raised");
    stop(next);
    stop(third);
}

// The computer's clock may jump (a dead battery, a time zone or daylight saving set by hand, the
// network time put right): a running copy's claim holds and a dead copy's is taken over however
// old or new its lock file looks.
TEST_F(SingleInstanceRun, TheClaimHoldsWhateverTheClockSaysOfTheLockFile) {
    struct Case {
        const char* name;
        qint64 shiftSecs;
        bool ownerAlive;
        QByteArray next;
    };
    const Case cases[] = {
        {"a live copy's lock from a day ago", -86400, true, "second "},
        {"a live copy's lock an hour ahead", 3600, true, "second "},
        {"a dead copy's lock from a day ago", -86400, false, "first "},
        {"a dead copy's lock an hour ahead", 3600, false, "first "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString program = copyOfProbe(folder.path());
        Copy owner = start(program);
        ASSERT_EQ(owner.output, "first ");
        if (!c.ownerAlive) stop(owner);
        const QString instance = QString::fromStdWString(singleInstanceName(QFileInfo(program).canonicalFilePath().toStdWString()));
        QFile lock(SingleInstance::serverName(instance) + QStringLiteral(".lock"));
        ASSERT_TRUE(lock.open(QIODevice::ReadWrite)) << lock.fileName().toStdString();
        ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(c.shiftSecs), QFileDevice::FileModificationTime));
        lock.close();
        Copy next = start(program);
        EXPECT_EQ(next.output, c.next);
        if (c.ownerAlive) {
            EXPECT_EQ(readLine(owner), "raised");
        }
        stop(next);
        stop(owner);
    }
}

namespace {
// A line of /proc/<pid>/status in kB, or the number of the process's open files.
qint64 residentKb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
qsizetype openFiles(qint64 pid) {
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}
} // namespace

// Anyone of the account may talk to the running copy: a line that never ends and a crowd of
// callers that say nothing leave its memory and open files as they were.
TEST_F(SingleInstanceRun, ALineThatNeverEndsAndIdleCallersAreNotKept) {
    const QString program = copyOfProbe(dir.path());
    Copy first = start(program);
    ASSERT_EQ(first.output, "first ");
    const qint64 pid = first.process->processId();
    const QString instance = QString::fromStdWString(singleInstanceName(QFileInfo(program).canonicalFilePath().toStdWString()));
    const QString server = SingleInstance::serverName(instance);
    QThread::msleep(300);
    const qint64 memoryBefore = residentKb(pid);
    const qsizetype filesBefore = openFiles(pid);
    ASSERT_GT(memoryBefore, 0);

    {
        QLocalSocket endless;
        endless.connectToServer(server);
        ASSERT_TRUE(endless.waitForConnected(5000));
        const QByteArray chunk(1 << 20, 'x');
        for (int i = 0; i < 64 && endless.state() == QLocalSocket::ConnectedState; ++i) {
            endless.write(chunk);
            while (endless.bytesToWrite() > 0 && endless.waitForBytesWritten(2000)) {
            }
        }
        QThread::msleep(500);
        EXPECT_LT(residentKb(pid) - memoryBefore, 16 * 1024) << "kB held for a line that never ends";
    }

    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 1000; ++i) {
        auto s = std::make_unique<QLocalSocket>();
        s->connectToServer(server);
        if (!s->waitForConnected(1000)) break;
        idle.push_back(std::move(s));
    }
    QThread::msleep(1000);
    EXPECT_LT(openFiles(pid) - filesBefore, 50) << "files open for " << idle.size() << " idle callers";
    idle.clear();

    // The program still comes forward when a later copy asks.
    Copy next = start(program);
    EXPECT_EQ(next.output, "second ");
    EXPECT_EQ(readLine(first), "raised");
    stop(next);
    stop(first);
}

TEST(SingleInstanceName, LocalSocketNamesFitAndDifferPerProgramFile) {
    const QString a = SingleInstance::serverName(QStringLiteral("Local\\Ostrivane.Varnoke.") + QString(400, u'x'));
    const QString b = SingleInstance::serverName(QStringLiteral("Local\\Ostrivane.Varnoke._opt_Varnoke"));
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), b.size());
    EXPECT_LT(a.toUtf8().size(), 104);  // the shortest socket path limit of the Unix systems
}

} // namespace
