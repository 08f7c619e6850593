/*
 * Checks how logo pictures are shrunk, judged, turned to pure black for thermal printing and
 * darkened. Pictures are painted in memory and encoded first, because the main functions take file
 * bytes and not images; pictures that come back are decoded again and examined pixel by pixel.
 * Sizes past the limits are tried with a hand-built header, so a refusal needs no huge picture.
 * Each test builds its own input and shares no state with the others.
 */
#include "domain/logo_image.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace varnoke;

namespace {

// The result of save() is not looked at: a format that Qt cannot write leaves the array empty,
// which is why the JPEG case asserts on that before it goes on.
QByteArray encoded(const QImage& image, const char* format = "PNG") {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, format);
    return out;
}

// Converting to RGBA8888, which is not premultiplied, keeps the colour of a half-transparent pixel
// apart from its alpha. Bytes that are no PNG give a null image of size 0 by 0.
QImage decoded(const QByteArray& png) {
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGBA8888);
}

QImage filled(int w, int h, QColor c) {
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(c);
    return image;
}

// A PNG that holds only a header claiming the given size (enough for the size check).
QByteArray pngHeaderOnly(quint32 w, quint32 h) {
    // Highest byte first, as PNG stores its numbers: 8001 is 0x1f41 and goes out as 00 00 1f 41.
    auto be = [](QByteArray& out, quint32 v) {
        for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 0xff);
    };
    auto crc = [](const QByteArray& data) {
        quint32 c = 0xffffffffu;
        for (char ch : data) {
            c ^= uchar(ch);
            // When the low bit is 1, 0u - 1u is all ones and the polynomial is mixed in; when it
            // is 0 the mask is zero and only the shift remains.
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return c ^ 0xffffffffu;
    };
    // The chunk starts with its type, since the checksum covers type and data but not the length
    // in front.
    QByteArray chunk("IHDR");
    be(chunk, w);
    be(chunk, h);
    // The explicit length 5 keeps the zero bytes; without it the text would end after the second
    // byte.
    chunk += QByteArray("\x08\x06\x00\x00\x00", 5);
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    be(out, 13);
    out += chunk;
    be(out, crc(chunk));
    return out;
}

// Counts the opaque pixels and also checks that each pixel is either fully opaque or fully clear,
// and black in both cases. A failed expectation is reported but does not stop the count.
int blackPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            EXPECT_TRUE(c.alpha() == 0 || c.alpha() == 255);
            EXPECT_EQ(c.red() + c.green() + c.blue(), 0);
            if (c.alpha() == 255) ++n;
        }
    return n;
}

} // namespace

TEST(LogoImage, FitLogoSizes) {
    struct Case {
        int w, h, maxSide, ew, eh;
    };
    // The longer side is brought down to the limit and the other follows: 333 by 1000 at 200 gives
    // 66.6, rounded to 67. 5000 by 1 would give a height of 0.04, so a side never drops below 1.
    // 400 by 300 already fits and is not enlarged.
    for (const Case c : {Case{3000, 1500, 1000, 1000, 500}, Case{400, 300, 1000, 400, 300},
                         Case{5000, 1, 200, 200, 1}, Case{1, 999, 10, 1, 10}, Case{333, 1000, 200, 67, 200}}) {
        const QByteArray out = fitLogo(encoded(filled(c.w, c.h, Qt::red)), c.maxSide);
        // An empty optional is unequal to any QSize, so output that is no PNG fails here too.
        EXPECT_EQ(pngSize(out), QSize(c.ew, c.eh)) << c.w << "x" << c.h;
    }
    // A JPEG comes back as PNG.
    const QByteArray jpeg = encoded(filled(50, 40, Qt::blue), "JPEG");
    ASSERT_FALSE(jpeg.isEmpty());
    EXPECT_FALSE(pngSize(jpeg).has_value());
    EXPECT_EQ(pngSize(fitLogo(jpeg)), QSize(50, 40));
}

TEST(LogoImage, FitLogoRefusesTooLargeAndNonPictures) {
    EXPECT_THROW(fitLogo(pngHeaderOnly(8001, 10)), LogoException);
    EXPECT_THROW(fitLogo(pngHeaderOnly(10, 8001)), LogoException);
    // Each side is under the 8000 accepted in the next test, so this refusal must come from the
    // area: 49 million pixels, against the 40 million accepted there.
    EXPECT_THROW(fitLogo(pngHeaderOnly(7000, 7000)), LogoException);
    EXPECT_THROW(fitLogo(QByteArray("not a picture at all")), LogoException);
    EXPECT_THROW(fitLogo(QByteArray()), LogoException);
    EXPECT_THROW(thermalLogo(QByteArray("junk")), LogoException);
    EXPECT_THROW(checkLogo(QByteArray("junk")), LogoException);
    EXPECT_THROW(makeLogoDark(QByteArray("junk")), LogoException);
}

TEST(LogoImage, FitLogoAcceptsTheLargestAllowed) {
    // One bit a pixel keeps this picture near 5 MB; at four bytes a pixel it would take 160 MB.
    // The result is an eighth of each side: 1000 by 625.
    QImage big(8000, 5000, QImage::Format_Mono);
    big.fill(1);
    EXPECT_EQ(pngSize(fitLogo(encoded(big))), QSize(1000, 625));
}

TEST(LogoImage, FlatColourHasNoContrast) {
    const QByteArray png = encoded(filled(20, 10, QColor(120, 60, 30)));
    const auto p = logo_detail::decode(png);
    // The 200 passed in is the pixel count, 20 by 10, which a bare pointer cannot tell. The 200
    // expected is the threshold that is used when there are no two levels to separate.
    EXPECT_EQ(logo_detail::thermalThreshold(reinterpret_cast<const uchar*>(p.rgba.constData()), 200), 200);
    EXPECT_EQ(makeLogoDark(png), png);
    const LogoCheck c = checkLogo(png);
    EXPECT_FALSE(c.isUsable);
    EXPECT_FALSE(c.isLight);
    EXPECT_TRUE(c.isTooDark);  // luma 77: every pixel prints
}

TEST(LogoImage, BlackLogoOnTransparency) {
    QImage image = filled(20, 20, Qt::transparent);
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 15; ++x) image.setPixelColor(x, y, QColor(0, 0, 0, 255));
    image.setPixelColor(0, 0, QColor(0, 0, 0, 16));   // too faint to print, whatever its colour
    image.setPixelColor(1, 0, QColor(0, 0, 0, 17));   // just visible
    image.setPixelColor(2, 0, QColor(255, 255, 255, 128));  // half-transparent white stays light
    const QByteArray png = encoded(image);
    const LogoCheck c = checkLogo(png);
    EXPECT_TRUE(c.isUsable);
    EXPECT_FALSE(c.isTooDark);

    const QImage thermal = decoded(thermalLogo(png));
    EXPECT_EQ(thermal.size(), QSize(20, 20));
    // Rows and columns 5 to 14 make 100 pixels, so none of the three extra ones may print. Black
    // at alpha 17 over white is still as light as 238.
    EXPECT_EQ(blackPixels(thermal), 100);
    EXPECT_EQ(thermal.pixelColor(10, 10).alpha(), 255);
    EXPECT_EQ(thermal.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(thermal.pixelColor(2, 0).alpha(), 0);

    const QImage dark = decoded(makeLogoDark(png));
    EXPECT_EQ(dark.size(), QSize(20, 20));
    // Darkening may change colour but not alpha. Even the half-transparent white at (2, 0) must
    // turn black here, while a fully clear pixel has its colour left unchecked.
    for (const QPoint pt : {QPoint(10, 10), QPoint(0, 0), QPoint(1, 0), QPoint(2, 0), QPoint(19, 19)}) {
        EXPECT_EQ(dark.pixelColor(pt).alpha(), image.pixelColor(pt).alpha());
        if (dark.pixelColor(pt).alpha() > 0) {
            EXPECT_EQ(dark.pixelColor(pt).red(), 0);
        }
    }
}

TEST(LogoImage, PaleGreyOnWhiteIsLightAndStretches) {
    QImage image = filled(100, 100, Qt::white);
    for (int y = 40; y < 60; ++y)
        for (int x = 40; x < 60; ++x) image.setPixelColor(x, y, QColor(210, 210, 210));
    const QByteArray png = encoded(image);
    const LogoCheck c = checkLogo(png);
    EXPECT_TRUE(c.isLight);  // nothing darker than 204
    EXPECT_TRUE(c.isUsable);  // range 45
    EXPECT_FALSE(c.isTooDark);
    const QImage dark = decoded(makeLogoDark(png));
    // The levels 210 to 255 are spread over the full range: the darkest lands on 0 and white stays
    // 255.
    EXPECT_EQ(dark.pixelColor(50, 50), QColor(0, 0, 0));
    EXPECT_EQ(dark.pixelColor(0, 0), QColor(255, 255, 255));
}

TEST(LogoImage, DarkPhotoIsTooDark) {
    QImage image = filled(10, 10, QColor(30, 30, 30));
    // One row of ten is white, so 90 of the 100 pixels are dark.
    for (int x = 0; x < 10; ++x) image.setPixelColor(x, 0, Qt::white);  // 10 % light
    const LogoCheck c = checkLogo(encoded(image));
    EXPECT_TRUE(c.isTooDark);
    EXPECT_FALSE(c.isLight);
}

TEST(LogoImage, ThresholdBoundaryPrintsBlack) {
    // Otsu on a two-level picture of 0 and 220 picks 0, kept up to 200; a pixel of lightness exactly
    // 200 prints, one of 201 does not.
    QImage image = filled(10, 1, QColor(0, 0, 0));
    // The two greys lie one step apart across the cut. If the comparison left out the limit
    // itself, pixel 8 would come out clear.
    image.setPixelColor(8, 0, QColor(200, 200, 200));
    image.setPixelColor(9, 0, QColor(201, 201, 201));
    const QImage thermal = decoded(thermalLogo(encoded(image)));
    EXPECT_EQ(thermal.pixelColor(8, 0).alpha(), 255);
    EXPECT_EQ(thermal.pixelColor(9, 0).alpha(), 0);
}

TEST(LogoImage, LumaOnWhite) {
    const uchar transparent[] = {0, 0, 0, 0}, black[] = {0, 0, 0, 255}, red[] = {255, 0, 0, 255},
                halfBlack[] = {0, 0, 0, 128};
    EXPECT_EQ(logo_detail::lumaOnWhite(transparent), 255);
    EXPECT_EQ(logo_detail::lumaOnWhite(black), 0);
    // Red weighs 0.299 in the usual luma: 255 times that is 76.2, cut to 76. Black at alpha 128
    // lets 255 - 128 = 127 of the white through.
    EXPECT_EQ(logo_detail::lumaOnWhite(red), 76);
    EXPECT_EQ(logo_detail::lumaOnWhite(halfBlack), 127);
}

TEST(LogoImage, PngSize) {
    // Signature, length, type, width and height together take 24 bytes, so 23 cannot hold a size.
    EXPECT_FALSE(pngSize(QByteArray(23, 'x')).has_value());
    EXPECT_EQ(pngSize(encoded(filled(37, 11, Qt::green))), QSize(37, 11));
    EXPECT_FALSE(pngSize(encoded(filled(37, 11, Qt::green), "JPEG")).has_value());
    // The size is read from the header alone and without a limit; refusing it is left to fitLogo.
    EXPECT_EQ(pngSize(pngHeaderOnly(7000, 7000)), QSize(7000, 7000));
}
