#pragma once

#include <QList>
#include <QString>

namespace varnoke {

// The tabs of the main menu in their fixed order; Jobs shows only while the shop uses jobs.
enum class MenuTab { today, sell, jobs, bills, customers, products };

QString menuTabName(MenuTab tab);
// "MenuTab." followed by the name.
QString toString(MenuTab tab);
// The tab list of the moment.
QList<MenuTab> menuTabs(bool jobsOn);
// The tour target id of a tab's navigation item: "nav-" and the name.
QString navTarget(MenuTab tab);

} // namespace varnoke
