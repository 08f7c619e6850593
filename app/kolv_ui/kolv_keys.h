#pragma once

#include <QString>

#include <functional>

class QAbstractItemView;
class QApplication;
class QLineEdit;

namespace varnoke {

// A search field over the list it filters, as the kit's pickers have it: Down in the search goes
// into the list (to its highlighted row, else the first), Up on the list's first row goes back to
// the search, Enter on a row activates it, and Enter in the search activates the only row left
// (shown marked as soon as it is the only one),
// or the highlighted one. A picker chooses on `activated` (`itemActivated`) as well as on a click.
void kolvSearchList(QLineEdit* search, QAbstractItemView* list);
// A keyboard row on a painted list whose first `rows()` rows can be opened: Down in the search
// goes into the list, the arrows move a row marked with the kit's highlight while the list has
// the keyboard, Up on the first row goes back to the search, and Enter on the marked row opens
// it. `search` may be null.
void kolvKeyboardRow(QLineEdit* search, QAbstractItemView* list, std::function<int()> rows, std::function<void(int row)> open);
// The highlight of a picker's row that Enter chooses, for a list widget styled with its own sheet:
// gold on a gold tint over the dark ground, which reads as clearly as the list's other rows.
QString kolvListHighlight();

// The widget that gets the keyboard inside a scroll area is scrolled into view, in every
// scrolling page and dialog of the application, while the keyboard is in use.
void installScrollFollowsFocus(QApplication& app);

} // namespace varnoke
