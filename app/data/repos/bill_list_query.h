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
};

// One window of the bills list: the rows of SaleRepo::watchBills(since, search), in its order
// (newest first), that come after `after`, at most `limit`. Windows laid end to end hold exactly
// the whole list. A search is answered by the in-memory search index (by the search's SQL until
// it is read), walking the bills newest first until the window is full.
BillWindow billWindow(Executor& ex, const std::optional<QDateTime>& since, const QString& search,
                      const std::optional<BillCursor>& after, int limit);

inline BillCursor cursorOf(const BillSummary& b) { return {b.createdAt.toSecsSinceEpoch(), b.id}; }

} // namespace varnoke
