#pragma once

#include <QStringList>
#include <QTableWidget>

#include <vector>

namespace varnoke {

// A small table of figures: as high as its rows (the page scrolls, not the table), numbers
// aligned right, scrolling sideways when wider than its place.
QTableWidget* figuresTable(const QStringList& headers, const std::vector<QStringList>& rows,
                           const std::vector<bool>& numeric, QWidget* parent = nullptr);

// "<symbol> 1,234.50" by the pattern "#,##0.00" in English digits.
QString tableMoney(qint64 cents, const QString& symbol);

} // namespace varnoke
