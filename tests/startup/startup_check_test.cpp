/*
 * Runs findStartupProblem against real temporary folders and SQLite files and compares the text it
 * returns, or its absence, with what is expected. The cases cover a portable copy inside the temp
 * folder, a data folder that can't be written, a full disk and a database with a newer schema.
 * Several tests also look at the disk afterwards, since the check must leave behind neither a
 * trial file nor a changed database.
 */
#include "app_version.h"
#include "support/old_schema.h"
#include "data/atomic_file.h"
#include "data/db_errors.h"
#include "l10n/strings.h"
#include "startup_check.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace varnoke;

namespace {

// The version goes into user_version, which SQLite keeps in the file's header, so one dummy table
// is enough and no real schema is needed.
QString makeDatabase(const QString& folder, int version) {
    const QString file = QDir(folder).filePath("varnoke.sqlite");
    test::execOn(file, QStringLiteral("CREATE TABLE t (a); PRAGMA user_version = %1;").arg(version));
    return file;
}

} // namespace

TEST(StartupCheck, ProblemsInOrder) {
    QTemporaryDir root;
    const QDir r(root.path());
    r.mkpath("Temp/Varnoke/Shop Data");
    r.mkpath("Temporary/Varnoke/Shop Data");
    r.mkpath("Desk/Varnoke/Shop Data");
    const QString temp = r.filePath("Temp");
    const QString unzip = QString::fromUtf8(kUnzipFirstText);
    const QString cannotSave = QString::fromUtf8(kCannotSaveText);
    struct Case {
        const char* label;
        QString program;
        bool portable;
        QString tempFolder;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {"portable inside temp", r.filePath("Temp/Varnoke/Varnoke"), true, temp, unzip},
        {"temp given in other letter case", r.filePath("Temp/Varnoke/Varnoke"), true, r.filePath("TEMP"), unzip},
        {"temp given with a trailing separator", r.filePath("Temp/Varnoke/Varnoke"), true, temp + "/", unzip},
        {"sibling whose name begins like temp", r.filePath("Temporary/Varnoke/Varnoke"), true, temp, std::nullopt},
        {"not portable inside temp: no check", r.filePath("Temp/Varnoke/Varnoke"), false, temp, std::nullopt},
        {"portable elsewhere", r.filePath("Desk/Varnoke/Varnoke"), true, temp, std::nullopt},
    };
    for (const auto& c : cases) {
        // The data folder sits beside the program file, so Desk/Varnoke/Varnoke gives
        // Desk/Varnoke/Shop Data, made above. Were it missing, the case would report cannotSave
        // instead of no problem.
        const QString data = QFileInfo(c.program).absolutePath() + "/Shop Data";
        EXPECT_EQ(findStartupProblem(data, c.program, c.portable, c.tempFolder), c.expected) << c.label;
        EXPECT_FALSE(QFileInfo::exists(data + "/.write-test")) << c.label;
    }
    // Letter case is ignored where the path resolves: a link to temp is temp too.
    ASSERT_TRUE(QFile::link(temp, r.filePath("TempLink")));
    EXPECT_EQ(findStartupProblem(r.filePath("Temp/Varnoke/Shop Data"), r.filePath("Temp/Varnoke/Varnoke"), true,
                                 r.filePath("TempLink")),
              unzip);
    // The replace puts back the folder's real spelling, so both sides name one folder, once
    // through the link and once directly. They are equal only if lowerPath resolves links.
    EXPECT_EQ(lowerPath(r.filePath("TempLink/Varnoke")), lowerPath(r.filePath("temp/Varnoke").replace("/temp/", "/Temp/")));

    // Root may write whatever the permission bits say, so the locked folder would seem writable
    // and the expectation would fail.
    if (geteuid() != 0) {
        const QString locked = r.filePath("Desk/Varnoke/Shop Data");
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_EQ(findStartupProblem(locked, r.filePath("Desk/Varnoke/Varnoke"), true, temp), cannotSave);
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A data folder that does not exist cannot be written.
    EXPECT_EQ(findStartupProblem(r.filePath("Desk/Varnoke/Missing"), r.filePath("Desk/Varnoke/Varnoke"), true, temp), cannotSave);
}

// A portable data folder on a disk with no free byte: the folder is fine, so the person is told
// that the disk is full, in both languages since the shop's is not read yet, and not to move it.
TEST(StartupCheck, AFullDiskSaysSoInBothLanguages) {
    QTemporaryDir root;
    const QDir r(root.path());
    r.mkpath("Desk/Varnoke/Shop Data");
    const QString data = r.filePath("Desk/Varnoke/Shop Data");
    FileSeam::set(FileSeam::Fault{data, 0});
    const auto problem = findStartupProblem(data, r.filePath("Desk/Varnoke/Varnoke"), true, r.filePath("Temp"));
    // Cleared before the assertion, because a failing ASSERT_TRUE leaves the test at once and the
    // fault would stay set for later tests.
    FileSeam::set(std::nullopt);
    ASSERT_TRUE(problem.has_value());
    const QString en = QString::fromUtf8(kDiskFullMessage);
    EXPECT_EQ(*problem, en + "\n\n" + S::sinhala().known(en));
    // Without a translation both halves could be the same English text and the comparison above
    // would still pass.
    EXPECT_NE(S::sinhala().known(en), en);
    EXPECT_FALSE(problem->contains(QStringLiteral("Move the Varnoke folder")));
    EXPECT_EQ(QDir(data).entryList(QDir::Files | QDir::Hidden), QStringList());
    // With room again the same folder starts.
    EXPECT_FALSE(findStartupProblem(data, r.filePath("Desk/Varnoke/Varnoke"), true, r.filePath("Temp")).has_value());
}

TEST(StartupCheck, SchemaVersionAboveThirteenStopsAndChangesNothing) {
    // 0 is what SQLite reports when user_version was never set, 13 is the last version accepted
    // and 14 the first refused.
    for (int version : {0, 13, 14}) {
        QTemporaryDir data;
        const QString file = makeDatabase(data.path(), version);
        const QByteArray before = test::fileBytes(file);
        const auto problem = findStartupProblem(data.path(), "/opt/varnoke/Varnoke", false, "/tmp");
        if (version > 13) EXPECT_EQ(problem, QString::fromUtf8(kOlderThanDataText));
        else EXPECT_FALSE(problem.has_value()) << version;
        EXPECT_EQ(test::fileBytes(file), before) << version;
    }
    QTemporaryDir empty;
    EXPECT_FALSE(findStartupProblem(empty.path(), "/opt/varnoke/Varnoke", false, "/tmp").has_value());
    QFile junk(QDir(empty.path()).filePath("varnoke.sqlite"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a database at all, just text that is long enough to be read as a header.....");
    junk.close();
    // No value is different from version 0: there is nothing to compare with 13, so the startup
    // check lets this file pass.
    EXPECT_FALSE(schemaVersionOf(junk.fileName()).has_value());
    EXPECT_FALSE(findStartupProblem(empty.path(), "/opt/varnoke/Varnoke", false, "/tmp").has_value());
}

TEST(Version, LabelFromTheBuildNumber) {
    // The expected texts are literals, so a new version or build number fails here until they are
    // changed too.
    EXPECT_STREQ(appVersion, "1.3.0+20");
    EXPECT_STREQ(displayVersion, "V1.3.0");
    EXPECT_EQ(versionLabel(), "V1.3.0 (build 20)");
}
