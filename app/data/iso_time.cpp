/*
 * Writes date-times as the program's local text form and reads them back. parseIsoLocal is strict
 * and takes the layout isoLocal writes, while parseIso8601 takes the wider standard: it splits the
 * text at 'T', settles the day, takes the zone off the end of the time and reads what is left.
 * Both readers give local time and answer nullopt for a day the calendar does not have.
 */
#include "data/iso_time.h"

#include <QRegularExpression>

namespace varnoke {

QString isoLocal(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

std::optional<QDateTime> parseIsoLocal(const QString& text) {
    // [0-9], not \d: \d would take every script's digits.
    static const QRegularExpression re(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]{3}|[0-9]{6}))?\\z"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Six digits are cut to three, not rounded: ".123999" gives 123 ms. Without a fraction the
    // capture is empty and counts as 0.
    const int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!day.isValid() || !time.isValid()) return std::nullopt;
    const QDateTime t(day, time, Qt::LocalTime);
    if (!t.isValid()) return std::nullopt;
    return t;
}

std::optional<QDateTime> parseIso8601(const QString& text) {
    // Each form whole, basic or extended, so "2025-0609" is no date. [0-9], not \d (see above).
    static const QRegularExpression dateForms[] = {
        QRegularExpression(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$")),
        QRegularExpression(QStringLiteral("^([0-9]{4})([0-9]{2})([0-9]{2})$")),
        QRegularExpression(QStringLiteral("^([0-9]{4})-W([0-9]{2})-([1-7])$")),
        QRegularExpression(QStringLiteral("^([0-9]{4})W([0-9]{2})([1-7])$")),
        QRegularExpression(QStringLiteral("^([0-9]{4})-([0-9]{3})$")),
        QRegularExpression(QStringLiteral("^([0-9]{4})([0-9]{3})$")),
    };
    static const QRegularExpression timeForms[] = {
        QRegularExpression(QStringLiteral("^([0-9]{2})(?::([0-9]{2})(?::([0-9]{2}))?)?(?:[.,]([0-9]+))?$")),
        QRegularExpression(QStringLiteral("^([0-9]{2})(?:([0-9]{2})([0-9]{2})?)?(?:[.,]([0-9]+))?$")),
    };
    static const QRegularExpression zoneForm(QStringLiteral("(Z|[+-]([0-9]{2})(?::?([0-9]{2}))?)$"));

    const qsizetype t = text.indexOf(u'T');
    if (t <= 0) return std::nullopt;
    const QString datePart = text.left(t);
    QString timePart = text.mid(t + 1);

    QDate day;
    for (int form = 0; form < 6 && !day.isValid(); ++form) {
        const auto m = dateForms[form].match(datePart);
        if (!m.hasMatch()) continue;
        const int year = m.captured(1).toInt();
        if (form < 2) {
            day = QDate(year, m.captured(2).toInt(), m.captured(3).toInt());
        } else if (form < 4) {
            // Week 1 holds the year's first Thursday; its Monday starts the week year.
            const QDate jan4(year, 1, 4);
            // For 2025, 4 January is a Saturday (6), so the Monday is five days earlier, 30
            // December 2024. "2025-W24-1" then adds 7 * 23 + 1 - 1 = 161 days and gives 9 June
            // 2025.
            const QDate monday = jan4.addDays(1 - jan4.dayOfWeek());
            const int week = m.captured(2).toInt();
            const QDate d = monday.addDays(7 * (week - 1) + m.captured(3).toInt() - 1);
            int weekYear = 0;
            // A week year has 52 or 53 weeks. "2025-W53-1" comes out as 29 December 2025, which
            // lies in week 1 of 2026, so it is refused instead of rolling over.
            if (week >= 1 && d.weekNumber(&weekYear) == week && weekYear == year) day = d;
        } else {
            const int ordinal = m.captured(2).toInt();
            if (ordinal >= 1 && ordinal <= QDate(year, 12, 31).dayOfYear()) day = QDate(year, 1, 1).addDays(ordinal - 1);
        }
        // The forms exclude one another, so once one has matched, an impossible date ends the
        // search.
        if (!day.isValid()) return std::nullopt;
    }
    if (!day.isValid()) return std::nullopt;

    // Empty means that no zone was written, which differs from "Z" with its offset of 0; the test
    // further down asks whether a value is there, not whether it is zero.
    std::optional<int> offsetSeconds;
    if (const auto z = zoneForm.match(timePart); z.hasMatch()) {
        if (z.captured(1) == QLatin1String("Z")) {
            offsetSeconds = 0;
        } else {
            const int h = z.captured(2).toInt();
            const int mi = z.captured(3).isEmpty() ? 0 : z.captured(3).toInt();
            if (h > 23 || mi > 59) return std::nullopt;
            offsetSeconds = (z.captured(1).startsWith(u'-') ? -1 : 1) * (h * 3600 + mi * 60);
        }
        timePart.chop(z.capturedLength(1));
    }

    for (const QRegularExpression& form : timeForms) {
        const auto m = form.match(timePart);
        if (!m.hasMatch()) continue;
        const int h = m.captured(1).toInt();
        const int mi = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
        const int s = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
        const QString fraction = m.captured(4);
        // The fraction belongs to the last element given.
        const qint64 unitMs = !m.captured(3).isEmpty() ? 1000 : !m.captured(2).isEmpty() ? 60000 : 3600000;
        // In "09:30,5" the minutes are the last element, so 0.5 * 60000 adds 30000 ms and the time
        // is 09:30:30.
        const qint64 fractionMs =
            fraction.isEmpty() ? 0 : qint64(QStringLiteral("0.%1").arg(fraction).toDouble() * double(unitMs));
        if (mi > 59 || s > 60) return std::nullopt;
        // A leap second, 60, is read as 59, since QTime has no second 60.
        qint64 ms = (h * 3600 + mi * 60 + qMin(s, 59)) * qint64(1000) + fractionMs;
        // Hour 24 passes only when the rest adds up to 0 ms; "24:00:01" is refused.
        if (h == 24 && ms != 24 * 3600 * qint64(1000)) return std::nullopt;
        if (h > 24) return std::nullopt;
        QDateTime at;
        if (offsetSeconds) {
            // The time is counted from midnight at the written offset and only then turned into
            // local time, so the local day may differ from the written one.
            at = QDateTime(day, QTime(0, 0), Qt::OffsetFromUTC, *offsetSeconds).addMSecs(ms).toLocalTime();
        } else {
            at = QDateTime(day, QTime(0, 0), Qt::LocalTime).addMSecs(ms);
            // A wall-clock time past midnight keeps its reading; addMSecs could shift it across a
            // change of the clocks.
            if (h < 24) at = QDateTime(day, QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::LocalTime);
        }
        if (!at.isValid()) return std::nullopt;
        return at;
    }
    return std::nullopt;
}

} // namespace varnoke
