#pragma once

class QWidget;

namespace varnoke::runner {

// Windows only: places the main window on the primary work area, sets its logical minimum size
// (Qt scales it when the window moves to a monitor of another DPI) and keeps its title bar in
// the user's light or dark app theme.
void prepareWindowsWindow(QWidget& window);

} // namespace varnoke::runner
