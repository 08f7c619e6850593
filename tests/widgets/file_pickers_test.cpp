#include "support/test_util.h"
#include "widgets/file_pickers.h"

#include <QFileDialog>
#include <QWidget>

#include <gtest/gtest.h>

using namespace varnoke;

TEST(FilePickers, ThePlatformFolderPickerCarriesTheConfirmTextAndAnswersByFuture) {
    QWidget window;
    window.show();
    auto answer = filePickers().chooseFolder(&window, QStringLiteral("Use for backups"));
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = window.findChild<QFileDialog*>()) != nullptr; }));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Use for backups"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_FALSE(answer.isFinished());
    dialog->reject();
    EXPECT_EQ(test::await(answer), std::nullopt);

    auto file = filePickers().openFile(&window, QStringLiteral("Use this file"),
                                       {{QStringLiteral("Varnoke backup"), {QStringLiteral("varnoke"), QStringLiteral("sqlite")}}});
    ASSERT_TRUE(test::waitUntil([&] {
        dialog = nullptr;
        for (auto* d : window.findChildren<QFileDialog*>())
            if (d->isVisible()) dialog = d;
        return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Varnoke backup (*.varnoke *.sqlite)")});
    dialog->selectFile(QStringLiteral("/tmp/x.varnoke"));
    emit dialog->fileSelected(QStringLiteral("/tmp/x.varnoke"));
    EXPECT_EQ(test::await(file), QStringLiteral("/tmp/x.varnoke"));
    dialog->reject();
}
