#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Local date-times inside the program's JSON files: ISO 8601 without a zone designator.
namespace varnoke {

// "2024-03-05T09:07:03.120": always three digits of milliseconds (QDateTime keeps no
// microseconds, so the three more digits that are written only when not zero never are).
QString isoLocal(const QDateTime& t);

// A local date-time "yyyy-MM-ddTHH:mm:ss" with no fraction, or with 3 or 6 fraction digits
// (microseconds are dropped); none for any other text or an impossible date or time.
std::optional<QDateTime> parseIsoLocal(const QString& text);

// A date and time in any complete form of ISO 8601: calendar, ordinal or week dates, basic or
// extended, hours with or without minutes and seconds, a fraction after '.' or ',' on the last
// element, 24:00 for the end of a day, and an optional zone ("Z", "+05:30", "-04"), which is
// turned into local time. None for any other text or an impossible date or time.
std::optional<QDateTime> parseIso8601(const QString& text);

} // namespace varnoke
