/*
 * Checks which folder the shop's data goes to: one named "Shop Data" beside the program when it
 * exists, otherwise a per-user folder below XDG_DATA_HOME.
 */
#include "data/data_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace varnoke;

TEST(DataFolder, PortableOnlyWithAShopDataFolder) {
    QTemporaryDir dir;
    // Only the path matters here; no program file is created.
    const QString program = QDir(dir.path()).filePath("Varnoke");
    EXPECT_FALSE(portableDataFolder(program).has_value());
    QFile file(QDir(dir.path()).filePath("Shop Data"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(portableDataFolder(program).has_value()) << "a file of that name is no data folder";
    // The plain file has to go first, since mkdir fails while the name is taken.
    QFile::remove(file.fileName());
    ASSERT_TRUE(QDir(dir.path()).mkdir("Shop Data"));
    EXPECT_EQ(portableDataFolder(program), QDir(dir.path()).filePath("Shop Data"));
}

TEST(DataFolder, PerUserFolderIsCreated) {
    QTemporaryDir home;
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    // Set before the call, so that the per-user folder lands inside the temporary home.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    const QString folder = perUserDataFolder();
    EXPECT_EQ(folder, home.path() + "/Ostrivane/Varnoke");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The test program has no "Shop Data" beside it, so the data folder is the per-user one.
    EXPECT_EQ(varnokeDataDirectorySync(), folder);
    qputenv("XDG_DATA_HOME", old);
}
