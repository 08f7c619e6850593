/*
 * Pure arithmetic and text work behind the runner's window and its single-instance name. Sizes are
 * reckoned in logical units, where 96 DPI is a scale of 1, and are turned into pixels by the same
 * scale. Nothing here keeps state.
 */
#include "window_place.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace varnoke::runner {

namespace {

constexpr std::wstring_view kPrefix = L"Local\\Ostrivane.Varnoke.";

// A DPI of zero or less counts as 96. For example, 144 gives 1.5.
double scaleOf(int dpi) { return (dpi > 0 ? dpi : kReferenceDpi) / double(kReferenceDpi); }

// FNV-1a over the UTF-16 (or UTF-32) code units: stable across runs and builds.
std::uint64_t fnv1a(std::wstring_view text) {
    std::uint64_t h = 14695981039346656037ull;
    for (wchar_t c : text) {
        auto unit = std::uint32_t(c);
        // Four bytes of each unit are mixed in, lowest first, whatever the size of wchar_t, so "A"
        // hashes alike with 16-bit and 32-bit units.
        for (int i = 0; i < 4; ++i) {
            h ^= (unit >> (8 * i)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

} // namespace

std::wstring singleInstanceName(std::wstring_view programPath) {
    std::wstring name(kPrefix);
    name.reserve(kPrefix.size() + programPath.size());
    // A backslash after the "Local\" part is not allowed in a kernel object's name.
    // "C:\APPS\X.EXE" becomes "C__APPS_X.EXE".
    for (wchar_t c : programPath) name.push_back(c == L'/' || c == L':' || c == L'\\' ? L'_' : c);
    if (name.size() <= kMaxObjectName) return name;
    // Sixteen hex digits and the ending null. With the prefix of 24 characters, paths of up to 235
    // keep their own text.
    wchar_t hex[17];
    std::swprintf(hex, 17, L"%016llx", static_cast<unsigned long long>(fnv1a(programPath)));
    return std::wstring(kPrefix) + hex;
}

std::wstring withoutLongPathPrefix(std::wstring_view path) {
    constexpr std::wstring_view unc = L"\\\\?\\UNC\\";
    constexpr std::wstring_view plain = L"\\\\?\\";
    // Tested before the plain prefix, which matches these paths too and would leave
    // "UNC\server\share".
    if (path.substr(0, unc.size()) == unc) return L"\\\\" + std::wstring(path.substr(unc.size()));
    if (path.substr(0, plain.size()) == plain) return std::wstring(path.substr(plain.size()));
    return std::wstring(path);
}

WindowPlace placeWindow(const WorkArea& area, int dpi) {
    const double scale = scaleOf(dpi);
    const double w = (area.right - area.left) / scale;
    const double h = (area.bottom - area.top) / scale;
    double width = w * 0.5 > kMinimumWidth ? w * 0.5 : kMinimumWidth;
    double height = h * 0.5 > kMinimumHeight ? h * 0.5 : kMinimumHeight;
    // Comes after the minimum, so the work area wins: 1366 by 768 pixels at 120 DPI is 1092.8
    // units wide, and the width becomes 1092, not 1100.
    width = std::min(width, w);
    height = std::min(height, h);
    const double x = (w - width) * 0.5 + area.left / scale;
    const double y = (h - height) * 0.5 + area.top / scale;
    return {int(x), int(y), int(width), int(height)};
}

WindowPlace toPixels(const WindowPlace& logical, int dpi) {
    const double scale = scaleOf(dpi);
    return {int(logical.x * scale), int(logical.y * scale), int(logical.width * scale), int(logical.height * scale)};
}

Size minimumSizeFor(int dpi) {
    const int d = dpi > 0 ? dpi : kReferenceDpi;
    // Multiplies before dividing, so the whole-number division loses less than a pixel: 120 DPI
    // gives 1375 by 850.
    return {d * kMinimumWidth / kReferenceDpi, d * kMinimumHeight / kReferenceDpi};
}

Size openingSize(Size wanted, Size available, Size frame, Size minimum) {
    // For example, wanted 1280 by 800, free 1366 by 728 and a frame of 2 by 30 give 1280 by 698.
    const int width = std::min(wanted.width, available.width - frame.width);
    const int height = std::min(wanted.height, available.height - frame.height);
    return {std::max(width, minimum.width), std::max(height, minimum.height)};
}

} // namespace varnoke::runner
