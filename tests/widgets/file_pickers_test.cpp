/*
 * Drives the platform's file and folder pickers the way a person would and checks what their
 * futures give back. Each picker is opened under a window, its QFileDialog is found among the
 * window's children, and the dialog is then turned down or given a path. A picker turned down
 * answers with std::nullopt, a chosen file with its path. The second test points HOME at a
 * temporary folder to learn where each picker starts.
 */
#include "support/test_util.h"
#include "widgets/file_pickers.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace varnoke;

TEST(FilePickers, ThePlatformFolderPickerCarriesTheConfirmTextAndAnswersByFuture) {
    QWidget window;
    window.show();
    auto answer = filePickers().chooseFolder(&window, QStringLiteral("Use for backups"));
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = window.findChild<QFileDialog*>()) != nullptr; }));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Use for backups"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    // The future stays open while the dialog is up; rejecting the dialog is what completes it.
    EXPECT_FALSE(answer.isFinished());
    dialog->reject();
    EXPECT_EQ(test::await(answer), std::nullopt);

    auto file = filePickers().openFile(&window, QStringLiteral("Use this file"),
                                       {{QStringLiteral("Varnoke backup"), {QStringLiteral("varnoke"), QStringLiteral("sqlite")}}});
    // The folder dialog rejected above may still be a hidden child of the window, so only a
    // visible one counts. The pointer is cleared on each try so that the old dialog isn't taken
    // for the new one.
    ASSERT_TRUE(test::waitUntil([&] {
        dialog = nullptr;
        for (auto* d : window.findChildren<QFileDialog*>())
            if (d->isVisible()) dialog = d;
        return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Varnoke backup (*.varnoke *.sqlite)")});
    dialog->selectFile(QStringLiteral("/tmp/x.varnoke"));
    // The signal is emitted by hand as the person's confirmation, so no file has to exist at that
    // path.
    emit dialog->fileSelected(QStringLiteral("/tmp/x.varnoke"));
    EXPECT_EQ(test::await(file), QStringLiteral("/tmp/x.varnoke"));
    dialog->reject();
}

// The pickers open in the documents folder, not where the program was started; choosing a folder
// again opens in the one chosen before.
TEST(FilePickers, ThePlatformPickersStartInTheDocumentsFolderOrTheFolderChosenBefore) {
    QTemporaryDir home, chosen;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    // Asked for after HOME is changed, so that on Linux the answer follows the temporary home. The
    // folder is then created, because canonicalPath() gives an empty string for one that doesn't
    // exist.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(documents);
    QWidget window;
    window.show();
    struct Case {
        const char* what;
        // A function, not a future, so each dialog opens only when the loop reaches its case.
        std::function<QFuture<std::optional<QString>>()> open;
        QString start;
    };
    // Never created, so a remembered folder that is gone falls back to documents.
    const QString missing = chosen.filePath(QStringLiteral("gone"));
    const QList<Case> cases = {
        {"open", [&] { return filePickers().openFile(&window, QStringLiteral("Use this file"), {}); }, documents},
        {"save", [&] { return filePickers().saveFile(&window, QStringLiteral("Save"), QStringLiteral("a.csv"), {}); }, documents},
        {"folder", [&] { return filePickers().chooseFolder(&window, QStringLiteral("Use")); }, documents},
        {"folder again", [&] { return filePickers().chooseFolder(&window, QStringLiteral("Use"), chosen.path()); }, chosen.path()},
        {"folder gone", [&] { return filePickers().chooseFolder(&window, QStringLiteral("Use"), missing); }, documents},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto answer = c.open();
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            dialog = nullptr;
            for (auto* d : window.findChildren<QFileDialog*>())
                if (d->isVisible()) dialog = d;
            return dialog != nullptr;
        }));
        // Canonical paths are compared so that a symbolic link in the temporary path makes no
        // difference.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(c.start).canonicalPath());
        dialog->reject();
        EXPECT_EQ(test::await(answer), std::nullopt);
    }
    qputenv("HOME", oldHome);
}
