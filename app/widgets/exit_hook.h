#pragma once

#include <functional>

namespace varnoke {

// Ends the program with `code`. The real hook leaves the event loop with that code at once,
// without closing the window, so the close-time backup step does not run; tests put their own
// hook in place to see the code instead of ending.
void requestExit(int code);
// Replaces the hook (and forgets an earlier request); an empty function puts the real one back.
void setExitHook(std::function<void(int)> hook);
// True once requestExit was called in this process (a close that follows is not the user's).
bool exitRequested();

} // namespace varnoke
