/*
 * Wraps the Windows calls the runner needs before and around its window: telling whether another
 * copy of this program file runs, giving a console to the output, and reading the theme, work area
 * and DPI. The identity is built in steps, module path, then final path, then upper case, and
 * singleInstanceName() turns it into the mutex name. The helpers fall back when Windows refuses a
 * call: to the text they were given, an empty result, none, or a fixed default. None of them
 * throws an error of its own to report such a refusal.
 */
#include "win32_services.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <dwmapi.h>
#include <shellscalingapi.h>

#include <algorithm>
#include <cstdio>
#include <io.h>
#include <vector>

namespace varnoke::runner::win32 {

namespace {

#ifndef WM_DWMCOLORIZATIONCOLORCHANGED
// Defined here just when the headers bring no macro of this name, so isThemeChange() compiles with
// either.
constexpr UINT WM_DWMCOLORIZATIONCOLORCHANGED = 0x0320;
#endif
// The attribute index applyTitleBarTheme() hands to DwmSetWindowAttribute, which reads a BOOL for
// it.
constexpr DWORD kImmersiveDarkMode = 20;

// GetModuleFileNameW cuts a long path and then returns the full buffer size, so only a smaller
// result is a whole path. The buffer doubles from 260 characters up to 33280, where a path that
// still does not fit gives an empty text.
std::wstring moduleFileName() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring finalPathOf(const std::wstring& path) {
    // Access 0 asks for no reading or writing, and all three sharing modes are allowed, so a file
    // in use can still be opened to learn its name.
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return path;
    std::wstring result = path;
    const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    const DWORD needed = GetFinalPathNameByHandleW(file, nullptr, 0, flags);
    if (needed > 0) {
        std::vector<wchar_t> buffer(needed + 1);
        const DWORD n = GetFinalPathNameByHandleW(file, buffer.data(), DWORD(buffer.size()), flags);
        // A successful call returns the length without the ending null, so n must be below the
        // buffer size. Otherwise the path stays as given.
        if (n > 0 && n < buffer.size()) result = withoutLongPathPrefix(std::wstring_view(buffer.data(), n));
    }
    CloseHandle(file);
    return result;
}

// Uses the invariant locale, so the user's language cannot change the identity (Turkish, for one,
// upper-cases "i" differently). The first call measures and the second writes; on failure the text
// stays as it was.
std::wstring upperCased(const std::wstring& text) {
    if (text.empty()) return text;
    const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), int(text.size()), nullptr, 0,
                                nullptr, nullptr, 0);
    if (n <= 0) return text;
    std::wstring out(std::size_t(n), L'\0');
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), int(text.size()), out.data(), n, nullptr,
                      nullptr, 0) <= 0)
        return text;
    return out;
}

// CONOUT$ names the console the process is attached to, so one must be attached before this is
// called.
void reopenStream(FILE* stream, int descriptor) {
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0) _dup2(_fileno(stdout), descriptor);
}

} // namespace

std::wstring programIdentity() { return upperCased(finalPathOf(moduleFileName())); }

bool claimSingleInstance() {
    const std::wstring name = singleInstanceName(programIdentity());
    // The handle stays open until the process ends; the system closes it then. One to a mutex
    // that another copy holds is closed again, so the claim can be tried once that copy ends.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
    // CreateMutexW gives a valid handle even when the mutex exists already; only the last error
    // tells the two apart, so it must be read before any other call. A null handle gives false,
    // and the program then starts as the first copy.
    const bool taken = mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
    if (taken) CloseHandle(mutex);
    return taken;
}

void allowForeground(unsigned long processId) { AllowSetForegroundWindow(DWORD(processId)); }

unsigned long currentProcessId() { return GetCurrentProcessId(); }

void attachOrCreateConsole() {
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        reopenStream(stdout, 1);
        reopenStream(stderr, 2);
        return;
    }
    // The order of the tests matters: AllocConsole runs only under a debugger, so an ordinary
    // start from the desktop opens no console window.
    if (!IsDebuggerPresent() || !AllocConsole()) return;
    reopenStream(stdout, 1);
    reopenStream(stderr, 2);
    std::fflush(stdout);
    std::fflush(stderr);
}

std::string utf8FromWide(std::wstring_view text) {
    // The cap also keeps the length within int, which the conversion call takes.
    const int length = int(std::min<std::size_t>(text.size(), 32767));
    if (length == 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(std::size_t(n), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, out.data(), n, nullptr, nullptr) <= 0)
        return {};
    return out;
}

std::optional<bool> appsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    // A value of another type than DWORD is an error too, so it gives none instead of a misread
    // number.
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value != 0;
}

void applyTitleBarTheme(void* window) {
    const std::optional<bool> light = appsUseLightTheme();
    if (!light || !window) return;
    // A BOOL of four bytes, not a bool, because the call is told the size of what it reads.
    const BOOL dark = *light ? FALSE : TRUE;
    DwmSetWindowAttribute(static_cast<HWND>(window), kImmersiveDarkMode, &dark, sizeof(dark));
}

bool isThemeChange(const void* message, void* window) {
    const auto* msg = static_cast<const MSG*>(message);
    // The filter sees messages for other windows as well, so the handle has to match.
    // WM_SETTINGCHANGE also comes for unrelated settings; the theme is then merely read once more.
    if (!msg || msg->hwnd != static_cast<HWND>(window)) return false;
    return msg->message == WM_DWMCOLORIZATIONCOLORCHANGED || msg->message == WM_SETTINGCHANGE;
}

WorkArea primaryWorkArea() {
    RECT r{0, 0, 1920, 1080};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) r = RECT{0, 0, 1920, 1080};
    return {int(r.left), int(r.top), int(r.right), int(r.bottom)};
}

int dpiAt(int x, int y) {
    HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTOPRIMARY);
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (monitor && SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) && dpiX > 0) return int(dpiX);
    return kReferenceDpi;
}

} // namespace varnoke::runner::win32
