#pragma once

#include <QByteArray>
#include <QSize>

#include <exception>
#include <optional>

namespace varnoke {

// Every failure to read, size or write a logo picture. It carries no words: callers choose them.
class LogoException : public std::exception {
public:
    const char* what() const noexcept override { return "LogoException"; }
};

// Whether a logo will print well.
struct LogoCheck {
    bool isLight = false;    // fewer than 0.5 % of the pixels are darker than 204
    bool isUsable = false;   // makeLogoDark can make something of it
    bool isTooDark = false;  // its thermal form would be more than 60 % black
    bool operator==(const LogoCheck&) const = default;
};

// Logo pictures made fit for paper. Pictures come in as encoded bytes (PNG, JPEG, ...) and go out as
// PNG. The functions keep no state and may run on any thread; for a large picture run them on a
// worker (QtConcurrent::run) rather than on the user-interface thread.
namespace logo {
inline constexpr int kMaxInputSide = 8000;
inline constexpr qint64 kMaxInputPixels = 40000000;
inline constexpr int kDefaultMaxSide = 1000;
} // namespace logo

// The picture shrunk so its longer side is at most maxSide (never enlarged), as PNG. The size is
// read from the header and checked (1 to 8,000 a side, 40,000,000 pixels) before any decoding.
QByteArray fitLogo(const QByteArray& bytes, int maxSide = logo::kDefaultMaxSide);
// The same size with every pixel opaque black or fully transparent, for the thermal roll.
QByteArray thermalLogo(const QByteArray& bytes);
LogoCheck checkLogo(const QByteArray& bytes);
// A darker version, or the very bytes given when nothing can be done.
QByteArray makeLogoDark(const QByteArray& bytes);
// Width and height from a PNG header, or none.
std::optional<QSize> pngSize(const QByteArray& bytes);

namespace logo_detail {
// A decoded picture: 4 bytes a pixel (red, green, blue, alpha; colour not premultiplied), rows
// from the top.
struct Pixels {
    QByteArray rgba;
    int width = 0;
    int height = 0;
};
Pixels decode(const QByteArray& bytes);
QByteArray encode(const Pixels& pixels);
// The pixel's lightness 0 to 255 as if laid on white paper.
int lumaOnWhite(const uchar* pixel);
// The lightness up to which a pixel prints black: Otsu's threshold kept within 200 to 235.
int thermalThreshold(const uchar* rgba, qint64 pixelCount);
} // namespace logo_detail

} // namespace varnoke
