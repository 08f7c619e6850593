#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace varnoke {

// Dates and times through one ICU SimpleDateFormat with an LDML pattern, in the locale given
// ("si", "en", "en_US", ...). It never reads or sets the process-wide default locale, so the
// database worker and the printing threads may call it while the UI thread changes language.
QString formatDate(const QDateTime& at, const QString& pattern, const QString& locale);
// A calendar day, formatted at noon UTC of that day so no zone can move it to another.
QString formatDate(const QDate& day, const QString& pattern, const QString& locale);
// The locale of a program language code ("si" or "en"); anything else is English.
QString languageLocale(const QString& languageCode);

} // namespace varnoke
