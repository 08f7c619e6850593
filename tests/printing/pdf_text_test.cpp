/*
 * Checks how text for a PDF becomes either real text or a picture, and what size each comes out.
 * The first test pins down isPlain, the question that decides the path. The picture tests then
 * measure drawnImage and the block drawn makes from it, and repeat the drawing in child processes
 * at two screen scales. The last two lay blocks out through PdfTextMaker::text and read a finished
 * page back with PdfProbe.
 */
#include "printing/pdf_text.h"
#include "printing/pdf_tools.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

using test::PdfProbe;

// Accented Latin letters, the middle dot, tab and line breaks count as plain, while the euro sign,
// DEL and either half of a surrogate pair alone do not. One character outside the set makes the
// whole string not plain, as "ok 😀" shows.
TEST(PdfText, IsPlainKeepsToLatinOne) {
    const QString si = QString::fromUtf8("මුළු මුදල");
    const struct {
        QString text;
        bool plain;
    } cases[] = {
        {"Rs 1,250.00", true},
        {"Thank you - come again!", true},
        {QString::fromUtf8("Café"), true},
        {QString::fromUtf8("Kamal · +94"), true},
        {"a\tb\nc\rd", true},
        {"", true},
        {QString::fromUtf8("€ 5"), false},
        {si, false},
        {QString::fromUtf8("ප්") + QChar(0x200D) + QString::fromUtf8("රමාණය"), false},
        {QString::fromUtf8("ok 😀"), false},
        {QString(QChar(0xD83D)), false},
        {QString(QChar(0xDE00)) + "x", false},
        {QString(QChar(0x7F)), false},
    };
    for (const auto& c : cases) EXPECT_EQ(PdfTextMaker::isPlain(c.text), c.plain) << c.text.toStdString();
}

TEST(PdfText, PicturesAreFourPixelsAPoint) {
    PdfTextStyle bold;
    bold.isBold = true;
    const QString label = QString::fromUtf8("මුළු මුදල");
    const QImage one = PdfTextMaker::drawnImage(label, 12, bold);
    EXPECT_EQ(one.height(), 65);  // one line of 1.3 × 48 px, rounded up, plus 2
    pdf::BlockPtr item = PdfTextMaker::drawn(label, 12, bold);
    EXPECT_DOUBLE_EQ(item->natural(1000), one.width() / 4.0);
    // The 65 px height at four pixels a point: 65 / 4 = 16.25.
    EXPECT_DOUBLE_EQ(item->layout(1000), 16.25);

    // Two lines stand 62.4 px apart; a line limit keeps a long title to two.
    PdfTextStyle narrow = bold;
    narrow.maxWidth = 60;
    const QString longTitle = QString::fromUtf8("කොටසක් ගෙවා ඇත කොටසක් ගෙවා ඇත කොටසක් ගෙවා ඇත");
    // Three lines would be 187.2 px, rounded up to 188, plus 2 = 190, so a greater height proves
    // that the title wraps to at least four and that the limit below really cuts it.
    EXPECT_GT(PdfTextMaker::drawnImage(longTitle, 12, narrow).height(), 190);
    narrow.maxLines = 2;
    EXPECT_EQ(PdfTextMaker::drawnImage(longTitle, 12, narrow).height(), 125 + 2);
    EXPECT_LE(PdfTextMaker::drawnImage(longTitle, 12, narrow).width(), 60 * 4 + 8);

    // The empty text takes no room on either path.
    const PdfTextMaker maker(PdfFontFace::courier);
    pdf::BlockPtr empty = maker.text(QString(), 9);
    EXPECT_EQ(empty->natural(100), 0);
    EXPECT_EQ(empty->layout(100), 0);
    EXPECT_EQ(PdfTextMaker::drawn(QString(), 9, {})->layout(100), 0);
}

// The picture of a bill's text is the same whatever screen the till runs on: the shop name is
// drawn by this program twice, at a screen scale of 1 and of 1.5, and the pixels compared.
TEST(PdfText, PicturesAreTheSameAtEveryScreenScale) {
    const QString shopName = QString::fromUtf8("ශ්‍රී ලංකා වෙළඳසැල Kandy");
    PdfTextStyle bold;
    bold.isBold = true;
    bold.maxWidth = 150;
    // This must come before any process is started: the child runs this same test, and without the
    // early return it would start children of its own without end.
    if (const QString out = qEnvironmentVariable("VARNOKE_DRAWN_TEXT_OUT"); !out.isEmpty()) {
        // The drawing run.
        ASSERT_TRUE(PdfTextMaker::drawnImage(shopName, 16, bold).save(out, "PNG"));
        return;
    }
    QTemporaryDir dir;
    auto drawAt = [&](const char* scale) {
        const QString out = dir.filePath(QStringLiteral("drawn-%1.png").arg(QString::fromLatin1(scale)));
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Qt reads the scale factor when the application starts, so each scale needs a fresh
        // process.
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        env.insert(QStringLiteral("VARNOKE_DRAWN_TEXT_OUT"), out);
        run.setProcessEnvironment(env);
        // The filter must repeat this test's name. With a stale name the child would run nothing
        // and could still exit with 0; only the null image check below would then fail.
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PdfText.PicturesAreTheSameAtEveryScreenScale")});
        EXPECT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardOutput().toStdString();
        // Both files and the direct drawing are brought to one pixel format, because QImage's
        // comparison also takes the format into account.
        return QImage(out).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const QImage one = drawAt("1"), scaled = drawAt("1.5");
    ASSERT_FALSE(one.isNull());
    ASSERT_EQ(one.size(), scaled.size());
    int differing = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) differing += one.pixel(x, y) != scaled.pixel(x, y);
    EXPECT_EQ(differing, 0) << "of " << one.width() * one.height();
    // And the same as this run draws it, whatever its own scale.
    EXPECT_EQ(PdfTextMaker::drawnImage(shopName, 16, bold).convertToFormat(QImage::Format_ARGB32_Premultiplied), one);
}

TEST(PdfText, PlainTextIsRealTextAndOtherTextOnePicture) {
    const PdfTextMaker maker(PdfFontFace::courier);
    PdfTextStyle right;
    right.align = pdf::HAlign::right;
    // The third block mixes Sinhala with a Latin amount. The whole string goes into the picture,
    // so its "Rs 5.00" must be missing from the page's text.
    const std::vector<pdf::BlockPtr> blocks{maker.text("Rs 1,250.00", 9, right), maker.text(QString::fromUtf8("Café · x"), 9),
                                            maker.text(QString::fromUtf8("මුළු මුදල Rs 5.00"), 9)};
    PdfProbe pdf(pdf::singlePagePdf(blocks, pdf::kRollWidth, pdf::kRollMargin, "t"));
    const QString text = pdf.text();
    EXPECT_TRUE(text.contains("Rs 1,250.00"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Café · x")));
    EXPECT_FALSE(text.contains("Rs 5.00"));
    ASSERT_EQ(pdf.images().size(), 2);  // one picture and its transparency
    EXPECT_EQ(pdf.images()[0].encoding, "image");
    // Right-aligned plain text ends at the right margin.
    const auto amount = pdf.find("1,250.00");
    // The probe finds single words, so the amount is looked up without its "Rs".
    ASSERT_EQ(amount.size(), 1);
    EXPECT_NEAR(amount[0].box.right(), pdf::kRollWidth - pdf::kRollMargin, 0.5);
    EXPECT_TRUE(pdf.fonts().contains("LiberationMono"));
}

TEST(PdfText, PlainTextKeepsToItsLineLimit) {
    const PdfTextMaker maker(PdfFontFace::helvetica);
    PdfTextStyle two;
    two.maxLines = 2;
    pdf::BlockPtr limited = maker.text("one two three four five six seven eight nine ten", 10, two);
    pdf::BlockPtr free = maker.text("one two three four five six seven eight nine ten", 10);
    // The height of one word serves as the unit, so the test depends on no font measurements. The
    // unlimited text must pass three lines, or the limit of two would prove nothing.
    const qreal lineHeight = maker.text("one", 10)->layout(40);
    EXPECT_NEAR(limited->layout(40), 2 * lineHeight, 0.01);
    EXPECT_GT(free->layout(40), 3 * lineHeight);
}

} // namespace
} // namespace varnoke
