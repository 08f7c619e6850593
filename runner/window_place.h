#pragma once

// What the runner works out before it makes the window, free of Qt and of Windows headers so that
// it builds and is tested everywhere.

#include <string>
#include <string_view>

namespace varnoke::runner {

inline constexpr int kReferenceDpi = 96;
inline constexpr int kMinimumWidth = 1100;
inline constexpr int kMinimumHeight = 680;
// Windows refuses names of kernel objects longer than this.
inline constexpr std::size_t kMaxObjectName = 259;

// The name every copy of one program file shares: "Local\Ostrivane.Varnoke." and the path with
// each '/', ':' and '\' made '_'. A name too long for a kernel object keeps the prefix and ends
// in a hash of the path instead.
std::wstring singleInstanceName(std::wstring_view programPath);
// A path as Windows gives back a file's final path, without the long-path prefix:
// "\\?\C:\x" -> "C:\x", "\\?\UNC\server\share\x" -> "\\server\share\x".
std::wstring withoutLongPathPrefix(std::wstring_view path);

// A rectangle of the screen in physical pixels (right and bottom exclusive).
struct WorkArea {
    int left = 0;
    int top = 0;
    int right = 1920;
    int bottom = 1080;
};

struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowPlace&) const = default;
};

// The first place of the main window in logical units: half the work area each way, at least
// 1100 by 680 but never more than the work area, centred on it.
WindowPlace placeWindow(const WorkArea& area, int dpi);
// The same place in the pixels of a monitor at `dpi` (each value scaled and truncated).
WindowPlace toPixels(const WindowPlace& logical, int dpi);

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};
// The smallest the user may drag the window to, in the pixels of a monitor at `dpi`.
Size minimumSizeFor(int dpi);

// The size the window opens at elsewhere than on Windows, in logical units: `wanted`, no larger
// than the screen's free area less the window's frame, and no smaller than `minimum` (what the
// layouts need), which wins over the screen.
Size openingSize(Size wanted, Size available, Size frame, Size minimum);

} // namespace varnoke::runner
