/*
 * Maps typed record fields to SQLite values, text, JSON and hashes. Each struct ending in K is a
 * stateless policy with the same set of static members, so generic code can take the kind as a
 * template argument and need not branch on the type. The enum kinds go through one table of names
 * per enum, which ties the stored words to the order of the enumerators. The field helpers at the
 * end pass values on to the kinds and add one thing: what an empty optional turns into.
 */
#pragma once

#include "data/db/sql_value.h"
#include "data/db/value.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <array>
#include <stdexcept>

namespace varnoke {

// The enums stored by their value's name.
enum class UserRole { owner, admin, cashier, stock };
enum class PaymentStatus { paid, pending };
enum class JobStatus { pending, inProgress, ready, delivered };

// Left without a body, so using an enum that has no names of its own stops the build.
template <class E> struct EnumNames;
// The names stand in the order of the enumerators, because the enum's number is the index in both
// directions: cashier is 2 and names[2] is "cashier". A new enumerator needs its name at the same
// place, and renaming one makes rows stored under the old word throw on reading.
template <> struct EnumNames<UserRole> {
    static constexpr const char* type = "UserRole";
    static constexpr std::array<const char*, 4> names{"owner", "admin", "cashier", "stock"};
};
template <> struct EnumNames<PaymentStatus> {
    static constexpr const char* type = "PaymentStatus";
    static constexpr std::array<const char*, 2> names{"paid", "pending"};
};
template <> struct EnumNames<JobStatus> {
    static constexpr const char* type = "JobStatus";
    static constexpr std::array<const char*, 4> names{"pending", "inProgress", "ready", "delivered"};
};

// The number indexes the array unchecked, so v must be one of the declared enumerators.
template <class E> QString enumName(E v) {
    return QString::fromLatin1(EnumNames<E>::names[size_t(v)]);
}
// Exact lookup: a name in another letter case is no value.
template <class E> E enumFromName(const QString& name) {
    const auto& names = EnumNames<E>::names;
    for (size_t i = 0; i < names.size(); ++i)
        if (name == QLatin1String(names[i])) return E(i);
    // An unknown word throws instead of falling back to a default, so reading a column through
    // EnumK can fail on its data.
    throw std::invalid_argument(QStringLiteral("No enum value with name \"%1\" in %2")
                                    .arg(name, QLatin1String(EnumNames<E>::type))
                                    .toStdString());
}
// Qualified with the type, unlike the stored form: ready gives "JobStatus.ready", while the column
// holds "ready".
template <class E> QString enumText(E v) {
    return QLatin1String(EnumNames<E>::type) + u'.' + enumName(v);
}

QString timeText(const QDateTime& t);
QString realText(double d);

// How one kind of column maps between SQLite and the record field.
struct IntK {
    using T = qint64;
    static constexpr const char* sqlType = "INTEGER";
    static SqlValue toSql(T v) { return SqlValue(v); }
    static T fromSql(const SqlValue& v) { return v.toInt(); }
    static QString text(T v) { return QString::number(v); }
    static QJsonValue json(T v) { return QJsonValue(v); }
    static size_t hash(T v, size_t seed) { return ::qHash(v, seed); }
};
struct RealK {
    using T = double;
    static constexpr const char* sqlType = "REAL";
    static SqlValue toSql(T v) { return SqlValue(v); }
    static T fromSql(const SqlValue& v) { return v.toReal(); }
    static QString text(T v) { return realText(v); }
    static QJsonValue json(T v) { return QJsonValue(v); }
    static size_t hash(T v, size_t seed) { return ::qHash(v, seed); }
};
struct TextK {
    using T = QString;
    static constexpr const char* sqlType = "TEXT";
    static SqlValue toSql(const T& v) { return SqlValue(v); }
    static T fromSql(const SqlValue& v) { return v.toText(); }
    static QString text(const T& v) { return v; }
    static QJsonValue json(const T& v) { return QJsonValue(v); }
    static size_t hash(const T& v, size_t seed) { return ::qHash(v, seed); }
};
struct BlobK {
    using T = QByteArray;
    static constexpr const char* sqlType = "BLOB";
    static SqlValue toSql(const T& v) { return SqlValue(v); }
    static T fromSql(const SqlValue& v) { return v.toBlob(); }
    static QString text(const T& v) { return QStringLiteral("[%1 bytes]").arg(v.size()); }
    static QJsonValue json(const T& v) {
        QJsonArray a;
        // Through uchar a byte 0xFF becomes 255; a plain char may be signed and would give -1.
        for (char c : v) a.append(int(uchar(c)));
        return a;
    }
    static size_t hash(const T& v, size_t seed) { return ::qHash(v, seed); }
};
struct FlagK {
    using T = bool;
    static constexpr const char* sqlType = "INTEGER";
    static SqlValue toSql(T v) { return SqlValue(qint64(v ? 1 : 0)); }
    // Any number but 0 reads as true, though only 0 and 1 are written.
    static T fromSql(const SqlValue& v) { return v.toInt() != 0; }
    static QString text(T v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    static QJsonValue json(T v) { return QJsonValue(v); }
    static size_t hash(T v, size_t seed) { return ::qHash(v, seed); }
};
// A time column: whole Unix seconds in SQLite, a local date-time in the record.
struct TimeK {
    using T = QDateTime;
    static constexpr const char* sqlType = "INTEGER";
    // Drops the milliseconds, so a time with a fraction does not come back equal after a write and
    // a read.
    static SqlValue toSql(const T& v) { return SqlValue(qint64(v.toSecsSinceEpoch())); }
    static T fromSql(const SqlValue& v) { return QDateTime::fromSecsSinceEpoch(v.toInt()); }
    static QString text(const T& v) { return timeText(v); }
    // Milliseconds in JSON, but made from whole seconds: 12.7 s after the epoch gives 12000.
    static QJsonValue json(const T& v) { return QJsonValue(qint64(v.toSecsSinceEpoch()) * 1000); }
    static size_t hash(const T& v, size_t seed) { return ::qHash(qint64(v.toSecsSinceEpoch()), seed); }
};
template <class E>
struct EnumK {
    using T = E;
    static constexpr const char* sqlType = "TEXT";
    static SqlValue toSql(T v) { return SqlValue(enumName(v)); }
    static T fromSql(const SqlValue& v) { return enumFromName<E>(v.toText()); }
    static QString text(T v) { return enumText(v); }
    static QJsonValue json(T v) { return QJsonValue(enumName(v)); }
    static size_t hash(T v, size_t seed) { return ::qHash(int(v), seed); }
};
using UserRoleK = EnumK<UserRole>;
using PaymentStatusK = EnumK<PaymentStatus>;
using JobStatusK = EnumK<JobStatus>;

template <class K> constexpr bool isEnumKind = false;
template <class E> constexpr bool isEnumKind<EnumK<E>> = true;

template <class K, bool Nullable> struct FieldOf { using type = typename K::T; };
template <class K> struct FieldOf<K, true> { using type = std::optional<typename K::T>; };
template <class K, bool Nullable> using FieldT = typename FieldOf<K, Nullable>::type;

// Per-field helpers that treat the nullable (optional) form uniformly.
template <class K> SqlValue fieldToSql(const typename K::T& v) { return K::toSql(v); }
// K cannot be deduced from K::T, so callers must name the kind; the argument's type then picks the
// plain or the optional overload.
template <class K> SqlValue fieldToSql(const std::optional<typename K::T>& v) {
    return v ? K::toSql(*v) : SqlValue();
}
template <class K> QString fieldText(const typename K::T& v) { return K::text(v); }
template <class K> QString fieldText(const std::optional<typename K::T>& v) {
    // A missing value and a text field holding the word null give the same text here.
    return v ? K::text(*v) : QStringLiteral("null");
}
template <class K> QJsonValue fieldJson(const typename K::T& v) { return K::json(v); }
template <class K> QJsonValue fieldJson(const std::optional<typename K::T>& v) {
    return v ? K::json(*v) : QJsonValue(QJsonValue::Null);
}
template <class K> size_t fieldHash(const typename K::T& v, size_t seed) { return K::hash(v, seed); }
template <class K> size_t fieldHash(const std::optional<typename K::T>& v, size_t seed) {
    // A fixed -1 stands for the missing value, so empty fields hash alike under one seed.
    return v ? K::hash(*v, seed) : ::qHash(-1, seed);
}

} // namespace varnoke
