#pragma once

#include "kolv_ui/kolv_theme.h"

#include <QList>
#include <QString>

#include <functional>

class QMenu;
class QToolButton;
class QWidget;

namespace varnoke {

// One entry of the "Change bill" menu: its action's name, icon, title, the line under it and
// what choosing it does.
struct ChangeBillEntry {
    QString name;
    KolvIcon icon;
    QString title;
    QString hint;
    std::function<void()> run;
};

// Gives the "Change bill" button its menu ("changeBillEntries"), each entry a title over a
// quieter line, opened by a press, placed under the button and kept inside the window. The menu
// is not the button's own, so the button draws no menu indicator beside its words.
void attachChangeBillMenu(QToolButton* button, const QList<ChangeBillEntry>& entries);

// The menu of such a button.
QMenu* changeBillMenuOf(const QToolButton* button);

} // namespace varnoke
