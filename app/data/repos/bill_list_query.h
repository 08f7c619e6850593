#pragma once

#include "data/db/executor.h"
#include "data/repos/sale_read_models.h"

#include <QDateTime>

#include <optional>

namespace varnoke {

// Where a window of the bills list ended: the last row's creation time and id.
struct BillCursor {
    qint64 createdAt = 0;  // Unix seconds
    qint64 id = 0;
    bool operator==(const BillCursor&) const = default;
};

struct BillWindow {
    QList<BillSummary> rows;
    bool more = false;  // rows follow after the last one
    // Set when a search stopped for time before its window was full (only before the search
    // index is read): every bill down to this place has been looked at, and the next window goes
    // on from here rather than from the last row. Rows may follow.
    std::optional<BillCursor> searchedTo;
};

// One window of the bills list: the rows of SaleRepo::watchBills(since, search), in its order
// (newest first), that come after `after`, at most `limit`. Windows laid end to end (each from
// the last row, or from searchedTo where it is set) hold exactly the whole list. A search is
// answered by the in-memory search index, walking the bills newest first until the window is
// full. Until the index is read (or while it is read again), the search's SQL walks the bills
// newest first a slice at a time for up to `stepMs` (one slice at least), so that no window holds
// the connection much longer, whatever the shop's age; the index is read in steps behind the
// till, not by a search. A `stepMs` of INT_MAX sets no time limit. A slice is about
// `sliceBills` bills, whole seconds of them.
inline constexpr int kSearchStepMs = 15;
inline constexpr qint64 kSearchSliceBills = 6000;
BillWindow billWindow(Executor& ex, const std::optional<QDateTime>& since, const QString& search,
                      const std::optional<BillCursor>& after, int limit, int stepMs = kSearchStepMs,
                      qint64 sliceBills = kSearchSliceBills);

// A window answered whole in steps of the worker: each step is a billWindow going on from where
// the last stopped for time, so a rare text before the index is read walks the whole history
// without one step holding a scan longer than kSearchStepMs, and without asking anyone between.
struct BillWindowSteps {
    std::optional<QDateTime> since;
    QString search;
    std::optional<BillCursor> after;
    int limit = 1;
    BillWindow window;
    // One step; true once `window` is whole.
    bool step(Executor& ex, int stepMs = kSearchStepMs);
};

inline BillCursor cursorOf(const BillSummary& b) { return {b.createdAt.toSecsSinceEpoch(), b.id}; }

} // namespace varnoke
