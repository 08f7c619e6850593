/*
 * Gives each menu tab its name, printed form and navigation id, and builds the tab list; the two
 * prefixed texts come from menuTabName, so a change there reaches them too.
 */
#include "features/menu_tabs.h"

namespace varnoke {

QString menuTabName(MenuTab tab) {
    switch (tab) {
    case MenuTab::today: return QStringLiteral("today");
    case MenuTab::sell: return QStringLiteral("sell");
    case MenuTab::jobs: return QStringLiteral("jobs");
    case MenuTab::bills: return QStringLiteral("bills");
    case MenuTab::customers: return QStringLiteral("customers");
    case MenuTab::products: return QStringLiteral("products");
    }
    return {};
}

QString toString(MenuTab tab) { return QStringLiteral("MenuTab.") + menuTabName(tab); }

QList<MenuTab> menuTabs(bool jobsOn) {
    QList<MenuTab> tabs{MenuTab::today, MenuTab::sell};
    // Jobs goes in third, so with jobs on bills sits at index 3 instead of 2.
    if (jobsOn) tabs.append(MenuTab::jobs);
    tabs.append({MenuTab::bills, MenuTab::customers, MenuTab::products});
    return tabs;
}

QString navTarget(MenuTab tab) { return QStringLiteral("nav-") + menuTabName(tab); }

} // namespace varnoke
