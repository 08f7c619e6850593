#pragma once

#include <QDate>
#include <QDateTime>

namespace varnoke {

// A day runs from local midnight to the next local midnight, whatever the clocks do in between.
inline QDateTime localMidnight(const QDate& date) { return date.startOfDay(Qt::LocalTime); }
inline QDateTime startOfLocalDay(const QDateTime& t) { return localMidnight(t.toLocalTime().date()); }
inline QDateTime startOfNextLocalDay(const QDateTime& t) { return localMidnight(t.toLocalTime().date().addDays(1)); }
inline QDate localDate(const QDateTime& t) { return t.toLocalTime().date(); }

} // namespace varnoke
