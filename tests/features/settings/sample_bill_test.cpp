/*
 * Checks the sample bill card alone, the made-up sale behind it, and the card inside the settings
 * page. A print facility that really draws pages but keeps each PDF it was given is installed for
 * the tests with a card, so they can count drawings and read the newest bill's text. The card
 * draws some time after a change, so tests wait for a count to rise, then wait past the delay to
 * show that nothing more follows. The facility is global and is set back to null when a test ends.
 * Text and pictures are read from the PDFs with the programs pdftotext and pdfimages, which must
 * be installed.
 */
#include "features/settings/sample_bill_preview.h"

#include "features/settings/settings_screen.h"
#include "features/setup/shop_fixture.h"
#include "l10n/strings.h"
#include "printing/pdf_preview.h"
#include "printing/print_facility.h"
#include "widgets/page_stack.h"

#include <QBuffer>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// Draws pages for real and remembers each document it was asked to draw.
struct CountingFacility : PrintFacility {
    // Reported through abilities(). A test that wants the card's failure text sets it to false
    // before the card is built.
    bool canRaster = true;
    // One entry for each call of rasterise, so the size is the number of drawings and the last
    // entry is the newest bill.
    QList<QByteArray> drawn;
    PrintAbilities abilities() const override { return {true, true, canRaster}; }
    // The future is already finished, so a caller waiting for the print goes on at once and
    // nothing reaches a printer.
    QFuture<void> print(QWidget*, const QByteArray&, const PrintedDocument&) override { return QtFuture::makeReadyFuture(); }
    void share(QWidget*, const QByteArray&, const QString&) override {}
    QImage rasterise(const QByteArray& pdf, int index, qreal dpi) const override {
        // The interface makes rasterise const, but the call has to be recorded. The cast is well
        // defined because the facilities in these tests are created as non-const objects. The PDF
        // is noted before it is drawn, so the count can rise before the picture is ready.
        const_cast<CountingFacility*>(this)->drawn << pdf;
        return rasterisePdfPage(pdf, index, dpi);
    }
};

// Writes the PDF to a temporary file and returns what pdftotext prints for it. Runs of spaces and
// line breaks become one space, so a wide bill row can be matched as "Sample item 1 x2 2500.00".
// If the program cannot start, the text is empty and the checks for words fail.
QString textOf(const QByteArray& pdf) {
    QTemporaryFile f;
    f.open();
    f.write(pdf);
    // The bytes may still sit in the file object's buffer, where another process cannot see them.
    f.flush();
    QProcess p;
    p.start("pdftotext", {"-layout", f.fileName(), "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// The other fields keep their defaults, so two results differ in the shop name alone, and equal
// names give equal settings.
SampleBillSettings named(const QString& name) {
    SampleBillSettings s;
    s.shopName = name;
    return s;
}

// Holds a card in a shown page stack, with the counting facility behind it. The card is a child of
// the home widget, which deletes it, so tests use the raw pointer and never delete it.
struct SampleCardTest : ::testing::Test {
    // Declared before the page stack and therefore destroyed after it, so this reference outlives
    // the stack.
    std::shared_ptr<CountingFacility> facility = std::make_shared<CountingFacility>();
    PageStack pages;
    SampleBillPreview* card = nullptr;
    void SetUp() override {
        // Comes before the card is built, because the card starts its first drawing without being
        // asked and that drawing must be counted.
        setPrintFacility(facility);
        auto* home = new QWidget;
        new QVBoxLayout(home);
        pages.setHome(home);
        card = new SampleBillPreview(named("Lanka Stores"), home);
        home->layout()->addWidget(card);
        pages.resize(600, 800);
        // isVisible() is true only inside a shown window, and the tests ask it of the picture.
        pages.show();
    }
    void TearDown() override { setPrintFacility(nullptr); }
    int renders() const { return int(facility->drawn.size()); }
    QFrame* frame() const { return card->findChild<QFrame*>("sampleBill"); }
};

TEST_F(SampleCardTest, DrawsAtOnceThenOnceAfterTheLastOfQuickChanges) {
    ASSERT_TRUE(waitUntil([&] { return card->picture().has_value(); }));
    EXPECT_EQ(renders(), 1);
    // The roll prints the shop's name in capitals, so "Lanka Stores" is looked for as "LANKA
    // STORES".
    EXPECT_TRUE(textOf(facility->drawn.last()).contains("LANKA STORES"));
    EXPECT_TRUE(card->findChild<QLabel*>("sampleBillPicture")->isVisible());
    card->grab().save(test::picturePath(QStringLiteral("sample_card_roll.png")));

    for (const char* name : {"Lanka", "Lanka Hardware", "Lanka Hardware Stores"}) {
        card->setSettings(named(name));
        // The changes come 100 ms apart, quicker than the card's delay, so three names should cost
        // one drawing: the count goes from 1 to 2, not to 4.
        pump(100);
    }
    ASSERT_TRUE(waitUntil([&] { return renders() == 2; }, 5000));
    // A drawing still waiting would come within the delay. Staying past it by 300 ms shows that
    // the count stops at 2.
    pump(SampleBillPreview::kDelayMs + 300);
    EXPECT_EQ(renders(), 2);
    EXPECT_TRUE(textOf(facility->drawn.last()).contains("LANKA HARDWARE STORES"));

    // Equal settings draw nothing.
    card->setSettings(named("Lanka Hardware Stores"));
    pump(SampleBillPreview::kDelayMs + 300);
    EXPECT_EQ(renders(), 2);
}

// A QByteArray copy shares its bytes with the original until one of them changes, so settings
// passed along unchanged compare equal without reading the logo. The price is that equal bytes in
// a separate buffer count as a change and cause one more drawing. The count runs 1 at the start, 2
// with the logo, 2 with the shared copy and 3 with the separate one.
TEST_F(SampleCardTest, LogosCompareByIdentityNotBytes) {
    ASSERT_TRUE(waitUntil([&] { return renders() == 1; }));
    QImage logo(80, 40, QImage::Format_ARGB32);
    logo.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    SampleBillSettings s = named("Lanka Stores");
    s.logoBwPng = bytes;
    card->setSettings(s);
    ASSERT_TRUE(waitUntil([&] { return renders() == 2; }));
    SampleBillSettings sameObject = s;  // shares the very bytes
    EXPECT_TRUE(sameObject == s);
    card->setSettings(sameObject);
    pump(SampleBillPreview::kDelayMs + 300);
    EXPECT_EQ(renders(), 2);
    SampleBillSettings copy = s;
    // This constructor makes its own copy of the bytes, while a plain assignment would go on
    // sharing them.
    copy.logoBwPng = QByteArray(bytes.constData(), bytes.size());  // equal bytes, a new object
    EXPECT_FALSE(copy == s);
    card->setSettings(copy);
    ASSERT_TRUE(waitUntil([&] { return renders() == 3; }));
}

TEST_F(SampleCardTest, A4WidensTheFrameAtOnce) {
    ASSERT_TRUE(waitUntil([&] { return renders() == 1; }));
    EXPECT_EQ(frame()->width(), 230);
    SampleBillSettings a4 = named("Lanka Stores");
    a4.paper = "a4";
    card->setSettings(a4);
    EXPECT_EQ(frame()->width(), 320);
    // The frame has its new width before any new drawing: the count is still the one from the
    // first roll.
    EXPECT_EQ(renders(), 1);
    ASSERT_TRUE(waitUntil([&] { return renders() == 2; }));
    // The count rises when drawing starts, so the finished picture needs its own wait. More than
    // 900 pixels across tells an A4 picture from the roll's, which is narrower.
    ASSERT_TRUE(waitUntil([&] { return card->picture() && QImage::fromData(*card->picture()).width() > 900; }));
    card->grab().save(test::picturePath(QStringLiteral("sample_card_a4.png")));
}

// Builds its own stack and card instead of using the fixture, whose SetUp creates the card while
// the facility can still draw.
TEST(SampleCard, WithoutRasterItSaysSoAndTheFullPageStillOpens) {
    auto facility = std::make_shared<CountingFacility>();
    facility->canRaster = false;
    setPrintFacility(facility);
    PageStack pages;
    auto* home = new QWidget;
    new QVBoxLayout(home);
    pages.setHome(home);
    auto* card = new SampleBillPreview(named("Lanka Stores"), home);
    home->layout()->addWidget(card);
    pages.resize(600, 800);
    pages.show();
    ASSERT_TRUE(waitUntil([&] { return card->failed(); }));
    auto* failure = card->findChild<QLabel*>("sampleBillFailure");
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->text(), "Varnoke can't draw the sample bill on this computer. Press \"Open sample bill\" below.");
    QTest::mouseClick(card->findChild<QPushButton*>("openSampleBill"), Qt::LeftButton);
    // Depth counts the pages above the home page, so 1 means that the button opened a single page.
    ASSERT_EQ(pages.depth(), 1);
    auto* preview = pages.top()->findChild<PdfPreview*>();
    ASSERT_TRUE(preview);
    // The preview has to become ready although the facility reports that it cannot draw pages. The
    // bill's text is then read from the PDF bytes, which need no drawing.
    ASSERT_TRUE(waitUntil([&] { return preview->state() == PdfPreview::State::ready; }));
    EXPECT_EQ(preview->fileName(), "sample-bill.pdf");
    EXPECT_TRUE(textOf(preview->bytes()).contains("Sample item 1 x2 2500.00"));
    setPrintFacility(nullptr);
}

// The amounts have to agree with each other, since the owner reads them as a real bill. The total
// of 279450 cents and the discount of 31050 add up to 310500, and 10 % of that is 31050. Cash of
// 300000 leaves 20550 in change.
TEST(SampleSale, MadeUpBillInEitherLanguage) {
    const ReceiptData en = sampleSale("en");
    EXPECT_EQ(en.receiptNo, 1001);
    EXPECT_EQ(en.cashierName, "Owner");
    // value() gives an empty line when the list is too short, so a missing line fails the
    // comparison instead of stopping the program.
    EXPECT_EQ(en.lines.value(2), (ReceiptLine{"Sample item 3", 3, 8500}));
    EXPECT_EQ(en.discountCents, 31050);
    EXPECT_EQ(en.totalCents, 279450);
    EXPECT_EQ(en.cashGivenCents, 300000);
    EXPECT_EQ(en.discountPercent, 10);
    const ReceiptData si = sampleSale("si");
    EXPECT_EQ(si.cashierName, QString::fromUtf8("හිමිකරු"));
    EXPECT_EQ(si.lines.value(0).name, QString::fromUtf8("නියැදි භාණ්ඩය 1"));

    // A blank shop name prints one em dash, which the roll's font cannot show: it is a picture.
    SampleBillSettings blank = named("   ");
    const QByteArray pdf = await(buildSampleBillPdf(blank));
    // The dash is drawn as a picture and gives no text, so the text read back starts with the line
    // below it.
    EXPECT_TRUE(textOf(pdf).startsWith("Bill #1001"));
    QTemporaryFile f;
    f.open();
    f.write(pdf);
    f.flush();
    QProcess p;
    p.start("pdfimages", {"-list", f.fileName()});
    p.waitForFinished(30000);
    int pictures = 0;
    // The third column of pdfimages -list is the kind of entry. Its heading row, the dashes and
    // masks do not read "image" there, and each row that does adds one.
    for (const QString& row : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        pictures += row.simplified().section(' ', 2, 2) == "image";
    EXPECT_EQ(pictures, 1);
}

// End to end: the settings page shows the sample as the owner types and picks the paper.
struct SettingsSampleTest : ::testing::Test {
    ShopFixture app{QSize(1280, 900)};
    std::shared_ptr<CountingFacility> facility = std::make_shared<CountingFacility>();
    void SetUp() override {
        // Installed before the settings page opens, so the card's first drawing there is recorded
        // as well.
        setPrintFacility(facility);
        ASSERT_TRUE(app.shows(StartupGate::Shows::setup));
        // The tour is marked seen before the shell comes: else it may open over the test.
        app.setUpAndLogIn(QStringLiteral("Nimal"), QStringLiteral("1234"), true);
        ASSERT_TRUE(app.shows(StartupGate::Shows::shell));
        ASSERT_TRUE(waitUntil([&] { return app.find<QWidget>("headerSettings") != nullptr; }));
        pump(50);
        app.click("headerSettings");
        ASSERT_TRUE(waitUntil([&] { return app.find<QLineEdit>("pinBox") != nullptr; }));
        // The same PIN as in setUpAndLogIn. The form appears only after it is accepted.
        QTest::keyClicks(app.find<QLineEdit>("pinBox"), "1234");
        app.click("pinOk");
        ASSERT_TRUE(waitUntil([&] { return app.find<QWidget>("settingsForm") != nullptr; }));
    }
    void TearDown() override { setPrintFacility(nullptr); }
    // Looked up again at each call, because a pointer kept from before a change of language might
    // no longer be the card on the page.
    SampleBillPreview* card() { return app.find<SampleBillPreview>("sampleBillPreview"); }
    // Scrolls the card into view, saves a picture of the window and then checks the card's
    // geometry. Call it when the drawing is finished, as it expects a visible picture.
    void showCard(const QString& shot) {
        auto* scroll = app.find<QScrollArea>("settingsScroll");
        scroll->ensureWidgetVisible(card());
        pump(50);
        app.shoot(app.root.get(), shot);
        showsTheWholePicture(shot);
    }
    // The frame fits the picture: its last line is inside the frame, not cut by it.
    void showsTheWholePicture(const QString& shot) {
        SCOPED_TRACE(shot.toStdString());
        auto* frame = card()->findChild<QFrame*>("sampleBill");
        auto* picture = card()->findChild<QLabel*>("sampleBillPicture");
        ASSERT_TRUE(picture->isVisible());
        const QPixmap shown = picture->pixmap();
        ASSERT_FALSE(shown.isNull());
        // A pixmap counts device pixels and widgets count logical ones: 900 pixels at a ratio of
        // 1.5 take up a height of 600.
        const int pictureHeight = qRound(shown.height() / shown.devicePixelRatio());
        EXPECT_GE(picture->height(), pictureHeight);
        // The label may be taller than its picture, so the area checked starts at the label's top
        // and has the picture's height. It is moved into the frame's coordinates, and
        // contentsRect() leaves out the frame's border.
        const QRect inFrame(picture->mapTo(frame, QPoint(0, 0)), QSize(picture->width(), pictureHeight));
        EXPECT_TRUE(frame->contentsRect().contains(inFrame))
            << "picture " << inFrame.y() << "+" << inFrame.height() << " in a frame of " << frame->height();
        // And the page around it does not cut the frame either.
        EXPECT_GE(card()->height(), frame->mapTo(card(), QPoint(0, frame->height())).y());
        auto* open = card()->findChild<QWidget*>("openSampleBill");
        EXPECT_GE(open->y(), frame->geometry().bottom());
        // A button whose words wrap needs more height at a smaller width. This catches a second
        // line of text that is cut off.
        EXPECT_GE(open->height(), open->heightForWidth(open->width()));
        EXPECT_GE(card()->height(), open->geometry().bottom());
    }
};

TEST_F(SettingsSampleTest, FollowsTheFormAndThePaper) {
    ASSERT_TRUE(card());
    ASSERT_TRUE(waitUntil([&] { return card()->picture().has_value(); }, 10000));
    EXPECT_TRUE(textOf(facility->drawn.last()).contains("LANKA STORES"));
    showCard("settings_sample_roll");
    // Typing may cause more than one drawing, so the test looks for a rise above this number and
    // not for an exact count.
    const int before = int(facility->drawn.size());
    app.type("settingsShopName", "Perera Hardware");
    ASSERT_TRUE(waitUntil([&] { return facility->drawn.size() > before; }, 5000));
    // The first new drawing may show a half-typed name. After the delay has passed, the last PDF
    // holds the full one.
    pump(SampleBillPreview::kDelayMs + 200);
    EXPECT_TRUE(textOf(facility->drawn.last()).contains("PERERA HARDWARE"));
    // Nothing is stored before Save.
    EXPECT_EQ(app.settings().shopName, "Lanka Stores");

    app.click("paperA4");
    EXPECT_EQ(card()->findChild<QFrame*>("sampleBill")->width(), 320);
    // A higher count would not tell which paper was drawn, but the word INVOICE stands on the A4
    // bill.
    ASSERT_TRUE(waitUntil([&] { return facility->drawn.size() > 0 && textOf(facility->drawn.last()).contains("INVOICE"); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return card()->picture() && QImage::fromData(*card()->picture()).width() > 900; }));
    showCard("settings_sample_a4");

    // The stored bill language reaches the sample.
    await(SettingsRepo(app.db()).setBillLanguage("si"));
    ASSERT_TRUE(waitUntil([&] { return card()->settings().billLanguage == "si"; }));
    // Read after the new language has reached the card but before the delayed drawing, so the rise
    // waited for next belongs to the language.
    const int count = int(facility->drawn.size());
    ASSERT_TRUE(waitUntil([&] { return facility->drawn.size() > count; }, 5000));
    pump(300);
    showCard("settings_sample_si");
    // The A4 bill keeps the name as typed, unlike the roll checked above, which puts it in
    // capitals.
    EXPECT_TRUE(textOf(facility->drawn.last()).contains("Perera Hardware"));

    // The Sinhala roll, the tallest picture.
    const int drawnA4 = int(facility->drawn.size());
    app.click("paper80mm");
    ASSERT_TRUE(waitUntil([&] { return facility->drawn.size() > drawnA4; }, 5000));
    // The opposite of the A4 check: a picture narrower than 900 pixels means that the roll has
    // replaced it.
    ASSERT_TRUE(waitUntil([&] { return card()->picture() && QImage::fromData(*card()->picture()).width() < 900; }));
    pump(300);
    showCard("settings_sample_si_roll");

    // And with the whole program in Sinhala, where the words under the picture take two lines.
    const int drawnRoll = int(facility->drawn.size());
    await(SettingsRepo(app.db()).setBothLanguages("si"));
    ASSERT_TRUE(waitUntil([&] { return card() && S::of(card()).isSinhala(); }));
    // The result is left unused on purpose: the bill was already in Sinhala, so changing the
    // program's language need not draw it again. The wait gives a drawing up to two seconds to
    // show up.
    waitUntil([&] { return facility->drawn.size() > drawnRoll; }, 2000);
    ASSERT_TRUE(waitUntil([&] { return card()->picture().has_value(); }, 5000));
    pump(300);
    showCard("settings_sample_si_ui");
}

} // namespace

namespace {

// What the screen shows of the printed bill and of the logos is drawn at the screen's own
// pixels, so the owner judges them from sharp pictures at 125 % and 150 % as at 100 %.
TEST_F(SettingsSampleTest, TheSampleBillAndTheLogosAreDrawnAtTheScreensPixels) {
    const qreal ratio = app.root->devicePixelRatioF();
    // Checks that a label's pixmap has the screen's ratio and that its width in device pixels is
    // the logical width times that ratio, rounded. For the roll, 230 - 2 = 228 at 1.5 gives 342;
    // for A4, 318 at 1.25 is 397.5 and gives 398.
    auto drawnAtRatio = [&](const QLabel* label, int logicalWidth, const char* what) {
        SCOPED_TRACE(what);
        const QPixmap shown = label->pixmap();
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.devicePixelRatio(), ratio);
        EXPECT_EQ(shown.width(), int(std::lround(logicalWidth * ratio)));
    };
    auto* picture = card()->findChild<QLabel*>("sampleBillPicture");
    auto* frame = card()->findChild<QFrame*>("sampleBill");
    ASSERT_TRUE(waitUntil([&] { return card()->picture().has_value(); }, 10000));
    pump(50);
    drawnAtRatio(picture, frame->width() - 2, "roll");
    app.click("paperA4");
    ASSERT_TRUE(waitUntil([&] { return card()->picture() && QImage::fromData(*card()->picture()).width() > 900; }));
    pump(50);
    drawnAtRatio(picture, frame->width() - 2, "A4");

    // A wide logo fills the thumbnail's width, in colour and in its black-and-white form.
    QImage logo(400, 200, QImage::Format_ARGB32);
    logo.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the image is saved.
    QPainter(&logo).fillRect(40, 40, 320, 120, Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    await(SettingsRepo(app.db()).setLogo(bytes));
    for (const char* name : {"colourLogoPreview", "bwLogoPreview"}) {
        // The stored logo reaches the previews some time after the write, so wait for the label to
        // say that it shows one before measuring it.
        ASSERT_TRUE(waitUntil([&] { return app.find<QLabel>(name)->property("shows").toString() == "logo"; }, 10000)) << name;
        drawnAtRatio(app.find<QLabel>(name), app.find<QLabel>(name)->width() - 8, name);
    }
}

} // namespace
