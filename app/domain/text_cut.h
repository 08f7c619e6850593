#pragma once

#include <QString>

namespace varnoke {

// The first `units` UTF-16 code units of `text`, one fewer when the cut would split a surrogate
// pair (a lone half is stored by SQLite as "?").
QString cutToUnits(const QString& text, qsizetype units);

} // namespace varnoke
