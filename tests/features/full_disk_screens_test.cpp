// The computer's disk full to the last byte, met at the till and at "Back up now": the person reads
// one sentence in the shop's language, what was rung up stays, and the same press works once
// there is room.

#include "billing/till_fixture.h"
#include "data/atomic_file.h"
#include "data/backup/backup_lock.h"
#include "data/backup/backup_settings.h"
#include "data/backup/full_restore.h"
#include "data/db_errors.h"
#include "app_root.h"
#include "features/backup/backup_section.h"
#include "features/backup/bring_your_data.h"
#include "features/customer_form.h"
#include "features/products/product_form.h"
#include "features/setup/shop_fixture.h"
#include "widgets/phone_field.h"
#include "features/owner_shell_fixture.h"
#include "kolv_ui/kolv_dialog.h"
#include "l10n/strings.h"
#include "support/full_disk.h"
#include "widgets/snack_bar.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// Before the shop opens: SQLite takes the file system its files are opened with.
struct DiskFirst {
    // Base classes are built in the order they are listed, so DiskFirst must stay first in every
    // fixture's list. It is then also destroyed last, after the shop's own files are closed.
    FullDisk disk{QString()};
};

QString fullDiskIn(const S& s) { return s.known(QString::fromUtf8(kDiskFullMessage)); }

// The two tests share completeOnAFullDisk(), which rings up one item, fails to complete the sale
// on a full disk, then completes the same cart once there is room.
class FullDiskTill : public DiskFirst, public TillTest {
protected:
    void TearDown() override {
        // Room is made before the till's own teardown, so closing the shop does not run on a full
        // disk even when a test stopped halfway.
        disk.makeRoom();
        TillTest::TearDown();
    }
    void completeOnAFullDisk(bool sinhala) {
        if (sinhala) {
            // The language is a stored setting, so it is written while the disk still has room,
            // and the screen is waited for until it follows.
            await(SettingsRepo(*db()).setAppLanguage(QStringLiteral("si")));
            ASSERT_TRUE(waitUntil([&] { return S::of(screen()).isSinhala(); }));
        }
        const qint64 tea = product(QStringLiteral("Tea"), 25000, QStringLiteral("t1"));
        scanBox()->setFocus();
        typeAtFocus(QStringLiteral("t1"));
        ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(tea) == 1; }));
        // The disk fills only after the item is in the cart, so completing the sale is the first
        // step asked of the till that meets it.
        disk.fill();
        click(QStringLiteral("completeButton"));
        const QString said = fullDiskIn(S::of(screen()));
        EXPECT_TRUE(snackSays(said, 8000)) << snackBarText(screen()).toStdString();
        EXPECT_FALSE(snackBarText(screen()).contains(QStringLiteral("sqlite"), Qt::CaseInsensitive));
        // A till that stayed busy after the failure could not take the second press further down.
        EXPECT_TRUE(waitUntil([&] { return !screen()->busy(); }, 8000));
        // The failure must leave no half-made sale behind, and the cart must still hold its one
        // item for another try.
        EXPECT_TRUE(sales().empty());
        EXPECT_EQ(qtyOf(tea), 1);
        disk.makeRoom();
        const Sale bill = complete();
        // One item at 25000 cents gives a total of 25000 and one line on the bill. A cart filled
        // twice by the failed attempt would show 50000 here.
        EXPECT_EQ(bill.totalCents, 25000);
        EXPECT_EQ(items(bill.id).size(), 1u);
    }
};

TEST_F(FullDiskTill, CompleteSaleSaysTheDiskIsFullKeepsTheCartAndWorksOnceThereIsRoom) { completeOnAFullDisk(false); }
TEST_F(FullDiskTill, CompleteSaleSaysTheDiskIsFullInSinhala) { completeOnAFullDisk(true); }

struct FullDiskBackup : DiskFirst, ::testing::TestWithParam<const char*>, OwnerShell {
    void TearDown() override {
        disk.makeRoom();
        // The fault is set through a static call and outlives the fixture; left in place it would
        // strike the tests that run next.
        FileSeam::set(std::nullopt);
    }
    QString backUpNow() {
        auto* section = shownIn<QWidget>(app.root.get(), QStringLiteral("backupSection"));
        // The snack bar is emptied first because this method runs twice in one test: otherwise the
        // wait below would end at once on the first press's message.
        showSnackBar(section, QString());
        QAbstractButton* b = nullptr;
        // This method returns a value, so ASSERT_TRUE cannot be used; the null check after it
        // stops a click on a missing button.
        EXPECT_TRUE(waitUntil([&] { return (b = shown<QAbstractButton>(QStringLiteral("backUpNow"))) && b->isEnabled(); }, 10000));
        if (!b) return {};
        QTest::mouseClick(b, Qt::LeftButton);
        waitUntil([&] { return !snackBarText(section).isEmpty(); }, 20000);
        return snackBarText(section);
    }
};

TEST_P(FullDiskBackup, BackUpNowSaysTheDiskIsFullAndBacksUpOnceThereIsRoom) {
    openShell();
    if (QLatin1String(GetParam()) == QLatin1String("si")) {
        await(SettingsRepo(app.db()).setBothLanguages(QStringLiteral("si")));
        ASSERT_TRUE(waitUntil([&] { return S::of(app.root.get()).isSinhala(); }));
    }
    const S& s = S::of(app.root.get());
    openSettings();
    // The owner's key is saved behind the login: a disk full before that would leave no key.
    ASSERT_TRUE(waitUntil([&] { return BackupLock::hasOwner(app.dir.path(), owner); }, 10000));
    const QDir backups(QDir(app.dir.path()).filePath(QStringLiteral("Backups")));
    // Hidden files are listed too, so a leftover whose name starts with a dot also shows up as a
    // difference.
    const QStringList before = backups.entryList(QDir::Files | QDir::Hidden);
    disk.fill();
    // Two faults are needed for one full disk: `disk` covers the file system SQLite was opened
    // with, and FileSeam covers the files written under the data folder by other means.
    FileSeam::set(FileSeam::Fault{app.dir.path(), 0});
    EXPECT_EQ(backUpNow(), fullDiskIn(s));
    app.shoot(app.root.get(), QStringLiteral("backup-disk-full-") + QLatin1String(GetParam()));
    // A failed backup may neither add a file nor remove an older one. Only names are compared, not
    // contents.
    EXPECT_EQ(backups.entryList(QDir::Files | QDir::Hidden), before);
    disk.makeRoom();
    FileSeam::set(std::nullopt);
    // The same press works on the same open screen, with no restart or new login in between.
    EXPECT_EQ(backUpNow(), s.backedUp());
}

// No name generator is given, so GoogleTest calls these cases 0 (English) and 1 (Sinhala).
INSTANTIATE_TEST_SUITE_P(Languages, FullDiskBackup, ::testing::Values("en", "si"));

// Where a failure strikes × what the person was doing × the shop's language: what they read
// names the place, in their language, without a path or the system's words, and nothing
// half-written keeps its name.
enum class Place { dataFolder, chosenFolderFull, chosenFolderRefuses, stickRemoved };
// The order counts: caseName() uses these values, and those of Place, as positions in its two
// tables. A value added here needs its word at the same position there.
enum class Doing { restore, bringIn, fullExport, backupCopy };

struct PlaceCase {
    Place place;
    Doing doing;
    const char* language;
};

std::string caseName(const ::testing::TestParamInfo<PlaceCase>& info) {
    static const char* const places[] = {"DataFolderFull", "ChosenFolderFull", "ChosenFolderRefuses", "StickRemoved"};
    static const char* const doings[] = {"Restore", "BringIn", "FullExport", "BackupCopy"};
    // For example, {Place::stickRemoved, Doing::restore, "si"} becomes "RestoreStickRemoved_si".
    // The name also goes into the screenshot's file name.
    return std::string(doings[int(info.param.doing)]) + places[int(info.param.place)] + "_" + info.param.language;
}

// One helper for each kind of work prepares its screen, calls strike() at the moment that matters,
// reads the message, clears the faults and then looks for leftovers. The expected sentence comes
// from messageOf(), turned into the shop's language by said().
struct FailurePlaces : DiskFirst, ::testing::TestWithParam<PlaceCase>, OwnerShell {
    void TearDown() override {
        disk.makeRoom();
        FileSeam::set(std::nullopt);
    }
    QString data() const { return app.dir.path(); }
    // Strikes the place the case names; the stick is the folder the person chose.
    void strike(Place place) {
        const QString chosen = stick.path();
        switch (place) {
        case Place::dataFolder:
            disk.fill();
            FileSeam::set(FileSeam::Fault{data(), 0});
            return;
        case Place::chosenFolderFull: FileSeam::set(FileSeam::Fault{chosen, 0}); return;
        case Place::chosenFolderRefuses: FileSeam::set(FileSeam::Fault{chosen, -1, false, true}); return;
        case Place::stickRemoved: {
            FileSeam::Fault f{chosen};
            // The folder disappears in the middle of the work, when the first write to it is
            // reported. The path is captured by value because the callback runs after strike() has
            // returned.
            f.onWrite = [chosen](const QString&) { QDir(chosen).removeRecursively(); };
            FileSeam::set(f);
            return;
        }
        }
    }
    QString said(const char* message) const { return S::of(app.root.get()).known(QString::fromUtf8(message)); }
    // Returns the English sentence, which said() then uses as the key for the translation.
    const char* messageOf(Place place) const {
        switch (place) {
        case Place::dataFolder: return kDiskFullMessage;
        case Place::chosenFolderFull: return kChosenFolderFullMessage;
        case Place::chosenFolderRefuses: return kChosenFolderReadOnlyMessage;
        case Place::stickRemoved: return kChosenFolderGoneMessage;
        }
        // Each Place returns above; this line only gives the function a value on every path.
        return "";
    }
    void expectPlainWords(const QString& text) {
        // The single "/" catches any path, not just the two folders named before it. It also means
        // that no expected sentence may contain a slash.
        for (const QString& word : {stick.path(), data(), QStringLiteral("/"), QStringLiteral("No space"), QStringLiteral("denied"),
                                    QStringLiteral("No such"), QStringLiteral("sqlite"), QStringLiteral("Could not write"),
                                    QStringLiteral("Could not rename")})
            EXPECT_FALSE(text.contains(word, Qt::CaseInsensitive)) << text.toStdString() << " holds " << word.toStdString();
    }
    // Looks through subfolders and hidden files, but an empty folder does not count as left over.
    // A folder that no longer exists gives an empty list, so the stickRemoved cases pass this
    // check too.
    QStringList filesLeftIn(const QString& folder) {
        QStringList left;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) left << it.next();
        return left;
    }

    // Restore from backup, or first-run bringing in: a good file, the PIN, and the place fails.
    void bringIn(const PlaceCase& c) {
        const QString file = stick.filePath(QStringLiteral("varnoke.sqlite"));
        {
            // Makes a real second shop file in the chosen folder. The inner block and the awaited
            // close() make sure nothing holds it open when it is picked, read or deleted.
            AppDatabase other(stick.path());
            test::await(other.run([](Executor& ex) { AppDatabase::settingsRow(ex); }));
            test::await(other.close());
        }
        QWidget* context = app.root->findChild<VarnokeApp*>();
        ASSERT_TRUE(context);
        // The answer is laid ready before the flow starts, so the picker finds it whenever it
        // asks.
        pickers->answers = {file};
        bringShopIn(context, app.scope(), c.doing == Doing::restore);
        // Only the restore flow asks before it replaces the present shop; bringing in goes
        // straight on to the PIN.
        if (c.doing == Doing::restore) {
            QAbstractButton* go = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (go = shown<QAbstractButton>(QStringLiteral("replaceDialog-go"))) != nullptr; }, 10000));
            QTest::mouseClick(go, Qt::LeftButton);
        }
        QLineEdit* box = nullptr;
        // The PIN box shows that the picked file has passed its first look. A fault set earlier
        // would hit that look and lead to a different message.
        ASSERT_TRUE(waitUntil([&] { return (box = shown<QLineEdit>(QStringLiteral("pinBox"))) != nullptr; }, 10000));
        // Pulled out once the file was looked at; full disks and folders strike while it is brought in.
        if (c.place == Place::stickRemoved) QDir(stick.path()).removeRecursively();
        else strike(c.place);
        QTest::keyClicks(box, QStringLiteral("4321"));
        QTest::mouseClick(shown<QAbstractButton>(QStringLiteral("pinOk")), Qt::LeftButton);
        QLabel* body = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (body = shown<QLabel>(QStringLiteral("tellBody"))) != nullptr; }, 30000));
        const S& s = S::of(app.root.get());
        // A file gone before it was brought in is a file that cannot be used; anything else is
        // told under the flow's own title.
        const bool gone = c.place == Place::stickRemoved;
        // The missing file is decided first, for both flows: stickRemoved gives the "cannot use
        // file" title whether restoring or bringing in. With dataFolder the title is that of the
        // flow itself.
        const QString title = gone ? s.cannotUseFile() : c.doing == Doing::restore ? s.restoreFromBackup() : s.bringDataTitle();
        EXPECT_EQ(body->text(), gone ? s.known(QStringLiteral("Varnoke could not find that file.")) : said(messageOf(c.place)));
        expectPlainWords(body->text());
        bool titled = false;
        // The title is found by its text, so all labels of the dialog are searched for an exact
        // match.
        for (QLabel* l : shown<KolvDialog>(QStringLiteral("tellDialog"))->findChildren<QLabel*>()) titled = titled || l->text() == title;
        EXPECT_TRUE(titled) << title.toStdString();
        // The 0 stands in the place of the case's index, which caseName() does not read.
        app.shoot(app.root.get(), QStringLiteral("failure-") + QString::fromStdString(caseName({c, 0})));
        QTest::mouseClick(shown<QAbstractButton>(QStringLiteral("tellOk")), Qt::LeftButton);
        disk.makeRoom();
        FileSeam::set(std::nullopt);
        // The shop stays as it was: no pending shop, the owner still at work.
        for (const QString& f : {FullRestore::pendingFile(data()), FullRestore::pendingPartial(data())})
            EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
        EXPECT_TRUE(waitUntil([&] { return shown<KolvDialog>(QStringLiteral("tellDialog")) == nullptr; }));
        // A failed attempt must not log the owner out or put another person in their place.
        EXPECT_EQ(app.scope().read(currentUserIdProvider), owner);
    }

    void fullExport(const PlaceCase& c) {
        auto* button = shown<QAbstractButton>(QStringLiteral("saveFullCopy"));
        ASSERT_TRUE(button);
        pickers->answers = {stick.path()};
        // The fault is in place before the press, so the export meets it at its first write,
        // wherever that is.
        strike(c.place);
        QTest::mouseClick(button, Qt::LeftButton);
        QWidget* host = button->parentWidget();
        ASSERT_TRUE(waitUntil([&] { return !snackBarText(host).isEmpty(); }, 30000));
        const QString text = snackBarText(host);
        const S& s = S::of(app.root.get());
        // The sentence about the place goes into the "error" slot of the general "could not save"
        // wording, so the person reads both what failed and where.
        EXPECT_EQ(text, fillText(s.couldNotSaveTemplate(), "error", said(messageOf(c.place))));
        expectPlainWords(text);
        app.shoot(app.root.get(), QStringLiteral("failure-") + QString::fromStdString(caseName({c, 0})));
        FileSeam::set(std::nullopt);
        disk.makeRoom();
        // Neither a finished nor a half-written export may stay in the chosen folder. The faults
        // are cleared before this, so the check itself is not disturbed.
        EXPECT_EQ(filesLeftIn(stick.path()), QStringList());
        // The working file in the shop's own folder must be gone as well, whichever place failed.
        EXPECT_FALSE(QFile::exists(QDir(data()).filePath(QStringLiteral("export-plain.tmp"))));
    }

    void backupCopy(const PlaceCase& c) {
        BackupSettings::Changes chosen;
        chosen.folderPath = std::optional<QString>(stick.path());
        // The chosen folder is written straight to the settings file, past the screen. The
        // provider has to be invalidated next, or it could go on giving the settings it read
        // before.
        BackupSettings::load(data()).copyWith(chosen).save(data());
        app.scope().invalidate(backupSettingsProvider);
        auto* section = shownIn<QWidget>(app.root.get(), QStringLiteral("backupSection"));
        // Clears any earlier message, so the wait after the press can end only on the new one.
        showSnackBar(section, QString());
        QAbstractButton* b = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (b = shown<QAbstractButton>(QStringLiteral("backUpNow"))) && b->isEnabled(); }, 10000));
        strike(c.place);
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !snackBarText(section).isEmpty(); }, 30000));
        const QString text = snackBarText(section);
        const S& s = S::of(app.root.get());
        // A full data folder stops the backup itself, so the plain sentence is shown. In the other
        // three places the backup is made and only its copy fails, so the text says that it was
        // backed up and gives the reason the folder refused.
        EXPECT_EQ(text, c.place == Place::dataFolder ? said(kDiskFullMessage)
                                                     : fillText(s.backedUpFolderRefused(), "reason", said(messageOf(c.place))));
        expectPlainWords(text);
        app.shoot(app.root.get(), QStringLiteral("failure-") + QString::fromStdString(caseName({c, 0})));
        FileSeam::set(std::nullopt);
        disk.makeRoom();
        EXPECT_EQ(filesLeftIn(stick.path()), QStringList());
    }
};

TEST_P(FailurePlaces, ThePersonReadsWhatFailedAndWhere) {
    const PlaceCase c = GetParam();
    openShell();
    if (QLatin1String(c.language) == QLatin1String("si")) {
        await(SettingsRepo(app.db()).setBothLanguages(QStringLiteral("si")));
        ASSERT_TRUE(waitUntil([&] { return S::of(app.root.get()).isSinhala(); }));
    }
    openSettings();
    // This wait has to stay ahead of the helpers, because each of them strikes a place and the key
    // must already be saved by then.
    ASSERT_TRUE(waitUntil([&] { return BackupLock::hasOwner(data(), owner); }, 10000));
    // The shop's language, not English, wherever the table has the sentence.
    if (S::of(app.root.get()).isSinhala()) {
        EXPECT_NE(said(messageOf(c.place)), QString::fromUtf8(messageOf(c.place)));
    }
    // The helpers return void and nothing follows them, so a failed ASSERT inside one also ends
    // the test without a further check.
    switch (c.doing) {
    case Doing::restore:
    case Doing::bringIn: return bringIn(c);
    case Doing::fullExport: return fullExport(c);
    case Doing::backupCopy: return backupCopy(c);
    }
}

// For each language the first pair of loops gives 2 x 2 = 4 cases and the second 2 x 4 = 8, so two
// languages make 24.
std::vector<PlaceCase> placeCases() {
    std::vector<PlaceCase> out;
    for (const char* language : {"en", "si"}) {
        // Bringing in writes only on this computer; the file it reads may be pulled out.
        for (Doing d : {Doing::restore, Doing::bringIn})
            for (Place p : {Place::dataFolder, Place::stickRemoved}) out.push_back({p, d, language});
        // These two kinds of work write to the chosen folder as well as to the computer, so all
        // four places can fail.
        for (Doing d : {Doing::fullExport, Doing::backupCopy})
            for (Place p : {Place::dataFolder, Place::chosenFolderFull, Place::chosenFolderRefuses, Place::stickRemoved})
                out.push_back({p, d, language});
    }
    return out;
}

// Place, work and language are all part of the name, so no two cases share one, which GoogleTest
// requires.
INSTANTIATE_TEST_SUITE_P(Cases, FailurePlaces, ::testing::ValuesIn(placeCases()), caseName);

} // namespace

namespace {

// Save on a full disk at 1366x768: the form's failure line is where the person looks, inside the
// part of the form they can see and whole, in either language.
struct FullDiskForm : DiskFirst, ::testing::TestWithParam<std::tuple<const char*, const char*>> {
    ShopFixture app{QSize(1366, 768)};
    // TearDown runs before the members are destroyed, so `app` closes its shop with room on the
    // disk.
    void TearDown() override { disk.makeRoom(); }
};

TEST_P(FullDiskForm, TheFailureLineIsSeenWhole) {
    const QString form = QString::fromLatin1(std::get<0>(GetParam()));
    const bool sinhala = QLatin1String(std::get<1>(GetParam())) == QLatin1String("si");
    ASSERT_TRUE(app.shows(StartupGate::Shows::setup));
    app.setUpAndLogIn(QStringLiteral("Nimal"), QStringLiteral("1234"), true);
    ASSERT_TRUE(app.shows(StartupGate::Shows::shell));
    if (sinhala) {
        await(SettingsRepo(app.db()).setBothLanguages(QStringLiteral("si")));
        ASSERT_TRUE(waitUntil([&] { return S::of(app.root.get()).isSinhala(); }));
    }
    const bool product = form == QLatin1String("product");
    if (product) showProductForm(app.gate());
    else showCustomerForm(app.gate());
    // Both forms name their widgets alike, so the prefix is enough to find them: "product" gives
    // productNameEdit, productSave and productFormError.
    const QString prefix = product ? QStringLiteral("product") : QStringLiteral("customer");
    QLineEdit* name = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (name = shownIn<QLineEdit>(app.root.get(), prefix + QStringLiteral("NameEdit"))) != nullptr; }));
    name->setFocus();
    // The name, and the price or phone number after it, are filled in so that Save is not held up
    // by an empty field and gets as far as writing.
    QTest::keyClicks(name, QStringLiteral("tea dust"));
    if (product) {
        QLineEdit* price = shownIn<QLineEdit>(app.root.get(), QStringLiteral("productPriceEdit"));
        ASSERT_TRUE(price);
        price->setFocus();
        QTest::keyClicks(price, QStringLiteral("250"));
    } else {
        auto* phone = shownIn<PhoneField>(app.root.get(), QStringLiteral("customerMobile"));
        ASSERT_TRUE(phone);
        phone->edit()->setFocus();
        QTest::keyClicks(phone->edit(), QStringLiteral("0712345678"));
    }
    // Filled only now, since login, language and form all had to work with room on the disk.
    disk.fill();
    QTest::mouseClick(shownIn<QAbstractButton>(app.root.get(), prefix + QStringLiteral("Save")), Qt::LeftButton);
    QLabel* line = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        line = shownIn<QLabel>(app.root.get(), prefix + QStringLiteral("FormError"));
        // The line has to contain the sentence, not equal it, so other words may stand around it.
        return line && line->text().contains(S::of(app.root.get()).known(QString::fromUtf8(kDiskFullMessage)));
    }, 10000));
    // Whole: as tall as its words at its width; seen: none of it clipped by the scrolling body.
    EXPECT_TRUE(waitUntil([&] {
        // Layout and scrolling need a few turns of the event loop after the text is set, so the
        // sizes are measured afresh on each try.
        pump(20);
        // visibleRegion() is given in the label's own coordinates, with what its parents clip
        // taken off. A label of 300x40 with its lowest 10 pixels scrolled away gives 300x30, which
        // differs from rect().
        const QRect seen = line->visibleRegion().boundingRect();
        return line->height() >= line->heightForWidth(line->width()) && seen == line->rect();
    }, 3000)) << "height " << line->height() << " needs " << line->heightForWidth(line->width()) << ", seen "
              << line->visibleRegion().boundingRect().width() << "x" << line->visibleRegion().boundingRect().height() << "+"
              << line->visibleRegion().boundingRect().y() << " of " << line->width() << "x" << line->height();
    app.shoot(app.root.get(), QStringLiteral("form-disk-full-") + form + u'-' + QLatin1String(std::get<1>(GetParam())));
}

// Combine makes four pairs, form first and language second, the order in which std::get<0> and
// std::get<1> read them.
INSTANTIATE_TEST_SUITE_P(FormsAndLanguages, FullDiskForm,
                         ::testing::Combine(::testing::Values("product", "customer"), ::testing::Values("en", "si")));

} // namespace
