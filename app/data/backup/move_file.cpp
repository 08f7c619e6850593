#include "data/backup/move_file.h"

#include "data/atomic_file.h"
#include "data/backup/backup_lock.h"
#include "data/backup/crypto.h"
#include "data/iso_time.h"

#include <QFile>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace varnoke {

namespace {

const QString kNotAMoveFile = QStringLiteral("That is not a Varnoke move file. Choose the file that ends in \".varnoke\".");
const QString kDamaged = QStringLiteral("That move file is damaged.");
const QString kWrongPin = QStringLiteral("That PIN doesn't open this file. Use the PIN of the owner who made it.");

// Pieces of the streamed snapshot: a multiple of 3 bytes, so each encodes to whole base64 groups,
// and small enough that the cipher's output is still in the cache when the encoder reads it.
constexpr qint64 kPlainPiece = 3 << 18;
constexpr qint64 kTextPiece = kPlainPiece / 3 * 4;
// What is read of a move file at a time; the members before "data" are expected to fit in it.
constexpr qsizetype kWindow = 1 << 20;
// Members after "data" larger than this are left to the whole-file reader.
constexpr qsizetype kMaxTail = 1 << 20;

[[noreturn]] void notAMoveFile() { throw RestoreException(kNotAMoveFile); }
[[noreturn]] void damaged() { throw RestoreException(kDamaged); }

// The move file's text, with each top-level member's value located but only the small ones
// parsed: the large "data" string stays a view into the text instead of a second copy.
struct ReadFile {
    QByteArray text;
    std::vector<std::pair<QByteArray, json::Value>> members;
    // The last "data" member's string content (between its quotes), as an offset and a length;
    // `dataCopy` holds it instead when it had escapes.
    qsizetype dataBegin = -1;
    qsizetype dataSize = 0;
    std::optional<QByteArray> dataCopy;
    bool hasData = false;

    const json::Value* find(const char* key) const {
        for (auto it = members.rbegin(); it != members.rend(); ++it)
            if (it->first == key) return &it->second;
        return nullptr;
    }
    QByteArray dataText() const {
        if (dataCopy) return *dataCopy;
        return QByteArray::fromRawData(text.constData() + dataBegin, dataSize);
    }
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class Scanner {
public:
    explicit Scanner(const QByteArray& t) : p_(t.constData()), n_(t.size()) {}
    qsizetype pos = 0;

    void blanks() {
        while (pos < n_ && isBlank(p_[pos])) ++pos;
    }
    bool at(char c) {
        blanks();
        return pos < n_ && p_[pos] == c;
    }
    void expect(char c) {
        if (!at(c)) notAMoveFile();
        ++pos;
    }
    // Past a string literal; `escaped` tells whether it held a backslash.
    void string(bool* escaped = nullptr) {
        expect('"');
        bool esc = false;
        while (pos < n_) {
            const char c = p_[pos];
            if (c == '"') {
                ++pos;
                if (escaped) *escaped = esc;
                return;
            }
            if (static_cast<unsigned char>(c) < 0x20) notAMoveFile();
            if (c == '\\') {
                esc = true;
                ++pos;
            }
            ++pos;
        }
        notAMoveFile();
    }
    // Past any value; its exact checking is left to the JSON reader.
    void value() {
        blanks();
        if (pos >= n_) notAMoveFile();
        const char c = p_[pos];
        if (c == '"') return string();
        if (c == '{' || c == '[') {
            int depth = 0;
            while (pos < n_) {
                const char d = p_[pos];
                if (d == '"') {
                    string();
                    continue;
                }
                if (d == '{' || d == '[') ++depth;
                else if (d == '}' || d == ']') {
                    if (--depth == 0) {
                        ++pos;
                        return;
                    }
                }
                ++pos;
            }
            notAMoveFile();
        }
        const qsizetype start = pos;
        while (pos < n_ && !isBlank(p_[pos]) && p_[pos] != ',' && p_[pos] != '}' && p_[pos] != ']') ++pos;
        if (pos == start) notAMoveFile();
    }
    bool atEnd() {
        blanks();
        return pos == n_;
    }

private:
    const char* p_;
    qsizetype n_;
};

bool plainBase64Text(const char* p, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '/' || c == '=';
        if (!ok) return false;
    }
    return true;
}

// Reads and checks the format tag: any failure is the not-a-move-file message.
ReadFile readMoveFile(const QString& path) {
    ReadFile f;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) notAMoveFile();
        f.text = file.readAll();
        if (file.error() != QFileDevice::NoError) notAMoveFile();
    }
    const QByteArray& t = f.text;
    Scanner s(t);
    auto parseSpan = [&t](qsizetype from, qsizetype to) {
        auto v = json::parse(QByteArray::fromRawData(t.constData() + from, to - from));
        if (!v) notAMoveFile();
        return std::move(*v);
    };
    s.expect('{');
    if (s.at('}')) {
        ++s.pos;
    } else {
        for (;;) {
            s.blanks();
            const qsizetype keyStart = s.pos;
            s.string();
            const json::Value key = parseSpan(keyStart, s.pos);
            s.expect(':');
            s.blanks();
            const qsizetype valueStart = s.pos;
            if (key.bytes == "data" && s.at('"')) {
                bool escaped = false;
                s.string(&escaped);
                const qsizetype inner = valueStart + 1, size = s.pos - valueStart - 2;
                f.hasData = true;
                f.members.emplace_back(key.bytes, json::Value::string_(QString()));
                if (!escaped && plainBase64Text(t.constData() + inner, size)) {
                    f.dataBegin = inner;
                    f.dataSize = size;
                    f.dataCopy.reset();
                } else {
                    f.dataCopy = parseSpan(valueStart, s.pos).bytes;
                }
            } else {
                s.value();
                f.members.emplace_back(key.bytes, parseSpan(valueStart, s.pos));
                if (key.bytes == "data") f.hasData = false;
            }
            if (s.at(',')) {
                ++s.pos;
                continue;
            }
            s.expect('}');
            break;
        }
    }
    if (!s.atEnd()) notAMoveFile();
    const json::Value* format = f.find("format");
    if (!format || !format->isString() || format->bytes != MoveFile::kFormat) notAMoveFile();
    return f;
}

QByteArray decodedMember(const ReadFile& f, const char* key) {
    const json::Value* v = f.find(key);
    if (!v || !v->isString()) damaged();
    auto bytes = crypto::unbase64(v->bytes);
    if (!bytes) damaged();
    return *bytes;
}

void readFully(QFile& in, char* buffer, qint64 want, qint64& got) {
    got = 0;
    while (got < want) {
        const qint64 n = in.read(buffer + got, want - got);
        if (n < 0) throw FileError(QStringLiteral("Could not read %1: %2").arg(in.fileName(), in.errorString()));
        if (n == 0) break;
        got += n;
    }
}

// The key of one decryption, derived at most once however many readers try the file.
class KeyOnce {
public:
    explicit KeyOnce(const QString& pin) : pin_(pin.toUtf8()) {}
    ~KeyOnce() {
        crypto::wipe(pin_);
        crypto::wipe(key_);
    }
    KeyOnce(const KeyOnce&) = delete;
    KeyOnce& operator=(const KeyOnce&) = delete;
    const QByteArray& get(const QByteArray& salt, qint64 iterations) {
        if (key_.isEmpty() || salt != salt_ || iterations != iterations_) {
            crypto::wipe(key_);
            key_ = crypto::pbkdf2Sha256(pin_, salt, int(iterations));
            salt_ = salt;
            iterations_ = iterations;
        }
        return key_;
    }

private:
    QByteArray pin_, salt_, key_;
    qint64 iterations_ = 0;
};

std::optional<QByteArray> decodedText(const json::Value* v) {
    if (!v || !v->isString()) return std::nullopt;
    return crypto::unbase64(v->bytes);
}

// The parameters before the slow derivation: a crafted work factor or length is a damaged file.
struct Params {
    QByteArray salt, nonce;
    qint64 iterations = 0;
};
std::optional<Params> paramsOf(const json::Value* iter, const json::Value* salt, const json::Value* nonce) {
    if (!iter || !iter->isInteger() || iter->integer < MoveFile::kMinIterations || iter->integer > MoveFile::kMaxIterations)
        return std::nullopt;
    auto s = decodedText(salt);
    auto n = decodedText(nonce);
    if (!s || s->isEmpty() || !n || n->size() != crypto::kNonceSize) return std::nullopt;
    return Params{*s, *n, iter->integer};
}

// The whole-file reader, for any layout JSON allows and for the exact verdict on a damaged file.
void decryptWhole(const QString& moveFile, KeyOnce& keys, const QString& outputFile) {
    const ReadFile f = readMoveFile(moveFile);
    const json::Value* header = f.find("header");
    const json::Value* iter = f.find("iter");
    if (!header || !header->isObject() || !iter || !iter->isInteger()) damaged();
    const QByteArray salt = decodedMember(f, "salt");
    const QByteArray nonce = decodedMember(f, "nonce");
    const QByteArray tag = decodedMember(f, "mac");
    if (!f.hasData) damaged();
    const auto params = paramsOf(iter, f.find("salt"), f.find("nonce"));
    if (!params || tag.size() != crypto::kTagSize) damaged();

    // The data is checked whole before the slow derivation.
    const QByteArray data = f.dataText();
    const qsizetype n = data.size();
    if (n % 4 != 0) damaged();
    const qsizetype body = n >= 4 ? n - 4 : 0;
    if (!crypto::isStrictBase64(data.constData(), body)) damaged();
    char last[3];
    const qint64 lastSize = n >= 4 ? crypto::decodeBase64(data.constData() + body, 4, last, true) : 0;
    if (lastSize < 0) damaged();

    const QByteArray& key = keys.get(params->salt, params->iterations);
    crypto::GcmStream gcm(crypto::GcmStream::Mode::decrypt, key, nonce, MoveFile::aad(*header, iter->integer));
    AtomicFile out(outputFile);
    QByteArray plain(kPlainPiece, Qt::Uninitialized);
    for (qsizetype at = 0; at < body; at += kTextPiece) {
        const qsizetype size = std::min<qsizetype>(kTextPiece, body - at);
        const qint64 got = crypto::decodeBase64(data.constData() + at, size, plain.data(), false);
        if (got < 0) damaged();
        gcm.update(plain.constData(), got, plain.data());
        out.write(plain.constData(), got);
    }
    gcm.update(last, lastSize, last);
    out.write(last, lastSize);
    // Nothing reaches the output's name unless the whole file authenticated.
    if (!gcm.finishDecrypt(tag)) throw RestoreException(kWrongPin);
    out.commit();
}

// Raised inside the streaming reader when the file is not in the plain layout it reads in one
// pass, or is damaged: the whole-file reader then gives the answer.
struct NotStreamable {};

// A move file read front to back through one buffer.
class Window {
public:
    explicit Window(const QString& path) : file_(path), buf_(kWindow + 8, Qt::Uninitialized) {
        if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) throw NotStreamable{};
        more();
    }
    const char* data() const { return buf_.constData() + pos_; }
    qsizetype size() const { return end_ - pos_; }
    void skip(qsizetype n) { pos_ += n; }
    // Keeps what is not yet taken, moved to the front, and reads after it; false when nothing came.
    bool more() {
        const qsizetype keep = end_ - pos_;
        if (pos_ > 0 && keep > 0) std::memmove(buf_.data(), buf_.constData() + pos_, size_t(keep));
        pos_ = 0;
        end_ = keep;
        if (done_) return false;
        qint64 got = 0;
        try {
            readFully(file_, buf_.data() + end_, buf_.size() - end_, got);
        } catch (const FileError&) {
            throw NotStreamable{};
        }
        if (end_ + got < buf_.size()) done_ = true;
        end_ += got;
        return got > 0;
    }
    // The rest of the file, when it is small.
    QByteArray rest() {
        QByteArray t(data(), size());
        pos_ = end_;
        while (more()) {
            if (t.size() + size() > kMaxTail) throw NotStreamable{};
            t.append(data(), size());
            pos_ = end_;
        }
        return t;
    }

private:
    QFile file_;
    QByteArray buf_;
    qsizetype pos_ = 0, end_ = 0;
    bool done_ = false;
};

using Members = std::vector<std::pair<QByteArray, json::Value>>;

const json::Value* lastOf(const Members& members, const char* key) {
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        if (it->first == key) return &it->second;
    return nullptr;
}

// The members before "data", read from the first window; leaves the window just inside the
// data's opening quote.
Members readHead(Window& w) {
    const QByteArray text = QByteArray::fromRawData(w.data(), w.size());
    Members members;
    try {
        Scanner s(text);
        auto parseSpan = [&text](qsizetype from, qsizetype to) {
            auto v = json::parse(QByteArray::fromRawData(text.constData() + from, to - from));
            if (!v) throw NotStreamable{};
            return std::move(*v);
        };
        s.expect('{');
        for (;;) {
            s.blanks();
            const qsizetype keyStart = s.pos;
            s.string();
            const json::Value key = parseSpan(keyStart, s.pos);
            s.expect(':');
            if (key.bytes == "data") {
                if (!s.at('"')) throw NotStreamable{};
                w.skip(s.pos + 1);
                return members;
            }
            s.blanks();
            const qsizetype valueStart = s.pos;
            s.value();
            members.emplace_back(key.bytes, parseSpan(valueStart, s.pos));
            if (!s.at(',')) throw NotStreamable{};
            ++s.pos;
        }
    } catch (const RestoreException&) {
        throw NotStreamable{};
    }
}

// The members after the data's closing quote, to the end of the file; any that would take the
// place of one read before the data sends the file to the whole-file reader.
Members readTail(Window& w) {
    const QByteArray text = w.rest();
    Members members;
    try {
        Scanner s(text);
        while (s.at(',')) {
            ++s.pos;
            s.blanks();
            const qsizetype keyStart = s.pos;
            s.string();
            auto key = json::parse(QByteArray::fromRawData(text.constData() + keyStart, s.pos - keyStart));
            if (!key || !key->isString()) throw NotStreamable{};
            for (const char* before : {"format", "header", "iter", "salt", "nonce", "data"})
                if (key->bytes == before) throw NotStreamable{};
            s.expect(':');
            s.blanks();
            const qsizetype valueStart = s.pos;
            s.value();
            auto value = json::parse(QByteArray::fromRawData(text.constData() + valueStart, s.pos - valueStart));
            if (!value) throw NotStreamable{};
            members.emplace_back(key->bytes, std::move(*value));
        }
        s.expect('}');
        if (!s.atEnd()) throw NotStreamable{};
    } catch (const RestoreException&) {
        throw NotStreamable{};
    }
    return members;
}

// Hands the data member's text to `take` in pieces of whole groups, the final one with `last`,
// up to its closing quote, which it steps past.
template <typename Take>
void streamData(Window& w, Take&& take) {
    for (;;) {
        const char* p = w.data();
        const qsizetype n = w.size();
        if (const void* q = std::memchr(p, '"', size_t(n))) {
            const qsizetype size = static_cast<const char*>(q) - p;
            take(p, size, true);
            w.skip(size + 1);
            return;
        }
        // The last group stays behind until it is known whether padding may end it.
        const qsizetype groups = n > 0 ? (n - 1) / 4 : 0;
        if (groups > 0) take(p, groups * 4, false);
        w.skip(groups * 4);
        if (!w.more()) throw NotStreamable{};
    }
}

// One pass over a move file in the writer's layout: the parameters before the data, then the
// data decoded, decrypted and written as it is read. False when the file needs the whole-file reader.
bool decryptStreaming(const QString& moveFile, KeyOnce& keys, const QString& outputFile) {
    try {
        Window w(moveFile);
        const Members head = readHead(w);
        const json::Value* format = lastOf(head, "format");
        const json::Value* header = lastOf(head, "header");
        if (!format || !format->isString() || format->bytes != MoveFile::kFormat || !header || !header->isObject())
            return false;
        const auto params = paramsOf(lastOf(head, "iter"), lastOf(head, "salt"), lastOf(head, "nonce"));
        if (!params) return false;

        const QByteArray& key = keys.get(params->salt, params->iterations);
        crypto::GcmStream gcm(crypto::GcmStream::Mode::decrypt, key, params->nonce, MoveFile::aad(*header, params->iterations));
        AtomicFile out(outputFile);
        QByteArray plain(kWindow, Qt::Uninitialized);  // more than the window's text decodes to
        streamData(w, [&](const char* text, qsizetype size, bool last) {
            const qint64 got = crypto::decodeBase64(text, size, plain.data(), last);
            if (got < 0) throw NotStreamable{};
            gcm.update(plain.constData(), got, plain.data());
            out.write(plain.constData(), got);
        });
        const Members tail = readTail(w);
        const json::Value* macMember = lastOf(tail, "mac");
        if (!macMember) macMember = lastOf(head, "mac");
        const auto tag = decodedText(macMember);
        if (!tag || tag->size() != crypto::kTagSize) damaged();
        // Nothing reaches the output's name unless the whole file authenticated.
        if (!gcm.finishDecrypt(*tag)) throw RestoreException(kWrongPin);
        out.commit();
        return true;
    } catch (const NotStreamable&) {
        return false;
    }
}

// The header of a move file in the writer's layout, its data only skipped; none when the file
// needs the whole-file reader.
std::optional<json::Value> headerStreaming(const QString& moveFile) {
    try {
        Window w(moveFile);
        const Members head = readHead(w);
        const json::Value* format = lastOf(head, "format");
        const json::Value* header = lastOf(head, "header");
        if (!format || !format->isString() || format->bytes != MoveFile::kFormat || !header) return std::nullopt;
        streamData(w, [](const char* text, qsizetype size, bool) {
            // What the whole-file reader would refuse or unescape is left to it.
            // Without an early exit the loop runs over whole vector registers.
            const auto* p = reinterpret_cast<const unsigned char*>(text);
            bool odd = false;
            for (qsizetype i = 0; i < size; ++i) odd |= (p[i] < 0x20) | (p[i] == '\\');
            if (odd) throw NotStreamable{};
        });
        readTail(w);
        return *header;
    } catch (const NotStreamable&) {
        return std::nullopt;
    }
}

} // namespace

json::Value MoveHeader::toJson() const {
    json::Value v = json::Value::object_();
    v.add(QStringLiteral("shop"), json::Value::string_(shop));
    v.add(QStringLiteral("created"), json::Value::string_(isoLocal(created)));
    return v;
}

MoveHeader MoveHeader::fromJson(const json::Value& v) {
    const json::Value* shop = v.isObject() ? v.find("shop") : nullptr;
    const json::Value* created = v.isObject() ? v.find("created") : nullptr;
    if (!shop || !shop->isString() || !created || !created->isString())
        throw std::invalid_argument("a move header needs \"shop\" and \"created\" as text");
    const QString text = created->text();
    std::optional<QDateTime> t = parseIso8601(text);
    if (!t) {
        const QDateTime any = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (any.isValid()) t = any;
    }
    if (!t) throw std::invalid_argument("a move header's \"created\" is not a date and time");
    return MoveHeader{shop->text(), *t};
}

namespace MoveFile {

QByteArray aad(const json::Value& header, qint64 iterations) {
    json::Value v = json::Value::object_();
    v.add(QStringLiteral("format"), json::Value::string_(QString::fromLatin1(kFormat)));
    v.add(QStringLiteral("header"), header);
    v.add(QStringLiteral("iter"), json::Value::integer_(iterations));
    return json::write(v);
}

void write(const QString& target, const MoveHeader& header, const QString& pin, const QString& snapshotFile,
           int iterations) {
    const QByteArray salt = crypto::randomBytes(12);
    const QByteArray nonce = crypto::randomBytes(crypto::kNonceSize);
    const crypto::WipedBytes typed(pin.toUtf8());
    const crypto::WipedBytes wiped(crypto::pbkdf2Sha256(typed.bytes, salt, iterations));
    const QByteArray& key = wiped.bytes;
    const json::Value headerJson = header.toJson();

    QFile in(snapshotFile);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw FileError(QStringLiteral("Could not open %1: %2").arg(snapshotFile, in.errorString()));

    // Everything up to the data member as the JSON writer puts it, so members keep its exact form.
    json::Value front = json::Value::object_();
    front.add(QStringLiteral("format"), json::Value::string_(QString::fromLatin1(kFormat)));
    front.add(QStringLiteral("header"), headerJson);
    front.add(QStringLiteral("iter"), json::Value::integer_(iterations));
    front.add(QStringLiteral("salt"), json::Value::string_(QString::fromLatin1(crypto::base64(salt))));
    front.add(QStringLiteral("nonce"), json::Value::string_(QString::fromLatin1(crypto::base64(nonce))));
    QByteArray prefix = json::write(front);
    prefix.chop(1);
    prefix += ",\"data\":\"";

    AtomicFile out(target);
    out.write(prefix);
    crypto::GcmStream gcm(crypto::GcmStream::Mode::encrypt, key, nonce, aad(headerJson, iterations));
    // One pass: each piece is read, encrypted where it lies and encoded into the reused text buffer.
    QByteArray plain(kPlainPiece, Qt::Uninitialized);
    QByteArray text(kTextPiece, Qt::Uninitialized);
    for (;;) {
        qint64 got = 0;
        readFully(in, plain.data(), kPlainPiece, got);
        if (got == 0) break;
        gcm.update(plain.constData(), got, plain.data());
        out.write(text.constData(), crypto::encodeBase64(plain.constData(), got, text.data()));
        if (got < kPlainPiece) break;
    }
    const QByteArray tag = gcm.finishEncrypt();
    out.write("\",\"mac\":\"" + crypto::base64(tag) + "\"}");
    out.commit();
}

void decryptTo(const QString& moveFile, const QString& pin, const QString& outputFile) {
    KeyOnce key(pin);
    if (decryptStreaming(moveFile, key, outputFile)) return;
    decryptWhole(moveFile, key, outputFile);
}

MoveHeader readHeader(const QString& moveFile) {
    if (auto header = headerStreaming(moveFile)) {
        try {
            return MoveHeader::fromJson(*header);
        } catch (const std::invalid_argument&) {
            damaged();
        }
    }
    const ReadFile f = readMoveFile(moveFile);
    const json::Value* header = f.find("header");
    if (!header) damaged();
    try {
        return MoveHeader::fromJson(*header);
    } catch (const std::invalid_argument&) {
        damaged();
    }
}

bool looksLikeMoveFile(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(40);
    return head.contains(QByteArray("\"format\":\"") + kFormat + '"');
}

} // namespace MoveFile

} // namespace varnoke
