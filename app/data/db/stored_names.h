#pragma once

#include <QString>
#include <QStringList>

namespace varnoke {

// The names an enum column of the program's tables stores, in the enum's order; none for a
// column of another kind.
QStringList storedNames(const QString& table, const QString& column);

} // namespace varnoke
