#include "l10n/date_format.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace varnoke {

namespace {

icu::UnicodeString toIcu(const QString& s) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

QString fromIcu(const icu::UnicodeString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

QString format(UDate at, const QString& pattern, const QString& locale, const QByteArray& zoneId) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat f(toIcu(pattern), icu::Locale(locale.toLatin1().constData()), status);
    if (U_FAILURE(status)) return {};
    f.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
    icu::UnicodeString out;
    f.format(at, out);
    return fromIcu(out);
}

} // namespace

QString formatDate(const QDateTime& at, const QString& pattern, const QString& locale) {
    if (!at.isValid()) return {};
    // ICU is handed the wall-clock time the moment shows in its own zone (local unless it
    // carries another), written as UTC, so ICU's idea of the zone never matters.
    const QDateTime wall(at.date(), at.time(), Qt::UTC);
    return format(UDate(wall.toMSecsSinceEpoch()), pattern, locale, "UTC");
}

QString formatDate(const QDate& day, const QString& pattern, const QString& locale) {
    if (!day.isValid()) return {};
    return format(UDate(QDateTime(day, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch()), pattern, locale, "UTC");
}

QString languageLocale(const QString& languageCode) {
    return languageCode == QLatin1String("si") ? QStringLiteral("si") : QStringLiteral("en");
}

} // namespace varnoke
