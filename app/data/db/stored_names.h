#pragma once

#include <QString>
#include <QStringList>

namespace varnoke {

// The names a column of the program's tables stores: an enum column's in the enum's order, and
// those of the text columns that hold names (the payment methods); none for any other column.
QStringList storedNames(const QString& table, const QString& column);

} // namespace varnoke
