/*
 * Builds read-only tables of figures from ready-made strings, and turns cents into money text. The
 * table builder fills one item per cell, measures the columns, widens them and then fixes the
 * height of the whole table. These sizing steps depend on each other, so their order matters.
 */
#include "features/today/today_tables.h"

#include "domain/money.h"
#include "kolv_ui/kolv_theme.h"

#include <QHeaderView>
#include <QScrollBar>

namespace varnoke {

// The flags and the rows may be shorter than the headers: a column without a flag is aligned left,
// and a cell without a string gets an empty item.
QTableWidget* figuresTable(const QStringList& headers, const std::vector<QStringList>& rows,
                           const std::vector<bool>& numeric, QWidget* parent) {
    auto* t = new QTableWidget(int(rows.size()), int(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->hide();
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setFocusPolicy(Qt::NoFocus);
    t->setShowGrid(false);
    t->setWordWrap(false);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    t->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The header's own background shows past its last column: clear like the sections.
    t->setStyleSheet(QStringLiteral("QTableWidget { background: transparent; border: none; }"
                                    "QHeaderView { background: transparent; border: none; }"
                                    "QHeaderView::section { background: transparent; color: %1; border: none;"
                                    " border-bottom: 1px solid %2; padding: 6px 12px; }")
                         .arg(kolv::quiet.name(), kolv::rule.name()));
    for (int c = 0; c < headers.size(); ++c) {
        const bool number = size_t(c) < numeric.size() && numeric[size_t(c)];
        if (auto* h = t->horizontalHeaderItem(c))
            h->setTextAlignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        for (int r = 0; r < int(rows.size()); ++r) {
            auto* item = new QTableWidgetItem(c < rows[size_t(r)].size() ? rows[size_t(r)][c] : QString());
            item->setTextAlignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            t->setItem(r, c, item);
        }
    }
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->horizontalHeader()->setStretchLastSection(false);
    t->resizeColumnsToContents();
    // Adds 24 px to the measured width, so a column measured at 80 px ends at 104.
    for (int c = 0; c < headers.size(); ++c) t->setColumnWidth(c, t->columnWidth(c) + 24);
    // Ends the fitting to contents, which could otherwise set the widths again without the added
    // space.
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    t->verticalHeader()->setDefaultSectionSize(32);
    const int scrollRoom = t->horizontalScrollBar()->sizeHint().height();
    // Room for the sideways scroll bar is kept even while it is hidden, so it does not cover the
    // last row when it appears. Five rows take 160 px, plus the header, the bar and 4 px.
    t->setFixedHeight(t->horizontalHeader()->sizeHint().height() + 32 * int(rows.size()) + scrollRoom + 4);
    return t;
}

QString tableMoney(qint64 cents, const QString& symbol) { return Money(cents).format(symbol); }

} // namespace varnoke
