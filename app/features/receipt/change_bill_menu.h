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

// The "Change bill" button ("changeBillMenu"): the edit icon, the words beside it when there is
// room, and no menu indicator. A press opens its menu ("changeBillEntries"), each entry a title
// over a quieter line, placed under the button and kept inside the window.
QToolButton* changeBillMenuButton(QWidget* parent, bool words, const QList<ChangeBillEntry>& entries);

// The menu of such a button.
QMenu* changeBillMenuOf(const QToolButton* button);

} // namespace varnoke
