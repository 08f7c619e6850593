/*
 * Prepares logo pictures for screen and thermal printing and judges whether they suit it.
 * fitLogo() checks the size in the header before decoding and shrinks the picture to PNG. The
 * other picture functions decode to straight RGBA, reduce each pixel to its lightness on white
 * paper, and mostly encode a new picture of the same size. thermalLogo() and checkLogo() apply the
 * same threshold and alpha test, so the check counts exactly the pixels that would be printed.
 */
#include "domain/logo_image.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cmath>

namespace varnoke {

namespace logo_detail {

Pixels decode(const QByteArray& bytes) {
    if (bytes.isEmpty()) throw LogoException();
    QImage image = QImage::fromData(bytes);
    if (image.isNull()) throw LogoException();
    image = image.convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) throw LogoException();
    Pixels p;
    p.width = image.width();
    p.height = image.height();
    const qsizetype row = qsizetype(p.width) * 4;
    p.rgba.resize(row * p.height);
    // Copied row by row into a tightly packed buffer, so the rest of the code can index pixels as
    // i * 4 without regard to QImage's line length.
    for (int y = 0; y < p.height; ++y)
        std::copy_n(image.constScanLine(y), row, reinterpret_cast<uchar*>(p.rgba.data()) + row * y);
    return p;
}

QByteArray encode(const Pixels& p) {
    // QImage only wraps the buffer here and does not copy it, so a buffer shorter than the
    // dimensions claim would be read past its end.
    if (p.width < 1 || p.height < 1 || p.rgba.size() != qsizetype(p.width) * p.height * 4) throw LogoException();
    const QImage image(reinterpret_cast<const uchar*>(p.rgba.constData()), p.width, p.height, p.width * 4,
                       QImage::Format_RGBA8888);
    QByteArray out;
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || out.isEmpty()) throw LogoException();
    return out;
}

// Gives 0 for black to 255 for white. A fully transparent pixel counts as 255 whatever its colour;
// black at alpha 128 gives 127.
int lumaOnWhite(const uchar* px) {
    // Colour is straight (not premultiplied), so laying it on white is one blend per channel.
    const double a = px[3] / 255.0;
    const double r = px[0] * a + (1 - a) * 255;
    const double g = px[1] * a + (1 - a) * 255;
    const double b = px[2] * a + (1 - a) * 255;
    return int(std::round(0.299 * r + 0.587 * g + 0.114 * b));
}

// Picks the lightness up to which a pixel is printed, by Otsu's method: it tries each split of the
// histogram and keeps the one with the largest variance between the two groups.
int thermalThreshold(const uchar* rgba, qint64 n) {
    std::array<qint64, 256> histogram{};
    int lowest = 255, highest = 0;
    for (qint64 i = 0; i < n; ++i) {
        const int l = lumaOnWhite(rgba + i * 4);
        ++histogram[size_t(l)];
        lowest = std::min(lowest, l);
        highest = std::max(highest, l);
    }
    // A nearly flat picture has no two groups to separate, so it gets a fixed value.
    if (highest - lowest <= 23) return 200;
    double sum = 0;
    for (int t = 0; t < 256; ++t) sum += double(t) * double(histogram[size_t(t)]);
    qint64 wB = 0;
    double sB = 0, best = -1;
    int threshold = 0;
    for (int t = 0; t < 256; ++t) {
        wB += histogram[size_t(t)];
        sB += double(t) * double(histogram[size_t(t)]);
        if (wB == 0) continue;
        // From here on the lighter group is empty, and its mean would divide by zero.
        if (wB == n) break;
        const double mB = sB / double(wB);
        const double mF = (sum - sB) / double(n - wB);
        const double between = double(wB) * double(n - wB) * (mB - mF) * (mB - mF);
        if (between > best) {
            best = between;
            threshold = t;
        }
    }
    // For half black and half white pixels the best split is at 0, because later equal scores do
    // not replace it; the clamp raises that to 200, so grey edges print too.
    return std::clamp(threshold, 200, 235);
}

} // namespace logo_detail

using namespace logo_detail;

namespace {
const uchar* pixelsOf(const Pixels& p) { return reinterpret_cast<const uchar*>(p.rgba.constData()); }
qint64 countOf(const Pixels& p) { return qint64(p.width) * p.height; }

struct Survey {
    bool ink = false;           // some alpha above 16
    bool transparency = false;  // some alpha below 250
    int lowest = 255;
    int highest = 0;
    qint64 dark = 0;  // lightness below 204
};

Survey survey(const Pixels& p) {
    Survey s;
    const uchar* px = pixelsOf(p);
    const qint64 n = countOf(p);
    // Without pixels the starting values would give a range of -255; this makes it 0.
    if (n == 0) s.lowest = s.highest = 0;
    for (qint64 i = 0; i < n; ++i) {
        const uchar* q = px + i * 4;
        s.ink = s.ink || q[3] > 16;
        s.transparency = s.transparency || q[3] < 250;
        const int l = lumaOnWhite(q);
        s.lowest = std::min(s.lowest, l);
        s.highest = std::max(s.highest, l);
        if (l < 204) ++s.dark;
    }
    return s;
}
} // namespace

QByteArray fitLogo(const QByteArray& bytes, int maxSide) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) throw LogoException();
    QImageReader reader(&buffer);
    const QSize size = reader.size();  // the header only
    if (!size.isValid()) throw LogoException();
    const qint64 w = size.width(), h = size.height();
    if (w < 1 || h < 1 || w > logo::kMaxInputSide || h > logo::kMaxInputSide || w * h > logo::kMaxInputPixels)
        throw LogoException();
    const qint64 longer = std::max(w, h);
    const double scale = longer > maxSide ? double(maxSide) / double(longer) : 1.0;
    // Keeps the clamp bounds in order when maxSide is 0 or negative; the result is then 1 x 1.
    const int side = std::max(maxSide, 1);
    // With maxSide 384, 1000 x 500 has scale 0.384 and becomes 384 x 192. For 1000 x 1 the height
    // rounds to 0 and is raised to 1. Smaller pictures keep their size.
    const int tw = std::clamp(int(std::round(double(w) * scale)), 1, side);
    const int th = std::clamp(int(std::round(double(h) * scale)), 1, side);
    if (tw != w || th != h) reader.setScaledSize(QSize(tw, th));
    // The largest accepted picture decodes to 160 MB, above Qt's default guard of 128 MB; the size
    // checks above are the guard here.
    constexpr int kNeededMegabytes = int(logo::kMaxInputPixels * 4 / (1024 * 1024)) + 16;
    // The limit is process-wide and 0 means none, so it is only ever raised, never lowered or
    // switched back on.
    if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < kNeededMegabytes)
        QImageReader::setAllocationLimit(kNeededMegabytes);
    const QImage image = reader.read();
    if (image.isNull()) throw LogoException();
    QByteArray out;
    QBuffer target(&out);
    if (!target.open(QIODevice::WriteOnly) || !image.save(&target, "PNG") || out.isEmpty()) throw LogoException();
    return out;
}

QByteArray thermalLogo(const QByteArray& bytes) {
    const Pixels in = decode(bytes);
    const uchar* px = pixelsOf(in);
    const qint64 n = countOf(in);
    const int threshold = thermalThreshold(px, n);
    // Starts as all zeros, transparent black; the loop only has to set alpha to 255 where ink
    // goes, leaving pixels fully on or fully off.
    Pixels out{QByteArray(in.rgba.size(), '\0'), in.width, in.height};
    uchar* o = reinterpret_cast<uchar*>(out.rgba.data());
    for (qint64 i = 0; i < n; ++i)
        if (px[i * 4 + 3] > 16 && lumaOnWhite(px + i * 4) <= threshold) o[i * 4 + 3] = 255;
    return encode(out);
}

LogoCheck checkLogo(const QByteArray& bytes) {
    const Pixels p = decode(bytes);
    const uchar* px = pixelsOf(p);
    const qint64 n = countOf(p);
    const Survey s = survey(p);
    const int threshold = thermalThreshold(px, n);
    qint64 inked = 0;
    for (qint64 i = 0; i < n; ++i)
        if (px[i * 4 + 3] > 16 && lumaOnWhite(px + i * 4) <= threshold) ++inked;
    LogoCheck c;
    // Light means under 0.5 % dark pixels, in whole numbers to avoid rounding: of 10,000 pixels,
    // 49 dark ones still count as light and 50 do not.
    c.isLight = s.dark * 1000 < n * 5;
    c.isUsable = (s.transparency && s.ink) || (s.highest - s.lowest > 23);
    // Strictly more than 60 % inked: 6,000 of 10,000 passes, 6,001 is too dark.
    c.isTooDark = inked * 100 > n * 60;
    return c;
}

QByteArray makeLogoDark(const QByteArray& bytes) {
    const Pixels in = decode(bytes);
    const uchar* px = pixelsOf(in);
    const qint64 n = countOf(in);
    const Survey s = survey(in);
    Pixels out{QByteArray(in.rgba.size(), '\0'), in.width, in.height};
    uchar* o = reinterpret_cast<uchar*>(out.rgba.data());
    if (s.transparency && s.ink) {
        // A silhouette: black everywhere, each pixel keeping its own alpha.
        for (qint64 i = 0; i < n; ++i) o[i * 4 + 3] = px[i * 4 + 3];
        return encode(out);
    }
    // A picture of one lightness has nothing to stretch and would divide by zero below, so the
    // input comes back unchanged.
    if (s.lowest >= s.highest) return bytes;
    const double range = double(s.highest - s.lowest);
    for (qint64 i = 0; i < n; ++i) {
        // Stretches the lightness over the full range: with lowest 100 and highest 200, 100
        // becomes 0, 150 becomes 128 and 200 becomes 255.
        const uchar grey = uchar(std::round(double(lumaOnWhite(px + i * 4) - s.lowest) * 255.0 / range));
        o[i * 4] = o[i * 4 + 1] = o[i * 4 + 2] = grey;
        o[i * 4 + 3] = 255;
    }
    return encode(out);
}

// Reads the size without decoding. A PNG has an 8-byte signature, then the IHDR chunk's length and
// type, so the width is at byte 16 and the height at byte 20, both big-endian: 00 00 01 80 is 384.
// Hence the minimum of 24 bytes.
std::optional<QSize> pngSize(const QByteArray& bytes) {
    if (bytes.size() < 24) return std::nullopt;
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    if (b[0] != 0x89 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return std::nullopt;
    const auto word = [b](int at) { return (quint32(b[at]) << 24) | (quint32(b[at + 1]) << 16) | (quint32(b[at + 2]) << 8) | b[at + 3]; };
    return QSize(int(word(16)), int(word(20)));
}

} // namespace varnoke
