/*
 * Checks that a file written or copied atomically is either replaced whole or left as it was, with
 * no partial file behind. Each test starts with a target holding "old contents". FileSeam injects
 * faults into the writing, and the fault stays set until it is cleared, so a guard clears it when
 * a test ends.
 */
#include "data/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varnoke;

namespace {

QByteArray read(const QString& path) {
    QFile f(path);
    // The marker tells a file that cannot be opened from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Clears the fault even when a failed assertion or an exception leaves the test early, so the next
// test starts without one.
struct SeamGuard {
    ~SeamGuard() { FileSeam::set(std::nullopt); }
};

class AtomicFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString target = dir.filePath(QStringLiteral("data.bin"));
    // Declared after the folder, so it is destroyed first and the fault is gone before the folder
    // is removed.
    SeamGuard seam;
    void SetUp() override { writeFileAtomically(target, "old contents"); }
};

} // namespace

TEST_F(AtomicFileTest, ReplacesTheTargetWholeAndLeavesNoPartial) {
    writeFileAtomically(target, "new");
    EXPECT_EQ(read(target), "new");
    EXPECT_FALSE(QFile::exists(AtomicFile::partialOf(target)));
    // A left-over partial file is simply replaced.
    writeFileAtomically(AtomicFile::partialOf(target), "junk junk junk");
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    // 3 MiB and 17 bytes, so the size is no round number of blocks; the odd byte at index 5 would
    // show a mix-up near the start.
    QByteArray big(3 * (1 << 20) + 17, 'x');
    big[5] = 'y';
    writeFileAtomically(source, big);
    copyFileAtomically(source, target);
    EXPECT_EQ(read(target), big);
    EXPECT_FALSE(QFile::exists(AtomicFile::partialOf(target)));
}

TEST_F(AtomicFileTest, AFailureAtAnyStepKeepsTheOldFileAndRemovesThePartial) {
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    {
        SeamGuard off;
        writeFileAtomically(source, QByteArray(5 << 20, 'z'));
    }
    struct Case {
        const char* name;
        FileSeam::Fault fault;
    };
    const std::vector<Case> cases{
        {"half-way", {QStringLiteral("data.bin"), 2, false, false}},
        {"at once", {QStringLiteral("data.bin"), 0, false, false}},
        {"flush", {QStringLiteral("data.bin"), -1, true, false}},
        {"rename", {QStringLiteral("data.bin"), -1, false, true}},
    };
    // The target is not written anew between cases, so each case also relies on the ones before it
    // having kept the old contents.
    for (const Case& c : cases) {
        FileSeam::set(c.fault);
        EXPECT_THROW(copyFileAtomically(source, target), FileError) << c.name;
        EXPECT_THROW(writeFileAtomically(target, "new"), FileError) << c.name;
        EXPECT_EQ(read(target), "old contents") << c.name;
        EXPECT_FALSE(QFile::exists(AtomicFile::partialOf(target))) << c.name;
    }
    // From here the failures are real ones: a source that does not exist and a folder that does
    // not exist.
    FileSeam::set(std::nullopt);
    EXPECT_THROW(copyFileAtomically(dir.filePath(QStringLiteral("none")), target), FileError);
    EXPECT_THROW(writeFileAtomically(dir.filePath(QStringLiteral("no/such/folder/x")), "x"), FileError);
    const QString message = [&] {
        try {
            FileSeam::set(FileSeam::Fault{QString(), 3, false, false});
            writeFileAtomically(target, "longer than three");
        } catch (const FileError& e) {
            return e.message();
        }
        // Reached only when nothing was thrown; the empty text then fails the check below.
        return QString();
    }();
    EXPECT_TRUE(message.contains(QStringLiteral("No space left on device"))) << message.toStdString();
}

TEST_F(AtomicFileTest, FinishKeepsThePartialForACheckBeforeTheRename) {
    AtomicFile file(target);
    file.write("checked");
    file.finish();
    // After finish() the new contents are whole in the partial file while the target is still the
    // old one; only commit() swaps them.
    EXPECT_EQ(read(file.partialPath()), "checked");
    EXPECT_EQ(read(target), "old contents");
    file.commit();
    EXPECT_EQ(read(target), "checked");
    EXPECT_FALSE(QFile::exists(file.partialPath()));
}
