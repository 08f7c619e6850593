#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace varnoke {

// One raw SQLite value: NULL, integer, real, text or bytes.
class SqlValue {
public:
    using Storage = std::variant<std::monostate, qint64, double, QString, QByteArray>;

    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(int v) : v_(qint64(v)) {}
    SqlValue(long v) : v_(qint64(v)) {}
    SqlValue(long long v) : v_(qint64(v)) {}
    SqlValue(unsigned v) : v_(qint64(v)) {}
    SqlValue(bool v) : v_(qint64(v ? 1 : 0)) {}
    SqlValue(double v) : v_(v) {}
    SqlValue(const QString& v) : v_(v) {}
    SqlValue(QString&& v) : v_(std::move(v)) {}
    SqlValue(const char* v) : v_(QString::fromUtf8(v)) {}
    SqlValue(const QByteArray& v) : v_(v) {}
    // Times are stored as whole Unix seconds.
    SqlValue(const QDateTime& v) : v_(qint64(v.toSecsSinceEpoch())) {}
    template <class T>
    SqlValue(const std::optional<T>& v) {
        if (v) *this = SqlValue(*v);
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool isInt() const { return std::holds_alternative<qint64>(v_); }
    bool isReal() const { return std::holds_alternative<double>(v_); }
    bool isText() const { return std::holds_alternative<QString>(v_); }
    bool isBlob() const { return std::holds_alternative<QByteArray>(v_); }

    // Conversions are lenient across number kinds; the shop's own data never needs more.
    qint64 toInt() const;
    double toReal() const;
    QString toText() const;
    QByteArray toBlob() const;

    const Storage& storage() const { return v_; }
    bool operator==(const SqlValue& o) const { return v_ == o.v_; }

private:
    Storage v_;
};

using SqlParams = std::vector<SqlValue>;

// The column names of one result, shared by all of its rows.
struct ResultColumns {
    QStringList names;
    QHash<QString, int> index;
    int indexOf(const QString& key) const { return index.value(key, -1); }
};

// One result row: a map from a column key to a raw value (a missing key reads as NULL).
class ResultRow {
public:
    ResultRow() = default;
    ResultRow(std::shared_ptr<const ResultColumns> cols, std::vector<SqlValue> values)
        : cols_(std::move(cols)), values_(std::move(values)) {}

    bool contains(const QString& key) const { return cols_ && cols_->indexOf(key) >= 0; }
    const SqlValue& value(const QString& key) const;
    const SqlValue& at(int i) const { return i >= 0 && size_t(i) < values_.size() ? values_[size_t(i)] : null_; }
    int indexOf(const QString& key) const { return cols_ ? cols_->indexOf(key) : -1; }

    qint64 intOf(const QString& key) const { return value(key).toInt(); }
    std::optional<qint64> optIntOf(const QString& key) const;
    double realOf(const QString& key) const { return value(key).toReal(); }
    QString textOf(const QString& key) const { return value(key).toText(); }

    const std::shared_ptr<const ResultColumns>& columns() const { return cols_; }

private:
    static const SqlValue null_;
    std::shared_ptr<const ResultColumns> cols_;
    std::vector<SqlValue> values_;
};

using ResultSet = std::vector<ResultRow>;

} // namespace varnoke
