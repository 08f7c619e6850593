/*
 * Checks how the backup settings of a data folder are written to disk and read back. The first
 * test fixes the exact bytes of the saved JSON, then loads them again and changes a copy. The
 * second feeds hand-written JSON to the loader and checks which faults cost one value and which
 * cost the whole settings.
 */
#include "data/backup/backup_settings.h"
#include "support/file_bytes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varnoke;
using test::read;
using test::write;

TEST(BackupSettings, SavesAllSevenKeysInOrderAndReadsThemBack) {
    QTemporaryDir dir;
    EXPECT_EQ(BackupSettings::load(dir.path()), BackupSettings{});
    BackupSettings s;
    s.folderPath = QStringLiteral("E:\\Backups\\කඩේ");
    s.lastVersion = QStringLiteral("1.3.0+20");
    // Seven milliseconds must come out padded as ".007", and local time carries no offset.
    s.lastBackupAt = QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59, 7), Qt::LocalTime);
    s.needsOwner = true;
    s.save(dir.path());
    EXPECT_EQ(read(BackupSettings::filePath(dir.path())),
              QByteArray(R"({"folderPath":"E:\\Backups\\)") + QStringLiteral("කඩේ").toUtf8() +
                  R"(","bookmark":null,"lastVersion":"1.3.0+20","lastBackupAt":"2024-03-05T23:59:59.007","lastExternalAt":null,"lastExternalError":null,"needsOwner":true})");
    EXPECT_FALSE(QFile::exists(BackupSettings::filePath(dir.path()) + QStringLiteral(".partial")));
    EXPECT_EQ(BackupSettings::load(dir.path()), s);

    // copyWith: absent keeps, a present none clears.
    BackupSettings::Changes c;
    c.folderPath = std::nullopt;
    c.lastExternalError = std::optional<QString>(QStringLiteral("gone"));
    const BackupSettings t = s.copyWith(c);
    EXPECT_FALSE(t.folderPath);
    EXPECT_EQ(t.lastExternalError, QStringLiteral("gone"));
    EXPECT_EQ(t.lastVersion, s.lastVersion);
    EXPECT_TRUE(t.needsOwner);
}

TEST(BackupSettings, LoadsLeniently) {
    QTemporaryDir dir;
    const QString path = BackupSettings::filePath(dir.path());
    struct Case {
        const char* json;
        bool empty;
        bool needsOwner;
        bool hasBackupAt;
    };
    // A bad flag or date loses just that value: "needsOwner":"true" is text, so it reads as false.
    // A folderPath or bookmark of the wrong type empties everything, so the fifth case loses its
    // valid needsOwner too.
    const std::vector<Case> cases{
        {R"({"folderPath":"F:/x","needsOwner":"true"})", false, false, false},
        {R"({"folderPath":"F:/x","lastBackupAt":5,"needsOwner":true})", false, true, false},
        {R"({"folderPath":"F:/x","lastBackupAt":"yesterday"})", false, false, false},
        {R"({"folderPath":"F:/x","lastBackupAt":"2024-03-05T10:00:00.000123"})", false, false, true},
        {R"({"folderPath":5,"needsOwner":true})", true, false, false},
        {R"({"folderPath":"F:/x","bookmark":{}})", true, false, false},
        {R"(["folderPath"])", true, false, false},
        {"{not json", true, false, false},
    };
    for (const Case& c : cases) {
        write(path, c.json);
        const BackupSettings s = BackupSettings::load(dir.path());
        EXPECT_EQ(!s.folderPath, c.empty) << c.json;
        if (!c.empty) {
            EXPECT_EQ(*s.folderPath, QStringLiteral("F:/x")) << c.json;
        }
        EXPECT_EQ(s.needsOwner, c.needsOwner) << c.json;
        EXPECT_EQ(s.lastBackupAt.has_value(), c.hasBackupAt) << c.json;
    }
    // The folder does not exist and save does not make it, so the failure has to reach the caller.
    EXPECT_THROW(BackupSettings{}.save(dir.filePath(QStringLiteral("missing/folder"))), std::exception);
}
