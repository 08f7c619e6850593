/*
 * Works the settings page as an owner does, from setup and PIN to typing and clicking, and
 * compares the widgets with the stored settings row. Two ways of saving are covered: the shop's
 * details wait for Save, while switches, drop-downs and logos are written at once. Writes finish
 * later on the database worker, so the tests wait for a message or a stored value before they
 * check the rest. Logos are drawn in memory, written to a temporary folder and handed over by a
 * fake file picker.
 */
#include "features/settings/settings_screen.h"

#include "data/db_errors.h"
#include "domain/pin_hash.h"
#include "features/app_shell.h"
#include "features/bring_your_data.h"
#include "features/settings/logo_blocks.h"
#include "features/setup/shop_fixture.h"
#include "kolv_ui/kolv_dialog.h"
#include "l10n/strings.h"
#include "support/fake_pickers.h"
#include "widgets/page_stack.h"
#include "widgets/phone_field.h"
#include "widgets/shared_controls.h"
#include "widgets/snack_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QBuffer>
#include <QPlainTextEdit>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QApplication>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// PNG loses nothing, so the exact greys painted by the helpers below are the ones the logo
// analysis gets to see.
QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A dark mark on a white page: prints well.
QByteArray darkLogo() {
    // The mark covers 180 x 120 of 300 x 200 pixels, which is 21600 of 60000 or 36 %, with white
    // on all four sides.
    QImage image(300, 200, QImage::Format_ARGB32);
    // A new QImage starts with undefined pixels, so it has to be filled before anything is painted
    // on it.
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(60, 40, 180, 120, Qt::black);
    return png(image);
}
// A pale grey mark on white: hardly shows on paper, but can be darkened.
QByteArray paleLogo() {
    // Has the same size and mark as the dark logo. Only the grey, 210 of 255, differs, so a
    // different verdict comes from the lightness alone.
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(60, 40, 180, 120, QColor(210, 210, 210));
    return png(image);
}
// A photograph-like dark full background.
QByteArray darkPhoto() {
    QImage image(300, 200, QImage::Format_ARGB32);
    // Nearly the whole picture stays dark: the light patch is 40 x 40, or 1600 of 60000 pixels,
    // under 3 %.
    image.fill(QColor(20, 20, 30));
    QPainter p(&image);
    p.fillRect(20, 20, 40, 40, QColor(200, 200, 200));
    return png(image);
}

// Starts each test logged in with the settings page open. Tests put the paths to be picked into
// pickers->answers and read the dialogs asked for from pickers->asked. A failed ASSERT in SetUp
// keeps the test body from running.
struct SettingsTest : ::testing::Test {
    ShopFixture app{QSize(1280, 900)};
    PickersGuard pickers;
    // Kept because logging in again after a restart needs the user's id.
    qint64 owner = 0;

    void SetUp() override {
        ASSERT_TRUE(app.shows(StartupGate::Shows::setup));
        // The tour is marked seen before the shell comes: else it may open over the test.
        owner = app.setUpAndLogIn(QStringLiteral("Nimal"), QStringLiteral("1234"), true);
        ASSERT_TRUE(app.shows(StartupGate::Shows::shell));
        openSettings();
    }

    // As an owner does it: Settings in the header, then the PIN.
    void openSettings() {
        ASSERT_TRUE(waitUntil([&] { return app.find<QWidget>(QStringLiteral("headerSettings")) != nullptr; }));
        pump(50);
        app.click(QStringLiteral("headerSettings"));
        ASSERT_TRUE(waitUntil([&] { return app.find<QLineEdit>(QStringLiteral("pinBox")) != nullptr; }));
        QTest::keyClicks(app.find<QLineEdit>(QStringLiteral("pinBox")), QStringLiteral("1234"));
        app.click(QStringLiteral("pinOk"));
        ASSERT_TRUE(waitUntil([&] { return app.find<QWidget>(QStringLiteral("settingsForm")) != nullptr; }));
        pump(50);
    }
    // Null once the page has closed, so a test that leaves the page has to check it before use.
    SettingsScreen* screen() { return app.find<SettingsScreen>(QStringLiteral("settingsScreen")); }
    QString snack() { return snackBarText(screen()); }
    LogoBlock* block(bool bw) { return app.find<LogoBlock>(bw ? QStringLiteral("bwLogoBlock") : QStringLiteral("colourLogoBlock")); }
    // Each logo is examined after its block appears or changes. Warnings and previews may be out
    // of date until both blocks report that they are ready.
    bool analysed() { return waitUntil([&] { return block(false)->analysisReady() && block(true)->analysisReady(); }); }
    // The preview label says in its "shows" property what it displays. The tests here meet "empty"
    // and "logo".
    QString shows(bool bw) {
        return app.find<QLabel>(bw ? QStringLiteral("bwLogoPreview") : QStringLiteral("colourLogoPreview"))->property("shows").toString();
    }
    // isHidden() tells whether the widget itself was hidden, whatever its parents do. A widget
    // that does not exist counts as not visible, so the same check serves pages that leave it out.
    bool visible(const QString& name) {
        auto* w = app.find<QWidget>(name);
        return w && !w->isHidden();
    }
    // The file object closes when the function returns, so the bytes are on disk before the picker
    // hands the path to the program.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = app.dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
};

TEST_F(SettingsTest, SavedDetailsAndSwitchesPersistAcrossARestart) {
    app.shoot(app.root.get(), QStringLiteral("settings_top"));
    // The spaces around the name and the address are there to be trimmed: "  New Name " has to be
    // stored as "New Name".
    app.type(QStringLiteral("settingsShopName"), QStringLiteral("  New Name "));
    app.type(QStringLiteral("settingsAddress"), QStringLiteral(" 5 Temple Road "));
    app.type(QStringLiteral("settingsPhone"), QStringLiteral("077 123 4567"));
    QTest::keyClicks(app.find<QPlainTextEdit>(QStringLiteral("settingsBillNote")), QStringLiteral("Thank you"));
    app.click(QStringLiteral("paperA4"));
    // Nothing is written before Save.
    pump(50);
    EXPECT_EQ(app.settings().shopName, QStringLiteral("Lanka Stores"));
    app.click(QStringLiteral("settingsSave"));
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Settings saved"); }));
    app.find<QCheckBox>(QStringLiteral("jobsOnSwitch"))->click();
    auto* lock = app.find<QComboBox>(QStringLiteral("autoLockChoice"));
    lock->setCurrentIndex(2);
    // setCurrentIndex from code does not send activated, which Qt sends when a user picks an
    // entry. The page saves on that signal, so it is sent by hand.
    emit lock->activated(2);
    // The switch and the drop-down are two separate writes, so the test waits until both are
    // stored.
    ASSERT_TRUE(waitUntil([&] { return app.settings().autoLockMinutes == 15 && app.settings().jobsOn; }));
    Setting s = app.settings();
    EXPECT_EQ(s.shopName, QStringLiteral("New Name"));
    EXPECT_EQ(s.address, std::optional<QString>(QStringLiteral("5 Temple Road")));
    // The national form loses its leading 0 and gains the country code, 077 123 4567 becoming
    // +94771234567. After the restart the field shows the number without the code, as 77 123 4567.
    EXPECT_EQ(s.phone, std::optional<QString>(QStringLiteral("+94771234567")));
    EXPECT_EQ(s.billNote, std::optional<QString>(QStringLiteral("Thank you")));
    EXPECT_EQ(s.receiptPaperSize, QStringLiteral("a4"));

    test::await(app.root->restart());
    // The PIN page instead of the setup page shows that the restarted program found the shop in
    // its database.
    ASSERT_TRUE(app.shows(StartupGate::Shows::pin));
    test::logIn(app.scope(), owner);
    ASSERT_TRUE(app.shows(StartupGate::Shows::shell));
    openSettings();
    EXPECT_EQ(app.edit(QStringLiteral("settingsShopName"))->text(), QStringLiteral("New Name"));
    EXPECT_EQ(app.edit(QStringLiteral("settingsPhone"))->text(), QStringLiteral("77 123 4567"));
    EXPECT_TRUE(app.find<QRadioButton>(QStringLiteral("paperA4"))->isChecked());
    EXPECT_TRUE(app.find<QCheckBox>(QStringLiteral("jobsOnSwitch"))->isChecked());
    EXPECT_EQ(app.find<QComboBox>(QStringLiteral("autoLockChoice"))->currentText(), QStringLiteral("15 minutes"));
}

TEST_F(SettingsTest, AFailedImmediateWritePutsTheSwitchBackAndSaysWhy) {
    // The file refuses every change of the settings row.
    test::await(app.db().run([](Executor& ex) {
        // The trigger stops any UPDATE of the settings row but leaves reading alone, so the stored
        // values can still be compared at the end.
        ex.execute(QStringLiteral("CREATE TRIGGER refuse_settings BEFORE UPDATE ON settings "
                                  "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    }));
    auto* jobs = app.find<QCheckBox>(QStringLiteral("jobsOnSwitch"));
    ASSERT_FALSE(jobs->isChecked());
    jobs->click();
    // The owner gets the program's own wording, kDbUnreadableMessage, in place of the raw error
    // text that the trigger raises.
    ASSERT_TRUE(waitUntil([&] { return snack() == QString::fromUtf8(kDbUnreadableMessage); }));
    // The click had already turned the switch on. It must go back, or the page would show a
    // setting that was never stored.
    EXPECT_FALSE(jobs->isChecked());
    auto* lock = app.find<QComboBox>(QStringLiteral("autoLockChoice"));
    lock->setCurrentIndex(2);
    emit lock->activated(2);
    // Index 2 is 15 minutes, so the text returns to "5 minutes" only if the failed write puts the
    // drop-down back.
    ASSERT_TRUE(waitUntil([&] { return lock->currentText() == QStringLiteral("5 minutes"); }));
    EXPECT_FALSE(app.settings().jobsOn);
    EXPECT_EQ(app.settings().autoLockMinutes, 5);
}

TEST_F(SettingsTest, SaveChecksTheFormAndWritesNothingOnAFault) {
    struct Case {
        const char* name;
        const char* phone;
        const char* nameError;
        const char* phoneError;
    };
    // A name of spaces counts as missing, while an empty phone is allowed. The last row has both
    // faults and expects both messages, so the check does not stop at the first one.
    const Case cases[] = {
        {"", "", "Required", ""},
        {"   ", "", "Required", ""},
        {"Shop", "12", "", "That is not a valid Sri Lanka phone number."},
        {"", "abc12", "Required", "That is not a valid Sri Lanka phone number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "|" + c.phone);
        app.type(QStringLiteral("settingsShopName"), QString::fromUtf8(c.name));
        app.type(QStringLiteral("settingsPhone"), QString::fromUtf8(c.phone));
        app.click(QStringLiteral("settingsSave"));
        pump(50);
        EXPECT_EQ(app.errorOf(QStringLiteral("settingsShopName")), QString::fromUtf8(c.nameError));
        EXPECT_EQ(app.errorOf(QStringLiteral("settingsPhone")), QString::fromUtf8(c.phoneError));
        // A page that is not busy has no write under way: Save stopped at the check.
        EXPECT_FALSE(screen()->busy());
    }
    EXPECT_EQ(app.settings().shopName, QStringLiteral("Lanka Stores"));
    // Another country's number read for that country.
    app.type(QStringLiteral("settingsShopName"), QStringLiteral("Shop"));
    // The country is set before the number is typed. The digits that are valid for Sri Lanka are
    // refused for India, and the message appears without another press of Save.
    app.find<PhoneField>(QStringLiteral("settingsPhone"))->setCountry(QStringLiteral("IN"));
    app.type(QStringLiteral("settingsPhone"), QStringLiteral("077 123 4567"));
    EXPECT_EQ(app.errorOf(QStringLiteral("settingsPhone")), QStringLiteral("That is not a valid India phone number."));
}

TEST_F(SettingsTest, DropDownsShowTheStoredValueOrTheirFallback) {
    // Neither 10 minutes nor 20 days is among the choices offered, so the drop-downs have to fall
    // back to 5 minutes and 14 days.
    test::await(app.scope().read(settingsRepoProvider)->setAutoLockMinutes(10));
    test::await(app.scope().read(settingsRepoProvider)->setQuotationDays(20));
    auto* lock = app.find<QComboBox>(QStringLiteral("autoLockChoice"));
    auto* days = app.find<QComboBox>(QStringLiteral("quotationDaysChoice"));
    // "14 days" is also what the page shows before the write, so the stored 20 is waited for as
    // well.
    ASSERT_TRUE(waitUntil([&] { return app.settings().quotationDays == 20 && days->currentText() == QStringLiteral("14 days"); }));
    EXPECT_EQ(lock->currentText(), QStringLiteral("5 minutes"));
    // The fallback is for display alone: showing 5 minutes must not overwrite the stored 10.
    EXPECT_EQ(app.settings().autoLockMinutes, 10);
    EXPECT_EQ(lock->itemText(3), QStringLiteral("Never"));
    EXPECT_EQ(lock->itemText(0), QStringLiteral("1 minute"));
}

// Scrolling the page with the wheel while the pointer passes over a drop-down scrolls the page
// and changes no setting.
TEST_F(SettingsTest, TheWheelOverADropDownScrollsThePageAndChangesNothing) {
    auto* scroll = app.find<QScrollArea>(QStringLiteral("settingsScroll"));
    QComboBox* combos[] = {
        app.find<LanguageDropdown>(QStringLiteral("appLanguageDropdown"))->combo(),
        app.find<LanguageDropdown>(QStringLiteral("billLanguageDropdown"))->combo(),
        app.find<QComboBox>(QStringLiteral("autoLockChoice")),
        app.find<QComboBox>(QStringLiteral("quotationDaysChoice")),
    };
    for (QComboBox* combo : combos) {
        SCOPED_TRACE(combo->objectName().toStdString() + " " + combo->currentText().toStdString());
        // Back to the top before each drop-down, so that a position above 0 comes from this turn
        // of the wheel and not from the one before.
        scroll->verticalScrollBar()->setValue(0);
        const QString shown = combo->currentText();
        const QPoint at = combo->rect().center();
        // An angle of -120 is one notch of an ordinary wheel towards the user, which scrolls down.
        QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // sendEvent returns after the event has been handled, so the scroll bar can be read
        // straight away.
        QApplication::sendEvent(combo, &wheel);
        EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
        EXPECT_EQ(combo->currentText(), shown);
    }
    // A write, had one been sent, runs on the database worker before this read.
    const Setting s = app.settings();
    EXPECT_EQ(s.appLanguage, QStringLiteral("en"));
    EXPECT_EQ(s.billLanguage, QStringLiteral("en"));
    EXPECT_EQ(s.autoLockMinutes, 5);
    EXPECT_EQ(s.quotationDays, 14);
}

TEST_F(SettingsTest, SinhalaSwitchesThePageAndKeepsWhatWasTyped) {
    app.type(QStringLiteral("settingsShopName"), QStringLiteral("Typed"));
    auto* combo = app.find<LanguageDropdown>(QStringLiteral("appLanguageDropdown"))->combo();
    // The entry is looked up by its data and falls back to the second entry if no data matches.
    const int si = combo->findData(QStringLiteral("si")) >= 0 ? combo->findData(QStringLiteral("si")) : 1;
    combo->setCurrentIndex(si);
    emit combo->activated(si);
    // The button's words change when the page has taken up the new language, which is later than
    // the choice itself.
    ASSERT_TRUE(waitUntil([&] {
        return app.find<QPushButton>(QStringLiteral("settingsSave"))->text() == S::sinhala().save();
    }));
    EXPECT_EQ(app.settings().appLanguage, QStringLiteral("si"));
    // The typed name was never saved, so a page that refilled its fields from the database would
    // show "Lanka Stores" here.
    EXPECT_EQ(app.edit(QStringLiteral("settingsShopName"))->text(), QStringLiteral("Typed"));
    app.shoot(app.root.get(), QStringLiteral("settings_si"));
}

TEST_F(SettingsTest, RestoreAsksToConfirmReplacing) {
    std::vector<bool> calls;
    const BringYourData program = setBringYourData([&calls](QWidget*, ProviderScope&, bool confirm) {
        calls.push_back(confirm);
        return QtFuture::makeReadyFuture();
    });
    app.click(QStringLiteral("restoreFromBackup"));
    setBringYourData(program);
    // A list with one true means one call, and that call asked for confirmation.
    EXPECT_EQ(calls, std::vector<bool>{true});
}

TEST_F(SettingsTest, UploadingALogoShowsItAndItsBlackAndWhiteForm) {
    ASSERT_TRUE(analysed());
    EXPECT_FALSE(app.find<QCheckBox>(QStringLiteral("rollLogoColour"))->isEnabled());
    EXPECT_EQ(shows(false), QStringLiteral("empty"));
    // Cancelling changes nothing and says nothing.
    pickers->answers.clear();
    app.click(QStringLiteral("colourLogoUpload"));
    // There is no event to wait for when nothing should happen, so a short fixed time has to do.
    pump(100);
    EXPECT_TRUE(snack().isEmpty());

    pickers->answers = {writeFile(QStringLiteral("logo.png"), darkLogo())};
    app.click(QStringLiteral("colourLogoUpload"));
    // The cancelled dialog was counted too, which makes this the second.
    ASSERT_EQ(pickers->asked.size(), 2u);
    EXPECT_EQ(pickers->asked.back().confirmText, QStringLiteral("Upload logo"));
    EXPECT_EQ(pickers->asked.back().groups.at(0).extensions, (QStringList{"png", "jpg", "jpeg"}));
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Logo saved"); }));
    // One upload fills both blocks: the roll's preview shows a logo although no black-and-white
    // one was stored.
    ASSERT_TRUE(waitUntil([&] { return app.settings().logoPng.has_value() && shows(true) == QStringLiteral("logo"); }));
    ASSERT_TRUE(analysed());
    EXPECT_EQ(shows(false), QStringLiteral("logo"));
    // The roll borrows the colour logo: the note, Upload, no Remove.
    EXPECT_TRUE(visible(QStringLiteral("bwLogoNote")));
    EXPECT_EQ(app.find<QPushButton>(QStringLiteral("bwLogoUpload"))->text(), QStringLiteral("Upload logo"));
    EXPECT_FALSE(visible(QStringLiteral("bwLogoRemove")));
    EXPECT_EQ(app.find<QPushButton>(QStringLiteral("colourLogoUpload"))->text(), QStringLiteral("Change logo"));
    EXPECT_TRUE(visible(QStringLiteral("colourLogoRemove")));
    // Colour on the roll needs a colour logo, so the switch is enabled by the upload and disabled
    // again by the removal below.
    EXPECT_TRUE(waitUntil([&] { return app.find<QCheckBox>(QStringLiteral("rollLogoColour"))->isEnabled(); }));
    auto* scroll = app.find<QScrollArea>(QStringLiteral("settingsScroll"));
    scroll->ensureWidgetVisible(block(true));
    app.shoot(app.root.get(), QStringLiteral("settings_logos"));

    app.click(QStringLiteral("colourLogoRemove"));
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Logo removed") && !app.settings().logoPng; }));
    EXPECT_TRUE(waitUntil([&] { return !app.find<QCheckBox>(QStringLiteral("rollLogoColour"))->isEnabled(); }));
}

TEST_F(SettingsTest, UnreadableOrTooLargeFilesAreRefused) {
    const QByteArray logo = darkLogo();
    struct Case {
        const char* file;
        QByteArray bytes;
        bool stored;
    };
    // Zeros after the end of a PNG do not change its picture, so padding sets the file's size
    // exactly. The second file has kMaxLogoFileBytes bytes and is accepted, and the third has one
    // byte more and is refused.
    const Case cases[] = {
        {"empty.png", QByteArray("not a picture"), false},
        {"just-big-enough.png", logo + QByteArray(int(kMaxLogoFileBytes) - logo.size(), '\0'), true},
        {"too-big.png", logo + QByteArray(int(kMaxLogoFileBytes) - logo.size() + 1, '\0'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The logo stored by an earlier case is removed, as it would otherwise pass for one stored
        // by this case.
        test::await(app.scope().read(settingsRepoProvider)->setLogoBw(std::nullopt));
        // An empty message replaces the last one. The first and third cases expect the same words,
        // and an old message would end the wait too early.
        showSnackBar(screen(), QString());
        pickers->answers = {writeFile(QString::fromUtf8(c.file), c.bytes)};
        app.click(QStringLiteral("bwLogoUpload"));
        const QString expected = c.stored ? QStringLiteral("Logo saved")
                                          : QStringLiteral("Varnoke can't read that file. Please pick a PNG or JPG picture.");
        ASSERT_TRUE(waitUntil([&] { return snack() == expected; }, 10000));
        EXPECT_EQ(app.settings().logoBwPng.has_value(), c.stored);
    }
}

TEST_F(SettingsTest, WarningsAndMakeItDark) {
    // Written through the repository, past the file picker, so the page has to notice a change
    // that it did not make itself.
    test::await(app.scope().read(settingsRepoProvider)->setLogo(paleLogo()));
    ASSERT_TRUE(waitUntil([&] { return visible(QStringLiteral("colourLogoLight")) && visible(QStringLiteral("bwLogoLight")); }));
    EXPECT_TRUE(visible(QStringLiteral("colourLogoLightFix")));
    // The roll's block shows the colour logo and offers no fix of its own.
    EXPECT_FALSE(app.find<QWidget>(QStringLiteral("bwLogoLightFix")));
    // The logo is copied before the fix so the stored bytes can be compared afterwards.
    const QByteArray before = *app.settings().logoPng;
    app.click(QStringLiteral("colourLogoLightFix"));
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Logo made dark"); }, 10000));
    EXPECT_NE(*app.settings().logoPng, before);
    // The darkened logo is examined again, and the warning goes when it no longer counts as light.
    ASSERT_TRUE(waitUntil([&] { return !visible(QStringLiteral("colourLogoLight")); }));

    test::await(app.scope().read(settingsRepoProvider)->setLogoBw(darkPhoto()));
    ASSERT_TRUE(waitUntil([&] { return visible(QStringLiteral("bwLogoTooDark")); }));
    // The roll now has a logo of its own, so it can be removed and the note about borrowing the
    // colour logo is gone.
    EXPECT_TRUE(visible(QStringLiteral("bwLogoRemove")));
    EXPECT_FALSE(visible(QStringLiteral("bwLogoNote")));
}

TEST(LogoAnalysis, NoneForNoLogoOrAnUnreadableOne) {
    {
        auto l = analyseLogo(paleLogo());
        ASSERT_TRUE(l);
        EXPECT_TRUE(l->check.isLight);
        // Light and usable are separate verdicts: a pale logo gets a warning but can still be
        // printed once darkened.
        EXPECT_TRUE(l->check.isUsable);
        auto d = analyseLogo(darkPhoto());
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->check.isTooDark);
    }
    // No logo and bytes that are not a picture give the same empty result, so callers have one
    // case to handle.
    EXPECT_FALSE(analyseLogo(std::nullopt));
    EXPECT_FALSE(analyseLogo(QByteArray("junk")));
    const auto look = analyseLogo(darkLogo());
    ASSERT_TRUE(look);
    EXPECT_FALSE(look->check.isLight);
    EXPECT_FALSE(look->thermal.isEmpty());
}

} // namespace

namespace {

TEST_F(SettingsTest, LeavingWithUnsavedDetailsAsksWhetherToSaveThem) {
    // Taken while the page is open, because screen() is null after it has closed and the stack is
    // still needed then.
    PageStack* pages = PageStack::of(screen());
    // Looked up at each use, as the dialog exists only while the question is open.
    const auto prompt = [&] { return app.find<KolvDialog>(QStringLiteral("unsavedSettings")); };
    const auto back = [&] { app.click(QStringLiteral("settingsBack")); };
    // Nothing typed: the page goes at once.
    back();
    ASSERT_TRUE(waitUntil([&] { return pages->depth() == 0; }));
    EXPECT_FALSE(prompt());
    pump(50);

    struct Case {
        const char* typed;
        const char* answer;  // the prompt's button, or "" for Escape
        bool leaves;
        const char* stored;
    };
    // The order matters. The second and third cases stay on the page, so the next one types over
    // their text without opening Settings again. The case that stores a new name comes last,
    // because the others expect "Lanka Stores". In the third, saving is refused for a blank name
    // and the page must not close.
    const Case cases[] = {
        {"Kandy Traders", "unsavedDiscard", true, "Lanka Stores"},
        {"Kandy Traders", "", false, "Lanka Stores"},
        {"  ", "unsavedSave", false, "Lanka Stores"},
        {"Kandy Traders", "unsavedSave", true, "Kandy Traders"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + "|" + c.answer);
        if (pages->depth() == 0) openSettings();
        // A failed ASSERT inside openSettings returns from that function alone, so the test has to
        // stop itself here.
        if (HasFatalFailure()) return;
        app.type(QStringLiteral("settingsShopName"), QString::fromUtf8(c.typed));
        EXPECT_TRUE(screen()->hasUnsavedEdits());
        back();
        ASSERT_TRUE(waitUntil([&] { return prompt() && prompt()->isVisible(); }));
        EXPECT_EQ(prompt()->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Save the changes?"));
        if (*c.answer) app.click(QString::fromUtf8(c.answer));
        else QTest::keyClick(prompt(), Qt::Key_Escape);
        if (c.leaves) {
            ASSERT_TRUE(waitUntil([&] { return pages->depth() == 0; }));
            pump(50);
        } else {
            pump(100);
            ASSERT_EQ(pages->depth(), 1);
            // Staying on the page must not cost the owner the text, even when it is a name that
            // cannot be saved.
            EXPECT_EQ(app.edit(QStringLiteral("settingsShopName"))->text(), QString::fromUtf8(c.typed));
        }
        // A save may still be running, or the page may be gone already. Either way the stored name
        // is read after the write.
        ASSERT_TRUE(waitUntil([&] { return !screen() || !screen()->busy(); }));
        EXPECT_EQ(app.settings().shopName, QString::fromUtf8(c.stored));
    }
    // Saved details are no longer unsaved: the page goes without asking.
    openSettings();
    EXPECT_FALSE(screen()->hasUnsavedEdits());
    back();
    ASSERT_TRUE(waitUntil([&] { return pages->depth() == 0; }));
}

} // namespace

namespace {

// The shop's details stand at the top, the form's Save far below the bill looks: while there are
// unsaved edits a Save stays in view, in either language, and goes once they are saved.
TEST_F(SettingsTest, ASaveStaysInViewWhileTheDetailsHaveUnsavedEdits) {
    for (const char* language : {"en", "si"}) {
        SCOPED_TRACE(language);
        if (QString::fromLatin1(language) == QStringLiteral("si")) {
            test::await(SettingsRepo(app.db()).setBothLanguages(QStringLiteral("si")));
            ASSERT_TRUE(waitUntil([&] { return screen() && S::of(screen()).isSinhala(); }));
        }
        // Taken after the switch, so the words compared below are in the language of this round.
        const S& s = S::of(screen());
        auto* scroll = app.find<QScrollArea>(QStringLiteral("settingsScroll"));
        auto* name = app.edit(QStringLiteral("settingsShopName"));
        scroll->ensureWidgetVisible(name);
        pump(50);
        // A Save the owner can see and press: inside the window, and inside the scrolled view.
        auto saveInView = [&]() -> QPushButton* {
            for (const char* which : {"settingsSave", "settingsSaveBarButton"}) {
                auto* b = app.find<QPushButton>(QString::fromLatin1(which));
                // Qt calls a widget visible even when it is scrolled out of sight, so the checks
                // after this one compare positions.
                if (!b || !b->isVisible()) continue;
                const QRect inWindow(b->mapTo(app.root.get(), QPoint(0, 0)), b->size());
                if (!app.root->rect().contains(inWindow)) continue;
                // A button inside the scroll area must also lie within its viewport. One outside
                // that area has no viewport to be cut by and skips the check.
                if (scroll->isAncestorOf(b) &&
                    !scroll->viewport()->rect().contains(QRect(b->mapTo(scroll->viewport(), QPoint(0, 0)), b->size())))
                    continue;
                return b;
            }
            return nullptr;
        };
        EXPECT_FALSE(visible(QStringLiteral("settingsSaveBar"))) << "a Save bar with nothing to save";
        QTest::mouseClick(name, Qt::LeftButton);
        // The keys go to the widget with the focus, so this makes sure that the click has put it
        // in the name field.
        ASSERT_EQ(QApplication::focusWidget(), name);
        // End moves the cursor behind the stored name, which is extended and not replaced: "Lanka
        // Stores Traders" after the first round, with a second " Traders" after the next.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" Traders"));
        pump(50);
        QPushButton* save = saveInView();
        ASSERT_NE(save, nullptr) << "no Save in view beside the edited details";
        EXPECT_EQ(save->text(), s.saveChanges());
        app.shoot(app.root.get(), QStringLiteral("settings_save_in_view_") + QString::fromLatin1(language));
        QTest::mouseClick(save, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return snack() == s.settingsSaved(); }));
        EXPECT_TRUE(app.settings().shopName.endsWith(QStringLiteral(" Traders")));
        // Once the details are stored there is nothing left to save, and the bar must be gone
        // before the next round starts.
        EXPECT_FALSE(visible(QStringLiteral("settingsSaveBar")));
    }
}

} // namespace
