#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// An ordered JSON reader and a compact writer. Qt's JSON classes sort keys and turn 12.0 into 12;
// the program's own files keep their members in a fixed order, tell whole numbers from reals and
// feed their exact bytes into signatures and authenticated encryption, so these keep both apart.
// The reader works over UTF-8 bytes, so a large string member stays bytes and is never widened to
// a QString.
namespace varnoke::json {

struct Value {
    enum class Kind { null, boolean, integer, real, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    qint64 integer = 0;
    double real = 0;
    // A string's text as UTF-8 (a lone surrogate from a \u escape kept as its three-byte form).
    QByteArray bytes;
    // Read with a span limit: a long string without escapes or letters outside ASCII stays in the
    // source text, at this offset and length, and `bytes` is empty.
    qsizetype spanOffset = -1;
    qsizetype spanSize = 0;
    bool isSpan() const { return spanOffset >= 0; }
    std::vector<Value> items;                          // an array's elements
    std::vector<std::pair<QByteArray, Value>> members;  // an object's members, in the text's order

    // Declared here and made in the source file: a member pair holds a Value, which is complete only
    // after this brace, and clang checks the pair where an inline special member would stand.
    Value();
    Value(const Value&);
    Value(Value&&) noexcept;
    Value& operator=(const Value&);
    Value& operator=(Value&&) noexcept;
    ~Value();

    bool isNull() const { return kind == Kind::null; }
    bool isBool() const { return kind == Kind::boolean; }
    bool isInteger() const { return kind == Kind::integer; }
    bool isString() const { return kind == Kind::string; }
    bool isObject() const { return kind == Kind::object; }
    bool isArray() const { return kind == Kind::array; }
    // A string's text.
    QString text() const;
    // The last member of that name (as most readers keep the last of duplicate keys), or null.
    const Value* find(const QString& key) const;
    const Value* find(const char* key) const;

    static Value null();
    static Value boolean_(bool b);
    static Value integer_(qint64 n);
    static Value string_(const QString& s);
    static Value object_();
    // Appends a member to an object (no check for an earlier one of that name).
    Value& add(const QString& key, Value v);
};

// The value of a whole JSON text, or none when the text is not JSON (or not UTF-8). A number
// written without fraction or exponent that fits in 64 bits is an integer; every other number is
// a real.
std::optional<Value> parse(const QByteArray& utf8);
std::optional<Value> parse(const QString& text);
// As parse(), keeping every plain ASCII string longer than `spanOver` bytes as a span of `utf8`.
std::optional<Value> parseWithSpans(const QByteArray& utf8, qsizetype spanOver);

// A JSON string literal: the quotation mark, the backslash and control characters escaped
// (\b \f \n \r \t where JSON has them, else \u00xx), a lone surrogate as \uxxxx, everything else
// (letters outside ASCII too) written as it is.
QString quote(const QString& s);
QByteArray quoteUtf8(const QString& s);

// The compact text of a value: no blanks, members in their order, strings as quote() writes them,
// integers in plain decimal, reals in the shortest form that reads back the same.
QByteArray write(const Value& v);

} // namespace varnoke::json
