/*
 * Reads JSON text into a tree of Value nodes and writes strings back out as JSON literals. parse
 * runs a recursive descent over the text: value looks at one character and picks the reader for
 * that kind, and object and array call value again for what they hold. The readers share one
 * position, which moves only forward, and a false from any of them fails the whole parse, so
 * callers never see a half-filled tree. quote covers the other direction, escaping what the string
 * reader would refuse or misread.
 */
#include "data/repos/held_cart_json.h"

#include <cmath>
#include <cstdlib>

namespace varnoke::json {

// Searches from the back, so when a key is repeated the last one wins: {"a":1,"a":2} gives 2. The
// pointer refers into this value's own members and is good only while they stay unchanged.
const Value* Value::find(const QString& key) const {
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        if (it->first == key) return &it->second;
    return nullptr;
}

namespace {

// Damaged text must not take the stack with it.
constexpr int kMaxDepth = 200;

// Each reader starts with the position on the first character of its item and, on success, leaves
// it just past the last. After a failure the position and the output mean nothing, as the parse is
// given up.
class Parser {
public:
    explicit Parser(const QString& text) : s_(text) {}

    std::optional<Value> document() {
        Value v;
        skipBlanks();
        if (!value(v, 0)) return std::nullopt;
        skipBlanks();
        // Anything but blanks after the first value fails the parse, so `{} x` is refused as a
        // whole.
        if (pos_ != s_.size()) return std::nullopt;
        return v;
    }

private:
    bool atEnd() const { return pos_ >= s_.size(); }
    // The end of the text reads as a null character, which matches no bracket, digit or quote, so
    // most tests need no end check of their own.
    char16_t peek() const { return atEnd() ? u'\0' : s_[pos_].unicode(); }
    void skipBlanks() {
        while (!atEnd()) {
            const char16_t c = peek();
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') break;
            ++pos_;
        }
    }
    // Checks only the word itself. In `trueish` it succeeds, and the caller then refuses the `i`
    // it finds where a comma, a bracket or the end should be.
    bool literal(const char* word) {
        for (const char* p = word; *p; ++p, ++pos_)
            if (atEnd() || peek() != char16_t(*p)) return false;
        return true;
    }

    bool value(Value& out, int depth) {
        // The outermost value has depth 0, so 201 arrays inside one another are read and a 202nd
        // is refused.
        if (depth > kMaxDepth || atEnd()) return false;
        switch (peek()) {
        case u'{': return object(out, depth);
        case u'[': return array(out, depth);
        case u'"':
            out.kind = Value::Kind::string;
            return string(out.string);
        case u't':
            out.kind = Value::Kind::boolean;
            out.boolean = true;
            return literal("true");
        case u'f':
            out.kind = Value::Kind::boolean;
            return literal("false");
        case u'n':
            out.kind = Value::Kind::null;
            return literal("null");
        // Any other character lands here, and number refuses it unless it is a minus sign or a
        // digit.
        default: return number(out);
        }
    }

    bool object(Value& out, int depth) {
        out.kind = Value::Kind::object;
        ++pos_;
        skipBlanks();
        if (peek() == u'}') {
            ++pos_;
            return true;
        }
        for (;;) {
            skipBlanks();
            QString key;
            // This also refuses a trailing comma: after `{"a":1,` the loop expects another key and
            // finds the brace instead.
            if (peek() != u'"' || !string(key)) return false;
            skipBlanks();
            if (peek() != u':') return false;
            ++pos_;
            skipBlanks();
            Value v;
            if (!value(v, depth + 1)) return false;
            // Repeated keys are all kept, in the order read; find decides between them.
            out.members.emplace_back(std::move(key), std::move(v));
            skipBlanks();
            if (peek() == u',') {
                ++pos_;
                continue;
            }
            if (peek() != u'}') return false;
            ++pos_;
            return true;
        }
    }

    bool array(Value& out, int depth) {
        out.kind = Value::Kind::array;
        ++pos_;
        skipBlanks();
        if (peek() == u']') {
            ++pos_;
            return true;
        }
        for (;;) {
            skipBlanks();
            Value v;
            if (!value(v, depth + 1)) return false;
            out.items.push_back(std::move(v));
            skipBlanks();
            if (peek() == u',') {
                ++pos_;
                continue;
            }
            if (peek() != u']') return false;
            ++pos_;
            return true;
        }
    }

    static int hexDigit(char16_t c) {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    }

    // Appends to `out`, so callers pass an empty string.
    bool string(QString& out) {
        ++pos_;  // the opening quote
        for (;;) {
            if (atEnd()) return false;
            const char16_t c = peek();
            ++pos_;
            if (c == u'"') return true;
            // Raw control characters are refused; quote writes them as escapes, so its output
            // reads back.
            if (c < 0x20) return false;
            if (c != u'\\') {
                out += QChar(c);
                continue;
            }
            if (atEnd()) return false;
            const char16_t e = peek();
            ++pos_;
            switch (e) {
            case u'"': out += u'"'; break;
            case u'\\': out += u'\\'; break;
            case u'/': out += u'/'; break;
            case u'b': out += u'\b'; break;
            case u'f': out += u'\f'; break;
            case u'n': out += u'\n'; break;
            case u'r': out += u'\r'; break;
            case u't': out += u'\t'; break;
            case u'u': {
                int code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int d = atEnd() ? -1 : hexDigit(peek());
                    if (d < 0) return false;
                    code = code * 16 + d;
                    ++pos_;
                }
                // Each escape adds one UTF-16 unit. A character outside the basic plane comes as
                // two escapes in a row, whose units form the pair in the QString.
                out += QChar(char16_t(code));
                break;
            }
            default: return false;
            }
        }
    }

    // Follows the JSON grammar: no leading plus, no digits after a leading 0, and at least one
    // digit after a point or exponent. For `012` it stops after the 0, and the caller fails on the
    // 1.
    bool number(Value& out) {
        const qsizetype start = pos_;
        bool whole = true;
        if (peek() == u'-') ++pos_;
        if (peek() == u'0') {
            ++pos_;
        } else if (peek() >= u'1' && peek() <= u'9') {
            while (peek() >= u'0' && peek() <= u'9') ++pos_;
        } else {
            return false;
        }
        if (peek() == u'.') {
            whole = false;
            ++pos_;
            if (!(peek() >= u'0' && peek() <= u'9')) return false;
            while (peek() >= u'0' && peek() <= u'9') ++pos_;
        }
        if (peek() == u'e' || peek() == u'E') {
            whole = false;
            ++pos_;
            if (peek() == u'+' || peek() == u'-') ++pos_;
            if (!(peek() >= u'0' && peek() <= u'9')) return false;
            while (peek() >= u'0' && peek() <= u'9') ++pos_;
        }
        const QByteArray text = s_.mid(start, pos_ - start).toLatin1();
        // Whole numbers stay exact as 64-bit integers. One too large, such as 9223372036854775808,
        // falls through and becomes a real, as do 1.0 and 1e3 because of how they are written.
        if (whole) {
            bool ok = false;
            const qint64 n = text.toLongLong(&ok);
            if (ok) {
                out.kind = Value::Kind::integer;
                out.integer = n;
                return true;
            }
        }
        out.kind = Value::Kind::real;
        out.real = std::strtod(text.constData(), nullptr);
        return true;
    }

    // A reference, not a copy, so the text has to outlive the parser; parse uses it up within one
    // expression.
    const QString& s_;
    qsizetype pos_ = 0;
};

} // namespace

std::optional<Value> parse(const QString& text) { return Parser(text).document(); }

QString quote(const QString& s) {
    static const char* const hex = "0123456789abcdef";
    QString out;
    out.reserve(s.size() + 2);
    out += u'"';
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar qc = s[i];
        const char16_t c = qc.unicode();
        // A lone surrogate would not survive UTF-8, so it is written as an escape.
        const bool pairStart = qc.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate();
        // Looks back as well as ahead, so both halves of a proper pair are copied as they are. In
        // high, high, low only the first is escaped.
        const bool pairEnd = qc.isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate();
        if (qc.isSurrogate() && !pairStart && !pairEnd) {
            out += QLatin1String("\\u");
            // Takes four bits at a time from the top, so 0xD83D is written as d83d.
            for (int shift = 12; shift >= 0; shift -= 4) out += QLatin1Char(hex[(c >> shift) & 0xf]);
            continue;
        }
        switch (c) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default:
            if (c < 0x20) {
                out += QLatin1String("\\u00");
                // Below 0x20 the upper digit is 0 or 1, so two digits after the fixed zeros are
                // enough: 0x1f ends in 1f.
                out += QLatin1Char(hex[c >> 4]);
                out += QLatin1Char(hex[c & 0xf]);
            } else {
                out += qc;
            }
        }
    }
    out += u'"';
    return out;
}

} // namespace varnoke::json
