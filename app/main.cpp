/*
 * Prepares the window, locale data and theme, then lets the start-up check choose the window's
 * central widget: the problem screen or the app's root.
 */
#include "main.h"

#include "app_root.h"
#include "features/startup_problem_screen.h"
#include "kolv_ui/kolv_theme.h"
#include "startup_check.h"
#include "widgets/restart_scope.h"

#include <QApplication>
#include <QMainWindow>

#include <unicode/uclean.h>

namespace varnoke {

int main(QMainWindow* window, const QStringList&) {
    window->setWindowTitle(QStringLiteral("Varnoke"));
    // The date-formatting data of every locale, before any screen.
    UErrorCode status = U_ZERO_ERROR;
    u_init(&status);
    // The cast gives null without a QApplication, and the theme is then skipped.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) applyKolvTheme(*app);
    const std::optional<QString> problem = checkStartup().result();
    if (problem) {
        window->setCentralWidget(new StartupProblemApp(*problem));
        // Also 0 here, so the caller can't tell a failed check from the result.
        return 0;
    }
    window->setCentralWidget(
        new RestartScope([](ProviderScope& scope, QWidget* parent) { return new VarnokeApp(scope, parent); }));
    return 0;
}

} // namespace varnoke
