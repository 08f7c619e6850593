// Screens that meet a shop file which can no longer be read say so in plain words, in the shop's
// language, and never show the database layer's own text.

#include "data/db_errors.h"
#include "features/backup/full_export_button.h"
#include "features/billing/billing_screen.h"
#include "features/owner_shell_fixture.h"
#include "kolv_ui/kolv_dialog.h"
#include "l10n/strings.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// Each case opens a shop, switches it to Sinhala if asked, takes one of four screens up to its
// read, makes the shop's database unreadable and returns the text the screen then shows. The test
// compares that text with the screen's own wording filled with the translated "unreadable"
// sentence, and checks that no wording of the database layer got through. The order matters:
// opening the shop and changing its language need a readable database, so the damage comes last,
// from inside each screen's method.
enum class Screen { heldSales, billsList, fullCopy, removal };

struct Case {
    Screen screen;
    const char* language;
    const char* name;
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The screen methods return the text they found. Since ASSERT_* works only in functions returning
// void, a step that fails returns a marker such as "<no Sell screen>", which cannot equal the
// expected sentence and so tells where the path broke off.
struct DatabaseTrouble : ::testing::TestWithParam<Case>, OwnerShell {
    void SetUp() override {
        openShell();
        // A failed ASSERT inside openShell() leaves only openShell(), so it has to be looked for
        // here before the shell is used.
        if (HasFatalFailure()) return;
        if (QString::fromLatin1(GetParam().language) == QLatin1String("si")) {
            await(SettingsRepo(app.db()).setBothLanguages(QStringLiteral("si")));
            ASSERT_TRUE(waitUntil([&] { return S::of(app.root.get()).isSinhala(); }));
        }
        pump(100);
    }
    void TearDown() override {
        // The blocking folder goes first, so whatever still runs while dialogs close and events
        // are pumped meets a readable shop. rmdir() just returns false where the damage was never
        // done.
        QDir(app.dir.path()).rmdir(QStringLiteral("varnoke.sqlite-journal"));
        KolvDialog::closeAll(app.root.get());
        pump(50);
    }

    // A rollback journal that cannot be read stands where SQLite looks for one: every read of the
    // shop from now on fails with a disk I/O error, at once (no lock is waited for).
    void damageTheShop() { ASSERT_TRUE(QDir(app.dir.path()).mkdir(QStringLiteral("varnoke.sqlite-journal"))); }

    void press(const QString& name) {
        QAbstractButton* b = nullptr;
        // The button is looked up again on each poll, so one that appears or becomes enabled late
        // still counts. A failed ASSERT ends press() only: the caller carries on, with the test
        // already marked as failed.
        ASSERT_TRUE(waitUntil([&] { return (b = shown<QAbstractButton>(name)) && b->isEnabled(); }, 10000)) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    bool openTab(const char* target) {
        QWidget* item = nullptr;
        // There is no break, so of several visible widgets with the same guideId the last one
        // found is pressed.
        for (QWidget* w : app.root->findChildren<QWidget*>())
            if (w->isVisible() && w->property("guideId").toString() == QLatin1String(target)) item = w;
        if (!item) return false;
        QTest::mouseClick(item, Qt::LeftButton);
        return true;
    }

    // Each screen up to its read, the shop damaged there, and the words it shows.
    QString heldSales() {
        damageTheShop();
        if (!openTab("nav-sell")) return QStringLiteral("<no Sell in the menu>");
        if (!waitShown<BillingScreen>(app.root.get())) return QStringLiteral("<no Sell screen>");
        pump(200);
        press(QStringLiteral("heldButton"));
        QLabel* message = nullptr;
        // The label may be shown before it has words, so both are waited for. After a timeout an
        // empty text comes back and fails the comparison.
        waitUntil([&] { return (message = shown<QLabel>(QStringLiteral("heldMessage"))) && !message->text().isEmpty(); });
        return message ? message->text() : QStringLiteral("<no message in the held sales>");
    }
    QString billsList() {
        damageTheShop();
        if (!openTab("nav-bills")) return QStringLiteral("<no Bills in the menu>");
        QLabel* message = nullptr;
        waitUntil([&] { return (message = shown<QLabel>(QStringLiteral("billListMessage"))) && !message->text().isEmpty(); });
        return message ? message->text() : QStringLiteral("<no message in the bills list>");
    }
    QString fullCopy() {
        openSettings();
        // The folder request stays open until answerNext(), which gives a fixed moment, after the
        // PIN and before the copy, at which to damage the shop.
        pickers->holdAnswers = true;
        press(QStringLiteral("saveFullCopy"));
        // The owner's key is not kept yet: the PIN first.
        if (waitShown<QLineEdit>(app.root.get(), QStringLiteral("pinBox"), 3000)) {
            typeInto(QStringLiteral("pinBox"), QStringLiteral("1234"));
            press(QStringLiteral("pinOk"));
        }
        if (!waitUntil([&] { return pickers->asked.size() == 1; }, 10000)) return QStringLiteral("<no folder asked>");
        // Everything up to the folder question ran on a readable shop; only the work that follows
        // the answer meets the damage.
        damageTheShop();
        pickers->answerNext(stick.path());
        auto* button = shown(QStringLiteral("fullDataExportButton"));
        waitUntil([&] { return !snackBarText(button).isEmpty(); }, 15000);
        return snackBarText(button);
    }
    QString removal() {
        openSettings();
        pickers->holdAnswers = true;
        press(QStringLiteral("removeFromComputer"));
        typeInto(QStringLiteral("removeWordBox"), QStringLiteral("OSTRIVANE"));
        press(QStringLiteral("leavingDialog-go"));
        typeInto(QStringLiteral("pinBox"), QStringLiteral("1234"));
        press(QStringLiteral("pinOk"));
        if (!waitUntil([&] { return pickers->asked.size() == 1; }, 10000)) return QStringLiteral("<no folder asked>");
        damageTheShop();
        pickers->answerNext(stick.path());
        QLabel* body = nullptr;
        waitUntil([&] { return (body = shown<QLabel>(QStringLiteral("tellBody"))) != nullptr; }, 15000);
        return body ? body->text() : QStringLiteral("<no message after the removal>");
    }
};

TEST_P(DatabaseTrouble, TheScreenSaysThatTheShopCannotBeReadInItsLanguage) {
    const S& s = S::of(app.root.get());
    const QString unreadable = s.known(QString::fromUtf8(kDbUnreadableMessage));
    if (s.isSinhala()) {
        // Were the two texts equal, the Sinhala cases would compare English with English and pass
        // without proving a translation.
        ASSERT_NE(unreadable, QString::fromUtf8(kDbUnreadableMessage));
    }
    QString shownText, expected;
    switch (GetParam().screen) {
    case Screen::heldSales:
        shownText = heldSales();
        // replace() changes the string in place, hence the copy of the template. The slot {error}
        // takes the whole translated sentence.
        expected = QString(s.couldNotLoadHeldTemplate()).replace(QStringLiteral("{error}"), unreadable);
        break;
    case Screen::billsList:
        shownText = billsList();
        expected = QString(s.couldNotLoadBillsTemplate()).replace(QStringLiteral("{error}"), unreadable);
        break;
    case Screen::fullCopy:
        shownText = fullCopy();
        expected = QString(s.couldNotSaveTemplate()).replace(QStringLiteral("{error}"), unreadable);
        break;
    case Screen::removal:
        shownText = removal();
        // The removal's wording is a prefix followed by the sentence, not a template with a slot.
        expected = s.couldNotSavePrefix() + unreadable;
        break;
    }
    EXPECT_EQ(shownText, expected);
    EXPECT_FALSE(shownText.contains(QStringLiteral("SqliteException"), Qt::CaseInsensitive)) << shownText.toStdString();
    EXPECT_FALSE(shownText.contains(QStringLiteral("disk I/O"), Qt::CaseInsensitive)) << shownText.toStdString();
    if (s.isSinhala()) {
        EXPECT_FALSE(shownText.contains(QStringLiteral("could not read"), Qt::CaseInsensitive)) << shownText.toStdString();
    }
}

// Four screens in two languages make eight cases. Each name becomes part of a test's name, so it
// must be unique and hold only letters, digits and underscores.
const Case kCases[] = {
    {Screen::heldSales, "en", "HeldSalesEnglish"}, {Screen::heldSales, "si", "HeldSalesSinhala"},
    {Screen::billsList, "en", "BillsListEnglish"}, {Screen::billsList, "si", "BillsListSinhala"},
    {Screen::fullCopy, "en", "FullCopyEnglish"},   {Screen::fullCopy, "si", "FullCopySinhala"},
    {Screen::removal, "en", "RemovalEnglish"},     {Screen::removal, "si", "RemovalSinhala"},
};

INSTANTIATE_TEST_SUITE_P(Screens, DatabaseTrouble, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
