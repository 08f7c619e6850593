/*
 * Reads JSON text into a tree of Value and writes such a tree back as compact text. The reader
 * descends recursively with one shared cursor, and the first error makes every level return false,
 * so a caller gets a whole tree or none. Strings are held as UTF-8 bytes in which a lone surrogate
 * may stand in three-byte form; decodeLoose turns them into UTF-16, and quote() writes such a
 * surrogate as an escape again. A string kept as a span is only a position, so whoever asked for
 * spans has to keep the source bytes.
 */
#include "data/json/ordered_json.h"

#include <QLocale>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace varnoke::json {

namespace {

// Damaged text must not take the stack with it.
constexpr int kMaxDepth = 200;

// Surrogates are not refused, which is what lets a lone one be stored: U+D83D becomes ED A0 BD. An
// ordinary two-byte case is U+00E9, where 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void appendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

// Holds bare pointers into the text it is given, so that QByteArray must stay alive and unchanged
// while the parser runs. After a failure the cursor may stand anywhere, and the parser is not to
// be used further.
class Parser {
public:
    Parser(const QByteArray& text, qsizetype spanOver)
        : begin_(text.constData()), p_(text.constData()), end_(text.constData() + text.size()), spanOver_(spanOver) {}

    std::optional<Value> document() {
        Value v;
        skipBlanks();
        if (!value(v, 0)) return std::nullopt;
        skipBlanks();
        // Anything but blanks after the value refuses the whole text, so "1 2" is not read as 1.
        if (p_ != end_) return std::nullopt;
        return v;
    }

private:
    bool atEnd() const { return p_ >= end_; }
    // Gives 0 at the end of the text, so the callers can compare with a JSON character without
    // testing for the end first.
    unsigned char peek() const { return atEnd() ? 0 : static_cast<unsigned char>(*p_); }
    void skipBlanks() {
        while (!atEnd() && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }
    // Looks no further than the word itself: in "trueish" it accepts "true", and the caller then
    // refuses the 'i' where it expects a comma, a bracket or the end.
    bool literal(const char* word) {
        for (const char* w = word; *w; ++w, ++p_)
            if (atEnd() || *p_ != *w) return false;
        return true;
    }

    bool value(Value& out, int depth) {
        // The outermost value has depth 0, and scalars count as a level too: 201 arrays inside one
        // another are read when the innermost is empty, but not when it holds a number.
        if (depth > kMaxDepth || atEnd()) return false;
        switch (peek()) {
        case '{': return object(out, depth);
        case '[': return array(out, depth);
        // Passing `out` as the span target is what allows a span; object keys pass none, because
        // find() compares their bytes.
        case '"': out.kind = Value::Kind::string; return string(out.bytes, &out);
        case 't': out.kind = Value::Kind::boolean; out.boolean = true; return literal("true");
        case 'f': out.kind = Value::Kind::boolean; return literal("false");
        case 'n': out.kind = Value::Kind::null; return literal("null");
        default: return number(out);
        }
    }

    bool object(Value& out, int depth) {
        out.kind = Value::Kind::object;
        ++p_;
        skipBlanks();
        if (peek() == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            skipBlanks();
            QByteArray key;
            if (peek() != '"' || !string(key)) return false;
            skipBlanks();
            if (peek() != ':') return false;
            ++p_;
            skipBlanks();
            Value v;
            // Only nested values raise the depth; members side by side share one level, so a long
            // object never meets the limit.
            if (!value(v, depth + 1)) return false;
            // Duplicate keys are all kept in their order, so writing the tree gives them all back;
            // find() is what settles on the last.
            out.members.emplace_back(std::move(key), std::move(v));
            skipBlanks();
            if (peek() == ',') {
                ++p_;
                continue;
            }
            if (peek() != '}') return false;
            ++p_;
            return true;
        }
    }

    bool array(Value& out, int depth) {
        out.kind = Value::Kind::array;
        ++p_;
        skipBlanks();
        if (peek() == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            skipBlanks();
            Value v;
            // After a comma a value must follow, so "[1,]" fails here: the ']' falls through to
            // number(), which refuses it.
            if (!value(v, depth + 1)) return false;
            out.items.push_back(std::move(v));
            skipBlanks();
            if (peek() == ',') {
                ++p_;
                continue;
            }
            if (peek() != ']') return false;
            ++p_;
            return true;
        }
    }

    static int hexDigit(unsigned char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Takes exactly four digits of either case, "00e9" giving 0xE9. On failure the cursor may
    // already have passed some of them, so a caller that wants to go on must restore it.
    bool hex4(char32_t& code) {
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = atEnd() ? -1 : hexDigit(peek());
            if (d < 0) return false;
            code = code * 16 + char32_t(d);
            ++p_;
        }
        return true;
    }

    // One UTF-8 sequence of raw text (not an escape), checked: no overlong forms, no encoded
    // surrogates, nothing past U+10FFFF.
    bool multibyte(QByteArray& out) {
        const auto* s = reinterpret_cast<const unsigned char*>(p_);
        const qsizetype left = end_ - p_;
        const unsigned char b0 = s[0];
        int n = 0;
        char32_t c = 0;
        // C0 and C1 could only begin overlong two-byte forms, so starting at C2 spares that length
        // a check below.
        if (b0 >= 0xC2 && b0 <= 0xDF) n = 2, c = b0 & 0x1F;
        else if (b0 >= 0xE0 && b0 <= 0xEF) n = 3, c = b0 & 0x0F;
        else if (b0 >= 0xF0 && b0 <= 0xF4) n = 4, c = b0 & 0x07;
        else return false;
        // Must come before the loop, which reads up to s[n - 1] and would run past a sequence cut
        // off by the end of the text.
        if (left < n) return false;
        for (int i = 1; i < n; ++i) {
            if ((s[i] & 0xC0) != 0x80) return false;
            c = (c << 6) | (s[i] & 0x3F);
        }
        // The range can be judged only once all the bits are joined: E0 80 80 gives 0, below
        // 0x800, and ED A0 80 gives the surrogate D800.
        if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        out.append(p_, n);
        p_ += n;
        return true;
    }

    // Moves past characters that are neither '"', '\\', a control character nor a byte of a
    // multi-byte character: eight at a time while none is, then one by one up to the first that is.
    void skipPlainAscii() {
        constexpr quint64 ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        auto anyIs = [](quint64 w, unsigned char b) {
            // The XOR turns a byte equal to b into 0, and taking 1 from it then sets its high bit.
            // A borrow may also mark a byte above a real match, which does no harm, as only zero
            // or not zero is asked.
            const quint64 x = w ^ (ones * b);
            return (x - ones) & ~x & highs;
        };
        while (end_ - p_ >= 8) {
            quint64 w;
            // Copied with memcpy because p_ may stand at any address. The byte order does not
            // matter, since the test asks whether such a byte is present, not where.
            std::memcpy(&w, p_, 8);
            // A high bit, a byte below 0x20, a quotation mark or a backslash in these eight.
            if ((w & highs) | ((w - ones * 0x20) & ~w & highs) | anyIs(w, '"') | anyIs(w, '\\')) break;
            p_ += 8;
        }
        while (p_ < end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
            ++p_;
        }
    }

    // Expects the cursor on the opening quote and leaves it after the closing one. Each round
    // takes a plain run, then the one thing that stopped it: the end, the closing quote, a
    // multi-byte character or an escape.
    bool string(QByteArray& out, Value* spanTarget = nullptr) {
        ++p_;  // the opening quote
        bool first = true;
        for (;;) {
            // Plain ASCII runs in one go: the big base64 members are nothing else.
            const char* run = p_;
            skipPlainAscii();
            // A span needs the very first run to reach the closing quote and to be longer than the
            // limit: with a limit of 4, "abcde" becomes a span of size 5 and "abcd" is copied.
            if (first && spanTarget && spanOver_ >= 0 && p_ - run > spanOver_ && p_ < end_ && *p_ == '"') {
                spanTarget->spanOffset = run - begin_;
                spanTarget->spanSize = p_ - run;
                ++p_;
                return true;
            }
            // Once something other than plain text has been met, the string's bytes no longer
            // match the source one for one, so no later run may become a span.
            first = false;
            if (p_ != run) out.append(run, p_ - run);
            if (atEnd()) return false;
            const unsigned char c = peek();
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                if (!multibyte(out)) return false;
                continue;
            }
            ++p_;  // the backslash
            if (atEnd()) return false;
            const unsigned char e = peek();
            ++p_;
            switch (e) {
            case '"': out.append('"'); break;
            case '\\': out.append('\\'); break;
            case '/': out.append('/'); break;
            case 'b': out.append('\b'); break;
            case 'f': out.append('\f'); break;
            case 'n': out.append('\n'); break;
            case 'r': out.append('\r'); break;
            case 't': out.append('\t'); break;
            case 'u': {
                char32_t code = 0;
                if (!hex4(code)) return false;
                if (code >= 0xD800 && code <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
                    const char* back = p_;
                    p_ += 2;
                    char32_t low = 0;
                    if (hex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        p_ = back;
                    }
                }
                appendUtf8(out, code);
                break;
            }
            default: return false;
            }
        }
    }

    bool digit() const { return !atEnd() && *p_ >= '0' && *p_ <= '9'; }

    bool number(Value& out) {
        const char* start = p_;
        bool whole = true;
        if (peek() == '-') ++p_;
        if (peek() == '0') {
            // A leading zero stands alone: "012" ends here after the 0, and the caller refuses the
            // "12" that is left.
            ++p_;
        } else if (peek() >= '1' && peek() <= '9') {
            while (digit()) ++p_;
        } else {
            return false;
        }
        if (peek() == '.') {
            whole = false;
            ++p_;
            if (!digit()) return false;
            while (digit()) ++p_;
        }
        if (peek() == 'e' || peek() == 'E') {
            whole = false;
            ++p_;
            if (peek() == '+' || peek() == '-') ++p_;
            if (!digit()) return false;
            while (digit()) ++p_;
        }
        const QByteArray text(start, p_ - start);
        if (whole) {
            bool ok = false;
            const qint64 n = text.toLongLong(&ok);
            // A whole number beyond 64 bits, such as 9223372036854775808, is not an error; it goes
            // on and becomes a real.
            if (ok) {
                out.kind = Value::Kind::integer;
                out.integer = n;
                return true;
            }
        }
        // Read in the C locale whatever the process's own (strtod would stop at a '.' where the
        // locale writes a comma). A number outside a double's range has no value to keep and no
        // text to write back, so it is not a number this reader takes.
        bool ok = false;
        const double real = text.toDouble(&ok);
        if (!ok || !std::isfinite(real)) return false;
        out.kind = Value::Kind::real;
        out.real = real;
        return true;
    }

    // Stays at the start of the text, the point span offsets are measured from.
    const char* begin_;
    const char* p_;
    const char* end_;
    qsizetype spanOver_;
};

// UTF-8 that may hold lone surrogates in their three-byte form, to UTF-16.
QString decodeLoose(const QByteArray& b) {
    // Every encoded surrogate begins with the byte ED, so text without it can take Qt's own
    // decoder. Some ordinary characters, U+D000 to U+D7FF, begin with ED as well and come out
    // right in the loop too.
    if (!b.contains(char(0xED))) return QString::fromUtf8(b);
    QString out;
    out.reserve(b.size());
    const auto* s = reinterpret_cast<const unsigned char*>(b.constData());
    const qsizetype n = b.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = s[i];
        int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The loop does not check the sequences, as the reader and appendUtf8 form them whole;
        // this only keeps it from reading past the end.
        if (i + len > n) len = int(n - i);
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        if (cp >= 0x10000) {
            out += QChar(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out += QChar(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            // A surrogate in three-byte form lands here and becomes a single UTF-16 unit, which
            // QString can hold.
            out += QChar(char16_t(cp));
        }
        i += len;
    }
    return out;
}

void writeTo(QByteArray& out, const Value& v) {
    switch (v.kind) {
    case Value::Kind::null: out += "null"; break;
    case Value::Kind::boolean: out += v.boolean ? "true" : "false"; break;
    case Value::Kind::integer: out += QByteArray::number(v.integer); break;
    case Value::Kind::real: {
        // A real stays a real when read back: 12.0, not 12.
        QByteArray n = QByteArray::number(v.real, 'g', QLocale::FloatingPointShortest);
        // An exponent already marks a real for the reader, so 1e+20 needs no ".0".
        if (!n.contains('.') && !n.contains('e') && !n.contains("inf") && !n.contains("nan")) n += ".0";
        out += n;
        break;
    }
    case Value::Kind::string: out += quoteUtf8(v.text()); break;
    case Value::Kind::array: {
        out += '[';
        bool first = true;
        for (const Value& e : v.items) {
            if (!first) out += ',';
            first = false;
            writeTo(out, e);
        }
        out += ']';
        break;
    }
    case Value::Kind::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, e] : v.members) {
            if (!first) out += ',';
            first = false;
            out += quoteUtf8(decodeLoose(key));
            out += ':';
            writeTo(out, e);
        }
        out += '}';
        break;
    }
    }
}

} // namespace

Value::Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

// Decodes anew at each call, and from `bytes` alone, so a span's text has to be taken from the
// source by its offset and size.
QString Value::text() const { return decodeLoose(bytes); }

const Value* Value::find(const QString& key) const { return find(key.toUtf8().constData()); }

// Searches from the back so that the last duplicate wins. The pointer leads into `members` and
// does not outlast a change to them; a value that is no object has no members and gives null.
const Value* Value::find(const char* key) const {
    const QByteArray k(key);
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        if (it->first == k) return &it->second;
    return nullptr;
}

Value Value::null() { return Value{}; }
Value Value::boolean_(bool b) {
    Value v;
    v.kind = Kind::boolean;
    v.boolean = b;
    return v;
}
Value Value::integer_(qint64 n) {
    Value v;
    v.kind = Kind::integer;
    v.integer = n;
    return v;
}
Value Value::string_(const QString& s) {
    Value v;
    v.kind = Kind::string;
    // Lone surrogates are kept in their three-byte form, so text() gives them back.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            appendUtf8(v.bytes, QChar::surrogateToUcs4(c, s[i + 1]));
            ++i;
        } else {
            appendUtf8(v.bytes, c.unicode());
        }
    }
    return v;
}
Value Value::object_() {
    Value v;
    v.kind = Kind::object;
    return v;
}
// Leaves `kind` alone, so start from object_(): the writer looks at members only for an object.
// The reference returned lets calls be chained.
Value& Value::add(const QString& key, Value v) {
    members.emplace_back(key.toUtf8(), std::move(v));
    return *this;
}

std::optional<Value> parse(const QByteArray& utf8) { return Parser(utf8, -1).document(); }

std::optional<Value> parseWithSpans(const QByteArray& utf8, qsizetype spanOver) { return Parser(utf8, spanOver).document(); }

// The UTF-8 made here is gone after the call, which is fine because this path never makes spans
// that would point into it.
std::optional<Value> parse(const QString& text) { return parse(text.toUtf8()); }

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
        // Looking at both neighbours leaves exactly the unpaired halves: in high, high, low the
        // first is escaped and the other two pass as a pair.
        const bool pairEnd = qc.isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate();
        if (qc.isSurrogate() && !pairStart && !pairEnd) {
            out += QLatin1String("\\u");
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

QByteArray quoteUtf8(const QString& s) { return quote(s).toUtf8(); }

QByteArray write(const Value& v) {
    QByteArray out;
    writeTo(out, v);
    return out;
}

} // namespace varnoke::json
