/*
 * Tracks where the windowed reading of a list stands; the caller does the reading. It asks askMore
 * or changed whether to start, calls begin for the row count, then answered or failed. What was
 * put off meanwhile is started from answered.
 */
#include "widgets/paged_list.h"

#include "widgets/list_area.h"

#include <QScrollBar>

#include <algorithm>

namespace varnoke {

PagedList::PagedList(ListArea* area) : list_(area->list()) {}

void PagedList::restart() {
    ++generation_;
    more_ = false;
    loaded_ = false;
    busy_ = false;
    stale_ = false;
    wantMore_ = false;
}

bool PagedList::askMore() {
    wantMore_ = true;
    return !busy_;
}

bool PagedList::changed() {
    if (!loaded_) return false;
    if (busy_) stale_ = true;
    return !busy_;
}

// With first and next both 50, 120 rows read to their end ask for 170, 120 with more to come ask
// for 120, and 20 with more to come ask for 50.
int PagedList::begin(bool more, int shown, int first, int next) {
    busy_ = true;
    if (more) wantMore_ = false;
    return more ? next : std::max(first, shown + (loaded_ && !more_ ? next : 0));
}

void PagedList::answered(bool more, bool hasMore, int shown, const std::function<void()>& show,
                         const std::function<void(bool more)>& load) {
    busy_ = false;
    more_ = hasMore;
    const bool first = !loaded_;
    loaded_ = true;
    KolvRowModel* rows = list_->rows();
    if (more && !first && shown > 0 && rows->recordCount() > 0 && rows->recordCount() < shown)
        rows->appendRows(shown);
    else
        show();
    // The repeat goes first; begin(false) leaves wantMore_ set, so rows asked for meanwhile are
    // read after its answer.
    if (stale_) {
        stale_ = false;
        load(false);
    } else if (wantMore_ && more_) {
        load(true);
    }
}

void PagedList::failed() {
    busy_ = false;
    loaded_ = false;
}

void PagedList::showRows(ListArea* area, int count, KolvRowModel::Builder row) {
    KolvListView* list = area->list();
    const int top = list->verticalScrollBar() ? list->verticalScrollBar()->value() : 0;
    const bool same = list->rows()->recordCount() == count && area->currentWidget() == list;
    if (same) {
        list->rows()->refreshAll();
    } else {
        list->rows()->setRows(count, std::move(row));
        if (list->verticalScrollBar()) list->verticalScrollBar()->setValue(top);
    }
    area->showList();
}

} // namespace varnoke
