#pragma once

#include "kolv_ui/kolv_list.h"

#include <functional>

namespace varnoke {

class ListArea;

// A list read in windows as it is scrolled: a first window, more when the view nears the end, and
// a change of what it reads reading again as many rows as it shows (and, for a list read to its
// end, a window past them, so a row added stays in view). What reads the rows stays with the
// screen; this keeps where the reading stands. A newer search or filter drops older answers.
class PagedList {
public:
    explicit PagedList(ListArea* area);
    // For a list a screen shows in a stack of its own.
    explicit PagedList(KolvListView* list) : list_(list) {}

    bool loaded() const { return loaded_; }
    bool more() const { return more_; }
    // Compared with the one a read began in: an answer of an older read is dropped.
    int generation() const { return generation_; }

    // A new search or filter: nothing held, older answers dropped.
    void restart();
    // Whether the view may ask for more now.
    bool canFetchMore() const { return loaded_ && more_; }
    // The view asked for more: true when the read is to start now, none being on its way.
    bool askMore();
    // A change of what the list reads: true when to read again now; a change while a read is on
    // its way reads again after it.
    bool changed();
    // A read begins, of more rows after the `shown` held or of them all again: how many it asks for.
    int begin(bool more, int shown, int first, int next);
    // Its answer has been taken into the `shown` rows held, `hasMore` when more follow. New rows
    // at the end are added to the view as they stand; otherwise `show` shows them all. Then what
    // waited is read: again after a change, or more.
    void answered(bool more, bool hasMore, int shown, const std::function<void()>& show,
                  const std::function<void(bool more)>& load);
    void failed();

    // Shows `count` rows built by `row` in `area`, keeping the place scrolled to; the same count
    // already shown is only built again.
    static void showRows(ListArea* area, int count, KolvRowModel::Builder row);

private:
    KolvListView* list_;
    bool more_ = false;
    bool loaded_ = false;
    bool busy_ = false;      // a read is on its way
    bool stale_ = false;     // a change came while it was
    bool wantMore_ = false;  // the view asked for more while a read was on its way
    int generation_ = 0;
};

} // namespace varnoke
