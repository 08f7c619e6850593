#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// A small JSON reader and string quoting for the held carts' items_json. Qt's JSON classes turn
// 12.0 into 12 and sort keys; the stored text tells whole numbers from reals and keeps its keys in
// a fixed order, so these keep both apart.
namespace varnoke::json {

struct Value {
    enum class Kind { null, boolean, integer, real, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    qint64 integer = 0;
    double real = 0;
    QString string;
    std::vector<Value> items;                       // an array's elements
    std::vector<std::pair<QString, Value>> members;  // an object's members, in the text's order

    bool isInteger() const { return kind == Kind::integer; }
    bool isString() const { return kind == Kind::string; }
    bool isObject() const { return kind == Kind::object; }
    bool isArray() const { return kind == Kind::array; }
    // The last member of that name (as most readers keep the last of duplicate keys), or null.
    const Value* find(const QString& key) const;
};

// The value of a whole JSON text, or none when the text is not JSON. A number written without
// fraction or exponent that fits in 64 bits is an integer; every other number is a real.
std::optional<Value> parse(const QString& text);

// A JSON string literal: quotes, backslashes and control characters escaped, everything else
// (letters outside ASCII too) written as it is.
QString quote(const QString& s);

} // namespace varnoke::json
