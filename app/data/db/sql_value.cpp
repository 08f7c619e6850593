/*
 * Turns a stored raw value into the type a caller asks for, and looks up row values by column
 * name. A value that cannot be converted gives zero or empty instead of an error.
 */
#include "data/db/sql_value.h"

namespace varnoke {

const SqlValue ResultRow::null_{};

qint64 SqlValue::toInt() const {
    if (auto p = std::get_if<qint64>(&v_)) return *p;
    if (auto p = std::get_if<double>(&v_)) return qint64(*p);
    // Text that is not a whole number gives 0: the text "2.5" becomes 0, while the real 2.5 above
    // becomes 2.
    if (auto p = std::get_if<QString>(&v_)) return p->toLongLong();
    return 0;
}

double SqlValue::toReal() const {
    if (auto p = std::get_if<double>(&v_)) return *p;
    if (auto p = std::get_if<qint64>(&v_)) return double(*p);
    if (auto p = std::get_if<QString>(&v_)) return p->toDouble();
    return 0;
}

QString SqlValue::toText() const {
    if (auto p = std::get_if<QString>(&v_)) return *p;
    if (auto p = std::get_if<qint64>(&v_)) return QString::number(*p);
    if (auto p = std::get_if<double>(&v_)) return QString::number(*p);
    if (auto p = std::get_if<QByteArray>(&v_)) return QString::fromUtf8(*p);
    return {};
}

QByteArray SqlValue::toBlob() const {
    if (auto p = std::get_if<QByteArray>(&v_)) return *p;
    if (auto p = std::get_if<QString>(&v_)) return p->toUtf8();
    return {};
}

const SqlValue& ResultRow::value(const QString& key) const {
    // An unknown key gives index -1, which at() answers with the shared null_.
    return at(indexOf(key));
}

std::optional<qint64> ResultRow::optIntOf(const QString& key) const {
    const SqlValue& v = value(key);
    if (v.isNull()) return std::nullopt;
    return v.toInt();
}

} // namespace varnoke
