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
    const int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!day.isValid() || !time.isValid()) return std::nullopt;
    const QDateTime t(day, time, Qt::LocalTime);
    if (!t.isValid()) return std::nullopt;
    return t;
}

} // namespace varnoke
