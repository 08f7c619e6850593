#include "data/backup/move_file.h"

#include "data/atomic_file.h"
#include "data/backup/backup_lock.h"
#include "data/backup/crypto.h"
#include "data/iso_time.h"

#include <QFile>

#include <optional>
#include <stdexcept>
#include <vector>

namespace varnoke {

namespace {

const QString kNotAMoveFile = QStringLiteral("That is not a Varnoke move file. Choose the file that ends in \".varnoke\".");
const QString kDamaged = QStringLiteral("That move file is damaged.");
const QString kWrongPin = QStringLiteral("That PIN doesn't open this file. Use the PIN of the owner who made it.");

// Pieces of the streamed snapshot: a multiple of 3 bytes, so each encodes to whole base64 groups.
constexpr qint64 kPlainPiece = 3 << 20;
constexpr qint64 kTextPiece = kPlainPiece / 3 * 4;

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
    std::optional<QDateTime> t = parseIsoLocal(text);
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
    const QByteArray key = crypto::pbkdf2Sha256(pin.toUtf8(), salt, iterations);
    const json::Value headerJson = header.toJson();

    QFile in(snapshotFile);
    if (!in.open(QIODevice::ReadOnly))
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
    QByteArray plain(kPlainPiece, Qt::Uninitialized);
    QByteArray sealed;
    sealed.reserve(kPlainPiece);
    for (;;) {
        qint64 got = 0;
        readFully(in, plain.data(), kPlainPiece, got);
        if (got == 0) break;
        sealed.clear();
        gcm.update(plain.constData(), got, sealed);
        out.write(sealed.toBase64());
        if (got < kPlainPiece) break;
    }
    const QByteArray tag = gcm.finishEncrypt();
    out.write("\",\"mac\":\"" + crypto::base64(tag) + "\"}");
    out.commit();
}

void decryptTo(const QString& moveFile, const QString& pin, const QString& outputFile) {
    const ReadFile f = readMoveFile(moveFile);
    const json::Value* header = f.find("header");
    const json::Value* iter = f.find("iter");
    if (!header || !header->isObject() || !iter || !iter->isInteger()) damaged();
    const QByteArray salt = decodedMember(f, "salt");
    const QByteArray nonce = decodedMember(f, "nonce");
    const QByteArray tag = decodedMember(f, "mac");
    if (!f.hasData) damaged();
    if (iter->integer < kMinIterations || iter->integer > kMaxIterations || salt.isEmpty() ||
        nonce.size() != crypto::kNonceSize || tag.size() != crypto::kTagSize)
        damaged();

    // The data is checked whole before the slow derivation: all groups but the last without padding.
    const QByteArray data = f.dataText();
    const qsizetype n = data.size();
    if (n % 4 != 0) damaged();
    const qsizetype body = n >= 4 ? n - 4 : 0;
    if (!crypto::isStrictBase64(data.constData(), body)) damaged();
    std::optional<QByteArray> last;
    if (n >= 4) {
        last = crypto::unbase64(data.mid(body));
        if (!last) damaged();
    }

    const QByteArray key = crypto::pbkdf2Sha256(pin.toUtf8(), salt, int(iter->integer));
    crypto::GcmStream gcm(crypto::GcmStream::Mode::decrypt, key, nonce, aad(*header, iter->integer));
    AtomicFile out(outputFile);
    QByteArray plain;
    plain.reserve(kPlainPiece);
    for (qsizetype at = 0; at < body; at += kTextPiece) {
        const qsizetype size = std::min<qsizetype>(kTextPiece, body - at);
        const QByteArray piece = QByteArray::fromBase64(QByteArray::fromRawData(data.constData() + at, size));
        plain.clear();
        gcm.update(piece.constData(), piece.size(), plain);
        out.write(plain);
    }
    if (last) {
        plain.clear();
        gcm.update(last->constData(), last->size(), plain);
        out.write(plain);
    }
    // Nothing reaches the output's name unless the whole file authenticated.
    if (!gcm.finishDecrypt(tag)) throw RestoreException(kWrongPin);
    out.commit();
}

MoveHeader readHeader(const QString& moveFile) {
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
