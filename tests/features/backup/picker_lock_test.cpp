/*
 * Runs one scenario four ways: a file picker is left open, the shop auto-locks behind it, and the
 * picker must vanish without its answer taking effect. PickerCase pairs the place the picker was
 * opened from with how it is answered: the fixture's held picker replies after the lock, while the
 * platform dialog is a real QFileDialog that gets no reply. Order matters: the picker has to be
 * open before the lock delay is shortened, and the PIN screen has to show before the late reply is
 * given.
 */
#include "data/backup/backup_settings.h"
#include "data/repos/sale_repo.h"
#include "features/auto_lock_minute.h"
#include "features/owner_shell_fixture.h"
#include "features/record_pages.h"
#include "printing/pdf_preview.h"
#include "widgets/page_stack.h"

#include <QDir>
#include <QFileDialog>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

enum class Picker { backupFolder, saveCopy };
enum class Answer { late, platformDialog };
struct PickerCase {
    Picker picker;
    Answer answer;
};

// Test names must be unique within the suite, so both halves of the case go in: saveCopy with late
// becomes SaveACopyAnsweredLate.
std::string caseName(const ::testing::TestParamInfo<PickerCase>& info) {
    return std::string(info.param.picker == Picker::backupFolder ? "BackupFolder" : "SaveACopy") +
           (info.param.answer == Answer::late ? "AnsweredLate" : "PlatformDialog");
}

// Counts visible dialogs only, because topLevelWidgets also lists hidden ones that still exist.
QList<QFileDialog*> shownPickers() {
    QList<QFileDialog*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) shown.append(d);
    return shown;
}

struct PickerLock : ::testing::TestWithParam<PickerCase>, OwnerShell {
    void SetUp() override { openShell(); }
    void press(const QString& name) {
        QAbstractButton* b = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (b = shown<QAbstractButton>(name)) && b->isEnabled(); }, 15000)) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

TEST_P(PickerLock, AutoLockTakesThePickerAwayAndALateAnswerChangesNothing) {
    const PickerCase c = GetParam();
    AutoLockMinute minute(60000);
    if (c.answer == Answer::platformDialog) setFilePickers(nullptr);
    else pickers->holdAnswers = true;
    const QString copy = QDir(stick.path()).filePath(QStringLiteral("bill.pdf"));

    if (c.picker == Picker::backupFolder) {
        openSettings();
        press(QStringLiteral("chooseBackupFolder"));
    } else {
        // The receipt page needs a stored sale, so a one-line bill goes straight through the repo
        // instead of the till.
        CheckoutArgs bill;
        bill.userId = owner;
        CartLine line;
        line.name = QStringLiteral("Lamp");
        line.qty = 1;
        line.priceCents = 100000;
        bill.lines = {line};
        const qint64 saleId = await(SaleRepo(*app.scope().read(appDatabaseProvider)).checkout(bill));
        PageStack::of(shown(QStringLiteral("appShell")))->push(RecordPages::receiptPage(saleId));
        auto* preview = waitShown<PdfPreview>(app.root.get(), QString(), 10000);
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(waitUntil([&] { return preview->state() == PdfPreview::State::ready; }, 15000));
        press(QStringLiteral("pdfSaveCopy"));
    }
    if (c.answer == Answer::platformDialog) ASSERT_TRUE(waitUntil([] { return shownPickers().size() == 1; }));
    else ASSERT_TRUE(waitUntil([&] { return pickers->asked.size() == 1; }));

    // The minute stays at 60000 until the picker is open and drops to 300 only now, so the lock
    // cannot come first and leave nothing to take away.
    minute.set(300);
    await(app.scope().read(settingsRepoProvider)->setAutoLockMinutes(1));
    ASSERT_TRUE(app.shows(StartupGate::Shows::pin, 5000));
    pump(100);
    EXPECT_TRUE(shownPickers().isEmpty());

    if (c.answer == Answer::late) pickers->answerNext(c.picker == Picker::backupFolder ? stick.path() : copy);
    // The checks below look for things that must not happen, so a wrongly accepted answer first
    // gets time to act.
    pump(1000);
    EXPECT_FALSE(BackupSettings::load(app.dir.path()).folderPath);
    EXPECT_TRUE(QDir(stick.path()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(copy));
}

INSTANTIATE_TEST_SUITE_P(Cases, PickerLock,
                         ::testing::Values(PickerCase{Picker::backupFolder, Answer::late},
                                           PickerCase{Picker::backupFolder, Answer::platformDialog},
                                           PickerCase{Picker::saveCopy, Answer::late},
                                           PickerCase{Picker::saveCopy, Answer::platformDialog}),
                         caseName);

} // namespace
