#include "printing/fixtures.h"
#include "printing/pdf_preview.h"
#include "printing/pdf_tools.h"
#include "printing/print_facility.h"

#include "support/fake_pickers.h"
#include "support/test_util.h"
#include "widgets/shared_controls.h"
#include "widgets/snack_bar.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPdfDocument>
#include <QPainter>
#include <QPdfView>
#include <QPrinter>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace varnoke {
namespace {

using namespace test;

struct FakeFacility : PrintFacility {
    PrintAbilities can{true, true, true};
    int prints = 0;
    int shares = 0;
    QByteArray printed;
    QString printedName;
    PrintAbilities abilities() const override { return can; }
    QFuture<void> print(QWidget*, const QByteArray& pdf, const PrintedDocument& document) override {
        ++prints;
        printed = pdf;
        printedName = document.fileName;
        return QtFuture::makeReadyFuture();
    }
    void share(QWidget*, const QByteArray& pdf, const QString& fileName) override {
        ++shares;
        printed = pdf;
        printedName = fileName;
    }
    QImage rasterise(const QByteArray& pdf, int index, qreal dpi) const override { return rasterisePdfPage(pdf, index, dpi); }
};

struct PreviewTest : ::testing::Test {
    std::shared_ptr<FakeFacility> facility = std::make_shared<FakeFacility>();
    void SetUp() override { setPrintFacility(facility); }
    void TearDown() override {
        setPrintFacility(nullptr);
    }
};

QByteArray workedRoll() { return saleReceiptPdf(printShop(), workedExample(), kPrintNow); }

// The document as the drawn path prints it to a PDF file at `printerDpi` (Print to File); empty
// when no file came.
QByteArray printedToFile(const QByteArray& pdf, int printerDpi, const QTemporaryDir& dir) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(printerDpi);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    printPdfTo(printer, pdf);
    QFile f(dir.filePath("printed.pdf"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(PreviewTest, SpinsWhileBuildingThenShowsThePagesWithItsActions) {
    QPromise<QByteArray> promise;
    PdfPreview preview([&] { return promise.future(); }, PrintedDocument{"receipt-1042.pdf"});
    preview.resize(500, 700);
    preview.show();
    EXPECT_EQ(preview.state(), PdfPreview::State::building);
    EXPECT_FALSE(preview.findChild<QPdfView*>()->isVisible());
    promise.start();
    promise.addResult(workedRoll());
    promise.finish();
    ASSERT_TRUE(waitUntil([&] { return preview.state() == PdfPreview::State::ready; }));
    EXPECT_TRUE(preview.findChild<QPdfView*>()->isVisible());
    EXPECT_EQ(preview.document()->pageCount(), 1);
    preview.grab().save("/tmp/pdf_preview.png");
    QTest::mouseClick(preview.findChild<QPushButton*>("pdfPrint"), Qt::LeftButton);
    QTest::mouseClick(preview.findChild<QPushButton*>("pdfSaveCopy"), Qt::LeftButton);
    EXPECT_EQ(facility->prints, 1);
    EXPECT_EQ(facility->shares, 1);
    EXPECT_EQ(facility->printedName, "receipt-1042.pdf");
    EXPECT_EQ(facility->printed, preview.bytes());
}

TEST_F(PreviewTest, OffersOnlyWhatTheFacilityCanAndShowsAFailedBuild) {
    facility->can = {false, true, false};
    PdfPreview preview([] { return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(std::runtime_error("boom"))); },
                       PrintedDocument{"x.pdf"});
    preview.show();
    EXPECT_TRUE(preview.findChild<QPushButton*>("pdfPrint")->isHidden());
    EXPECT_FALSE(preview.findChild<QPushButton*>("pdfSaveCopy")->isHidden());
    ASSERT_TRUE(waitUntil([&] { return preview.state() == PdfPreview::State::failed; }));
    auto* error = preview.findChild<LoadError*>("pdfPreviewError");
    ASSERT_TRUE(error);
    EXPECT_TRUE(waitUntil([&] { return error->isVisible(); }));
    bool saysWhy = false;
    for (auto* l : error->findChildren<QLabel*>()) saysWhy |= l->text() == "Could not make the document: boom";
    EXPECT_TRUE(saysWhy);
    EXPECT_FALSE(preview.findChild<QPushButton*>("pdfSaveCopy")->isEnabled());
}

// Drawn printing (Print to File, printers that are not CUPS queues) keeps every page at the
// document's own size and looks as the document does: opaque pages drawn without loss at the
// printer's resolution, at most 600 dpi.
TEST(PrintPdf, PrintedToAFileKeepsPagesAndSizes) {
    QTemporaryDir dir;
    struct Case {
        QByteArray pdf;
        int pages;
        int printerDpi;
        int drawnDpi;
    };
    for (const Case& c : {Case{saleReceiptPdf(printShop("a4"), billOfLines(40), kPrintNow), 2, 1200, 600},
                          Case{workedRoll(), 1, 300, 300}}) {
        const PdfProbe document(c.pdf);
        const QList<QSizeF> expected = document.pages();
        ASSERT_EQ(expected.size(), c.pages);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(c.printerDpi);
        printer.setOutputFileName(dir.filePath("printed.pdf"));
        printPdfTo(printer, c.pdf);
        QFile f(dir.filePath("printed.pdf"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const PdfProbe printed(f.readAll());
        EXPECT_EQ(printed.pages(), expected);
        for (int page = 1; page <= c.pages; ++page)
            EXPECT_LT(differingShare(printed.render(page, 110), document.render(page, 110)), 0.01) << "page " << page;
        // Opaque bands, losslessly compressed (no JPEG, no transparency mask), as wide as the page
        // at the drawing's resolution.
        QStringList bands;
        for (const PdfProbe::Image& band : printed.images())
            bands << QStringLiteral("%1 %2 %3").arg(band.type, band.encoding).arg(std::lround(band.width * 72.0 / expected[0].width()));
        bands.removeDuplicates();
        EXPECT_EQ(bands, QStringList{QStringLiteral("image image %1").arg(c.drawnDpi)});
    }
    QPrinter printer;
    EXPECT_THROW(printPdfTo(printer, QByteArray("not a pdf")), std::runtime_error);
}

// The drawn path paints each page in bands of about 1024 device rows. A reader drawing the
// printed file at a scale where a band edge falls inside a screen pixel must not show a white
// line across the text there: inside every word no blank row lies between rows with ink.
TEST(PrintPdf, DrawnBandsLeaveNoWhiteRowAcrossText) {
    QTemporaryDir dir;
    const QByteArray pdf = saleReceiptPdf(printShop("a4"), billOfLines(40), kPrintNow);
    const PdfProbe document(pdf);
    for (int printerDpi : {300, 600}) {
        const QByteArray printed = printedToFile(pdf, printerDpi, dir);
        ASSERT_FALSE(printed.isEmpty());
        for (int dpi : {72, 80, 96, 110}) {
            SCOPED_TRACE(QStringLiteral("printed at %1 dpi, shown at %2 dpi").arg(printerDpi).arg(dpi).toStdString());
            // As the program's own preview draws it, and as poppler's readers do.
            for (const QImage& page : {rasterisePdfPage(printed, 0, dpi), PdfProbe(printed).render(1, dpi)}) {
            const qreal scale = dpi / 72.0;
            int cut = 0;
            for (const PdfProbe::Word& w : document.words()) {
                if (w.page != 0) continue;
                // The middle of the word's line, clear of the rows above and below it.
                const int x0 = int(w.box.left() * scale), x1 = int(w.box.right() * scale);
                const int y0 = int((w.box.top() + w.box.height() * 0.3) * scale);
                const int y1 = int((w.box.bottom() - w.box.height() * 0.3) * scale);
                auto blank = [&](int y) {
                    for (int x = x0; x <= x1; ++x)
                        if (qGray(page.pixel(x, y)) < 250) return false;
                    return true;
                };
                bool inkAbove = false;
                for (int y = y0; y <= y1; ++y) {
                    if (!blank(y)) {
                        inkAbove = true;
                        continue;
                    }
                    bool inkBelow = false;
                    for (int below = y + 1; below <= y1 && !inkBelow; ++below) inkBelow = !blank(below);
                    if (inkAbove && inkBelow) {
                        ++cut;
                        ADD_FAILURE() << "a white row at " << y << " cuts \"" << w.text.toStdString() << "\"";
                        break;
                    }
                }
            }
            EXPECT_EQ(cut, 0);
            }
        }
    }
}

// Ink of each row of `box` (device pixels) in `page`.
std::vector<double> rowInk(const QImage& page, const QRect& box) {
    std::vector<double> rows;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        double ink = 0;
        for (int x = box.left(); x <= box.right(); ++x) ink += 255 - qGray(page.pixel(x, y));
        rows.push_back(ink);
    }
    return rows;
}

// The most ink a row of the drawn word lacks against the document's own drawing of it, as a share
// of the word's fullest row: the document's rows are first moved by the fraction of a pixel (up
// to 5) that matches the drawing best, as a reader places a drawn page a little apart from the
// document itself. A seam gives a row that no such move explains.
double missingInk(const std::vector<double>& drawn, const std::vector<double>& document, int margin) {
    const int n = int(document.size());
    auto moved = [&](int i, double by) {
        const double at = i + by;
        const int low = int(std::floor(at));
        const double f = at - low;
        auto row = [&](int r) { return r >= 0 && r < n ? document[size_t(r)] : 0.0; };
        return row(low) * (1 - f) + row(low + 1) * f;
    };
    double bestError = -1, bestBy = 0;
    for (int step = -50; step <= 50; ++step) {
        double error = 0;
        for (int i = margin; i < n - margin; ++i) error += std::abs(drawn[size_t(i)] - moved(i, step / 10.0));
        if (bestError < 0 || error < bestError) bestError = error, bestBy = step / 10.0;
    }
    double peak = 0, worst = 0;
    for (int i = margin; i < n - margin; ++i) peak = std::max(peak, moved(i, bestBy));
    for (int i = margin; i < n - margin; ++i) worst = std::max(worst, (moved(i, bestBy) - drawn[size_t(i)]) / std::max(peak, 1.0));
    return worst;
}

// The seam as a reader that puts each picture on whole pixels of its own shows it (poppler's
// pdftoppm, as Okular and xpdf draw): where a band edge of the drawn path crossed a line of text,
// that line lost the top or bottom row of its letters at the zooms a page is looked at. Each word
// of the drawn print keeps its rows of ink as the document has them.
TEST(PrintPdf, DrawnBandsKeepEveryRowOfTheWordsInAReaderThatRoundsPictureEdges) {
    QTemporaryDir dir;
    const QByteArray pdf = saleReceiptPdf(printShop("a4"), billOfLines(40), kPrintNow);
    const PdfProbe document(pdf);
    QList<PdfProbe::Word> words;
    // Words of a few letters: one thin digit alone is drawn too differently by the two ways.
    for (const PdfProbe::Word& w : document.words())
        if (w.page == 0 && w.text.size() >= 4) words << w;
    ASSERT_GT(words.size(), 60);
    for (int printerDpi : {300, 600}) {
        const QByteArray file = printedToFile(pdf, printerDpi, dir);
        ASSERT_FALSE(file.isEmpty());
        const PdfProbe printed(file);
        for (int dpi : {72, 80, 96, 110}) {
            SCOPED_TRACE(QStringLiteral("printed at %1 dpi, shown at %2 dpi").arg(printerDpi).arg(dpi).toStdString());
            const QImage shown = printed.render(1, dpi), own = document.render(1, dpi);
            const QRect inside = shown.rect() & own.rect();
            const qreal scale = dpi / 72.0;
            constexpr int margin = 6;
            int cut = 0;
            for (const PdfProbe::Word& w : words) {
                const QRect box = QRect(QPoint(int(w.box.left() * scale) - 2, int(w.box.top() * scale) - 2 - margin),
                                        QPoint(int(w.box.right() * scale) + 2, int(w.box.bottom() * scale) + 2 + margin)) &
                                  inside;
                const double missing = missingInk(rowInk(shown, box), rowInk(own, box), margin);
                if (missing >= 0.5) {
                    ++cut;
                    ADD_FAILURE() << "\"" << w.text.toStdString() << "\" at row " << box.top() + margin << " lacks "
                                  << int(missing * 100) << "% of a row of ink";
                }
            }
            EXPECT_EQ(cut, 0);
        }
    }
}

TEST(PrintPdf, RasterisesAPageAtTheAskedResolution) {
    const QImage page = rasterisePdfPage(workedRoll(), 0, 110);
    const QSizeF points = PdfProbe(workedRoll()).pages().value(0);
    EXPECT_EQ(page.width(), int(std::ceil(points.width() * 110 / 72)));
    EXPECT_EQ(page.height(), int(std::ceil(points.height() * 110 / 72)));
    page.save("/tmp/roll_page_110dpi.png");
    EXPECT_THROW(rasterisePdfPage(workedRoll(), 1, 110), std::runtime_error);
}

// "Save a copy" writes the same bytes, writes nothing on Cancel and never calls a failed write saved.
TEST_F(PreviewTest, SaveACopyWritesWholeOrSaysWhy) {
    setPrintFacility(nullptr);
    QTemporaryDir dir;
    PickersGuard pickers;
    QWidget window;
    window.resize(600, 400);
    window.show();
    const QByteArray bytes = workedRoll();

    auto shareAnswered = [&](std::optional<QString> answer) {
        showSnackBar(&window, "-");
        pickers->answers.push_back(answer);
        printFacility().share(&window, bytes, "receipt-1042.pdf");
        pump(100);
        return snackBarText(&window);
    };
    const QString path = dir.filePath("copy.pdf");
    EXPECT_EQ(shareAnswered(path), "Saved to " + QDir::toNativeSeparators(path));
    ASSERT_EQ(pickers->asked.size(), 1u);
    EXPECT_EQ(pickers->asked[0].suggestedName, "receipt-1042.pdf");
    EXPECT_EQ(pickers->asked[0].confirmText, "Save a copy");
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), bytes);

    EXPECT_EQ(shareAnswered(std::nullopt), "-");

    const QString failed = shareAnswered(dir.filePath("no-such-folder/copy.pdf"));
    EXPECT_TRUE(failed.startsWith("Could not save the copy: ")) << failed.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"copy.pdf"});

    // A file that cannot be replaced keeps what it held.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString refused = shareAnswered(path);
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (getuid() != 0) {
        EXPECT_TRUE(refused.startsWith("Could not save the copy: "));
        QFile again(path);
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        EXPECT_EQ(again.readAll(), bytes);
    }
}

// A new copy holds a customer's details: the account's alone whatever the umask; a file the
// person chose to replace keeps the rights they gave it.
TEST_F(PreviewTest, SaveACopyMakesANewFileTheAccountsAlone) {
    setPrintFacility(nullptr);
    QTemporaryDir dir;
    PickersGuard pickers;
    QWidget window;
    window.resize(600, 400);
    window.show();
    const mode_t before = ::umask(002);
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    };
    const QString fresh = dir.filePath("copy.pdf");
    pickers->answers.push_back(fresh);
    printFacility().share(&window, workedRoll(), "receipt-1042.pdf");
    // The copy is written off the window's thread: waited for, however busy the machine.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(fresh).size() == workedRoll().size(); }, 10000));
    const QString theirs = dir.filePath("theirs.pdf");
    {
        QFile f(theirs);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    ::chmod(QFile::encodeName(theirs).constData(), 0644);
    pickers->answers.push_back(theirs);
    printFacility().share(&window, workedRoll(), "receipt-1042.pdf");
    const auto contentOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_TRUE(waitUntil([&] { return contentOf(theirs) == workedRoll(); }, 10000));
    ::umask(before);
    EXPECT_EQ(modeOf(fresh), 0600u);
    EXPECT_EQ(modeOf(theirs), 0644u);
    QFile replaced(theirs);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), workedRoll());
}

} // namespace
} // namespace varnoke
