#pragma once

// The Windows services the runner needs, free of Qt. Window handles and messages are passed as
// plain pointers so that callers need no Windows header.

#include "window_place.h"

#include <optional>
#include <string>
#include <string_view>

namespace varnoke::runner::win32 {

// The program file's final path (links and short names resolved, no long-path prefix),
// upper-cased, so every spelling of one file gives one text.
std::wstring programIdentity();
// Creates this program file's named mutex, kept open for the life of the process. True when
// another copy already held it.
bool claimSingleInstance();
// Lets the process `processId` bring its window to the front.
void allowForeground(unsigned long processId);
unsigned long currentProcessId();

// Attaches to the parent's console, or under a debugger makes one, and points the standard
// streams at it; without either the program goes on without a console.
void attachOrCreateConsole();

// UTF-8 of at most the first 32767 characters; empty when the text holds invalid characters.
std::string utf8FromWide(std::wstring_view text);

// "AppsUseLightTheme" of the user's theme settings; none when it cannot be read.
std::optional<bool> appsUseLightTheme();
// Turns the window's title bar dark when apps use the dark theme, light otherwise; leaves it as
// it is when the theme cannot be read.
void applyTitleBarTheme(void* window);
// True for the messages after which the title bar follows the theme again.
bool isThemeChange(const void* message, void* window);

// The primary monitor's work area in pixels; the fallback 0, 0, 1920, 1080 when it cannot be read.
WorkArea primaryWorkArea();
// The DPI of the monitor at the pixel (x, y), or of the primary one.
int dpiAt(int x, int y);

} // namespace varnoke::runner::win32
