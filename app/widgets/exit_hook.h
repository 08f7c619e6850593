#pragma once

#include <functional>

class QWidget;

namespace varnoke {

// Ends the program with `code`. The real hook leaves the event loop with that code at once,
// without closing the window, so the close-time backup step does not run; tests put their own
// hook in place to see the code instead of ending.
void requestExit(int code);
// Replaces the hook (and forgets an earlier request); an empty function puts the real one back.
void setExitHook(std::function<void(int)> hook);
// True once requestExit was called in this process (a close that follows is not the user's).
bool exitRequested();

// The program's window once it was asked to close and runs its last backup before it ends: it
// is not shown again (it would show whoever was logged in), and a later start waits for the end.
void markFinishing(QWidget* window);
bool isFinishing(const QWidget* window);

} // namespace varnoke
