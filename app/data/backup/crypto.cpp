/*
 * Runs the hashing, key derivation, AES-GCM and base64 work over Qt byte arrays. A refused OpenSSL
 * call becomes a CryptoError through check(), while input that does not authenticate or decode
 * comes back as none, false or -1. The one-shot AES functions are built on GcmStream, which is
 * used in a fixed order: construct, update as often as needed, then one finish call. Decrypting
 * hands out bytes before the tag is checked, so they count only once finishDecrypt returns true.
 * The random source and the wipe observer are shared by the whole process, each behind its own
 * mutex.
 */
#include "data/backup/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <mutex>

namespace varnoke::crypto {

namespace {

// Built on first use, so a call made while other statics are still being set up finds it ready.
std::mutex& sourceMutex() {
    static std::mutex m;
    return m;
}
RandomSource& source() {
    static RandomSource s;
    return s;
}

void check(bool ok, const char* what) {
    if (!ok) throw CryptoError(what);
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Has the high bit set, which no value from 0 to 63 has, so OR-ing values together keeps a trace
// of one stray character. '=' maps to it too.
constexpr unsigned char kNotBase64 = 0xFF;

// A character's value for every byte (kNotBase64 outside the alphabet), and the two characters of
// every 12 bits, so a group of three bytes takes two lookups to encode.
struct Tables {
    unsigned char value[256];
    char pairs[4096][2];
    Tables() {
        std::memset(value, kNotBase64, sizeof value);
        for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
        // The upper six bits pick the first character and the lower six the second: 65 gives 1 and
        // 1, "BB".
        for (int i = 0; i < 4096; ++i) {
            pairs[i][0] = kAlphabet[i >> 6];
            pairs[i][1] = kAlphabet[i & 63];
        }
    }
};
const Tables& tables() {
    static const Tables t;
    return t;
}

// Decodes whole groups without padding; false when any character is outside the alphabet.
bool decodeGroups(const unsigned char* in, qint64 groups, unsigned char* out) {
    const unsigned char* v = tables().value;
    unsigned bad = 0;
    for (qint64 g = 0; g < groups; ++g) {
        const unsigned a = v[in[0]], b = v[in[1]], c = v[in[2]], d = v[in[3]];
        // Gathered without a branch and tested once at the end, so `out` may already hold
        // meaningless bytes when the answer is false.
        bad |= a | b | c | d;
        // Four six-bit values make 24 bits: "TWFu" is 19, 22, 5, 46, which gives 0x4D616E, the
        // bytes of "Man".
        const unsigned w = a << 18 | b << 12 | c << 6 | d;
        out[0] = static_cast<unsigned char>(w >> 16);
        out[1] = static_cast<unsigned char>(w >> 8);
        out[2] = static_cast<unsigned char>(w);
        in += 4;
        out += 3;
    }
    // Values are below 64, so only a stray character sets the high bit.
    return (bad & 0x80) == 0;
}

} // namespace

QByteArray randomBytes(int count) {
    {
        // Held while the source runs, so a source must not call randomBytes or setRandomSource
        // itself: the mutex is not recursive. RAND_bytes below runs outside it.
        std::lock_guard lock(sourceMutex());
        if (source()) {
            QByteArray b = source()(count);
            check(b.size() == count, "random source gave the wrong length");
            return b;
        }
    }
    QByteArray b(count, Qt::Uninitialized);
    // The buffer starts uninitialized, so it may be returned only after this succeeds.
    check(RAND_bytes(reinterpret_cast<unsigned char*>(b.data()), count) == 1, "no random bytes");
    return b;
}

void setRandomSource(RandomSource s) {
    std::lock_guard lock(sourceMutex());
    source() = std::move(s);
}

// Emptied in place, keeping the (wiped) buffer until the value goes.
void wipe(QByteArray& secret) {
    if (secret.isEmpty()) return;
    // Writing to a shared buffer would detach first and wipe a fresh copy, leaving the original as
    // it was, so this value only lets go of its share.
    if (!secret.isDetached()) return secret.clear();
    OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    secret.truncate(0);
}

void wipe(QString& secret) {
    if (secret.isEmpty()) return;
    if (!secret.isDetached()) return secret.clear();
    // A QString holds two bytes per QChar, so a four-digit PIN takes 8 bytes here.
    OPENSSL_cleanse(secret.data(), size_t(secret.size()) * sizeof(QChar));
    secret.truncate(0);
}

namespace {
std::mutex& wipeSeenMutex() {
    static std::mutex m;
    return m;
}
HeldPin::WipeSeen& wipeSeen() {
    static HeldPin::WipeSeen seen;
    return seen;
}
} // namespace

struct HeldPin::Held {
    explicit Held(const QString& pin) : text(pin.constData(), pin.size()) {}  // a buffer of its own
    // Runs when the last HeldPin sharing this buffer goes.
    ~Held() {
        if (text.isEmpty()) return;
        // This would detach if a QString copied out of text() still shared the buffer, and the
        // wipe would then miss the original; hence the rule against keeping such copies.
        QChar* data = text.data();
        const size_t bytes = size_t(text.size()) * sizeof(QChar);
        OPENSSL_cleanse(data, bytes);
        // Still held while the observer runs, so the observer must not call setWipeSeen or drop
        // the last holder of another PIN.
        std::lock_guard<std::mutex> lock(wipeSeenMutex());
        if (wipeSeen()) wipeSeen()(QByteArray(reinterpret_cast<const char*>(data), qsizetype(bytes)));
    }
    QString text;
};

HeldPin::HeldPin(const QString& pin) : held_(std::make_shared<const Held>(pin)) {}

const QString& HeldPin::text() const {
    // Stands in for a holder made without a PIN, so the returned reference is valid in that case
    // too.
    static const QString none;
    return held_ ? held_->text : none;
}

void HeldPin::setWipeSeen(WipeSeen seen) {
    std::lock_guard<std::mutex> lock(wipeSeenMutex());
    wipeSeen() = std::move(seen);
}

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length) {
    QByteArray out(length, Qt::Uninitialized);
    // The count is tested first, so zero or less throws without reaching OpenSSL. The same
    // password, salt, count and length always give the same key; changing one of them gives
    // another.
    check(iterations > 0 && PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                              reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                                              iterations, EVP_sha256(), length,
                                              reinterpret_cast<unsigned char*>(out.data())) == 1,
          "key derivation failed");
    return out;
}

QByteArray hmacSha256(const QByteArray& key, const QByteArray& data) {
    QByteArray out(32, Qt::Uninitialized);
    unsigned int len = 0;
    // The length is checked as well as the result, since `out` is uninitialized until all 32 bytes
    // are written.
    check(HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char*>(data.constData()),
               size_t(data.size()), reinterpret_cast<unsigned char*>(out.data()), &len) != nullptr &&
              len == 32,
          "HMAC failed");
    return out;
}

QByteArray sha256(const QByteArray& data) {
    QByteArray out(32, Qt::Uninitialized);
    SHA256(reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()),
           reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

// Owns the OpenSSL context. When the GcmStream constructor throws, this member is already built
// and still frees it; freeing a null context does nothing.
struct GcmStream::Ctx {
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    ~Ctx() { EVP_CIPHER_CTX_free(c); }
};

GcmStream::GcmStream(Mode mode, const QByteArray& key, const QByteArray& nonce, const QByteArray& aad)
    : ctx_(std::make_unique<Ctx>()), mode_(mode) {
    check(ctx_->c != nullptr, "no cipher context");
    // OpenSSL gets bare pointers and reads as many bytes as the cipher needs, so a short key or
    // nonce has to be stopped here.
    check(key.size() == kKeySize, "the key must be 32 bytes");
    check(nonce.size() == kNonceSize, "the nonce must be 12 bytes");
    const bool enc = mode == Mode::encrypt;
    auto* c = ctx_->c;
    // The cipher is chosen without a key first, because the nonce length must be set before the
    // nonce is given.
    check((enc ? EVP_EncryptInit_ex(c, EVP_aes_256_gcm(), nullptr, nullptr, nullptr)
               : EVP_DecryptInit_ex(c, EVP_aes_256_gcm(), nullptr, nullptr, nullptr)) == 1,
          "cipher init failed");
    check(EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1, "nonce length refused");
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* n = reinterpret_cast<const unsigned char*>(nonce.constData());
    check((enc ? EVP_EncryptInit_ex(c, nullptr, nullptr, k, n) : EVP_DecryptInit_ex(c, nullptr, nullptr, k, n)) == 1,
          "cipher key refused");
    // A null output marks these bytes as authenticated but not encrypted. They must go in before
    // the first update, and decrypting needs the same ones for the tag to match.
    if (!aad.isEmpty()) {
        int len = 0;
        const auto* a = reinterpret_cast<const unsigned char*>(aad.constData());
        check((enc ? EVP_EncryptUpdate(c, nullptr, &len, a, int(aad.size()))
                   : EVP_DecryptUpdate(c, nullptr, &len, a, int(aad.size()))) == 1,
              "associated data refused");
    }
}

// Defined here because destroying ctx_ needs the complete Ctx.
GcmStream::~GcmStream() = default;

void GcmStream::update(const char* data, qint64 size, QByteArray& out) {
    // OpenSSL takes lengths as int, so large input goes in pieces of 16 MiB: 40 MiB runs as 16, 16
    // and 8.
    constexpr qint64 kPiece = 1 << 24;
    while (size > 0) {
        const int n = int(std::min(size, kPiece));
        const qsizetype at = out.size();
        // Growing may move the buffer, so the write pointer is taken afterwards, and `data` must
        // not point into `out`.
        out.resize(at + n);
        int len = 0;
        auto* o = reinterpret_cast<unsigned char*>(out.data() + at);
        const auto* in = reinterpret_cast<const unsigned char*>(data);
        check((mode_ == Mode::encrypt ? EVP_EncryptUpdate(ctx_->c, o, &len, in, n)
                                      : EVP_DecryptUpdate(ctx_->c, o, &len, in, n)) == 1,
              "cipher failed");
        out.resize(at + len);
        data += n;
        size -= n;
    }
}

void GcmStream::update(const char* data, qint64 size, char* out) {
    constexpr qint64 kPiece = 1 << 24;
    while (size > 0) {
        const int n = int(std::min(size, kPiece));
        int len = 0;
        auto* o = reinterpret_cast<unsigned char*>(out);
        const auto* in = reinterpret_cast<const unsigned char*>(data);
        // GCM gives one byte out for each byte in, which is what lets `out` be `data` itself; the
        // length check keeps both pointers in step.
        check((mode_ == Mode::encrypt ? EVP_EncryptUpdate(ctx_->c, o, &len, in, n)
                                      : EVP_DecryptUpdate(ctx_->c, o, &len, in, n)) == 1 &&
                  len == n,
              "cipher failed");
        data += n;
        out += n;
        size -= n;
    }
}

QByteArray GcmStream::finishEncrypt() {
    check(mode_ == Mode::encrypt, "not encrypting");
    unsigned char rest[16];
    int len = 0;
    // GCM holds no bytes back, so nothing may come out here. The tag can be read only after this
    // call.
    check(EVP_EncryptFinal_ex(ctx_->c, rest, &len) == 1 && len == 0, "cipher failed");
    QByteArray tag(kTagSize, Qt::Uninitialized);
    check(EVP_CIPHER_CTX_ctrl(ctx_->c, EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) == 1, "no tag");
    return tag;
}

bool GcmStream::finishDecrypt(const QByteArray& tag) {
    check(mode_ == Mode::decrypt, "not decrypting");
    // OpenSSL would take a shorter tag and check only that much.
    if (tag.size() != kTagSize) return false;
    // A copy, because the control call takes a pointer to writable memory.
    QByteArray t = tag;
    check(EVP_CIPHER_CTX_ctrl(ctx_->c, EVP_CTRL_GCM_SET_TAG, kTagSize, t.data()) == 1, "tag refused");
    unsigned char rest[16];
    int len = 0;
    // The tag is compared here; a mismatch is an ordinary false, not a CryptoError.
    return EVP_DecryptFinal_ex(ctx_->c, rest, &len) == 1;
}

// The caller picks the nonce, and GCM needs a different one for each message under the same key.
Sealed aesGcmEncrypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& plain, const QByteArray& aad) {
    GcmStream s(GcmStream::Mode::encrypt, key, nonce, aad);
    Sealed out;
    out.ciphertext.reserve(plain.size());
    s.update(plain.constData(), plain.size(), out.ciphertext);
    out.tag = s.finishEncrypt();
    return out;
}

std::optional<QByteArray> aesGcmDecrypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& ciphertext,
                                        const QByteArray& tag, const QByteArray& aad) {
    if (tag.size() != kTagSize) return std::nullopt;
    GcmStream s(GcmStream::Mode::decrypt, key, nonce, aad);
    QByteArray plain;
    plain.reserve(ciphertext.size());
    s.update(ciphertext.constData(), ciphertext.size(), plain);
    // The decrypted bytes are dropped on a mismatch, so the caller never receives unauthenticated
    // text.
    if (!s.finishDecrypt(tag)) return std::nullopt;
    return plain;
}

qint64 encodeBase64(const char* bytes, qint64 size, char* text) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    const auto& pairs = tables().pairs;
    char* out = text;
    for (qint64 g = size / 3; g > 0; --g) {
        const unsigned w = unsigned(in[0]) << 16 | unsigned(in[1]) << 8 | in[2];
        std::memcpy(out, pairs[w >> 12], 2);
        std::memcpy(out + 2, pairs[w & 0xFFF], 2);
        in += 3;
        out += 4;
    }
    const qint64 rest = size % 3;
    if (rest > 0) {
        // Missing bytes count as zero, which leaves the unused bits zero as decodeBase64 demands:
        // "M" becomes "TQ==" and "Ma" becomes "TWE=".
        const unsigned w = unsigned(in[0]) << 16 | (rest == 2 ? unsigned(in[1]) << 8 : 0u);
        out[0] = kAlphabet[w >> 18];
        out[1] = kAlphabet[(w >> 12) & 63];
        out[2] = rest == 2 ? kAlphabet[(w >> 6) & 63] : '=';
        out[3] = '=';
        out += 4;
    }
    return out - text;
}

qint64 decodeBase64(const char* text, qint64 size, char* bytes, bool last) {
    if (size < 0 || size % 4 != 0) return -1;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    auto* out = reinterpret_cast<unsigned char*>(bytes);
    qint64 groups = size / 4;
    // The final group may end in padding; the bits it leaves over must be zero, so one text
    // stands for one value.
    int tail = 0;
    unsigned char end[3];
    // Without `last`, a '=' stays in the whole groups and decodeGroups refuses it.
    if (last && groups > 0 && in[size - 1] == '=') {
        const unsigned char* g = in + size - 4;
        const unsigned char* v = tables().value;
        const unsigned a = v[g[0]], b = v[g[1]], c = g[2] == '=' ? 0u : v[g[2]];
        if ((a | b | c) & 0x80) return -1;
        if (g[2] == '=') {
            // Two characters carry 12 bits for one byte, so four are left over: "TQ==" passes with
            // Q as 16, while "TR==" is refused with R as 17.
            if ((b & 0xF) != 0) return -1;
            end[0] = static_cast<unsigned char>(a << 2 | b >> 4);
            tail = 1;
        } else {
            // Three characters carry 18 bits for two bytes, so two are left over: "TWE=" passes
            // with E as 4, "TWF=" is refused with F as 5.
            if ((c & 0x3) != 0) return -1;
            end[0] = static_cast<unsigned char>(a << 2 | b >> 4);
            end[1] = static_cast<unsigned char>((b & 0xF) << 4 | c >> 2);
            tail = 2;
        }
        --groups;
    }
    // On -1 `bytes` may already be partly overwritten, so the caller must not use it.
    if (!decodeGroups(in, groups, out)) return -1;
    std::memcpy(out + groups * 3, end, size_t(tail));
    return groups * 3 + tail;
}

QByteArray base64(const QByteArray& bytes) {
    // Rounds up to whole groups: 4 bytes give 4 * (6 / 3) = 8 characters.
    QByteArray out(4 * ((bytes.size() + 2) / 3), Qt::Uninitialized);
    out.resize(encodeBase64(bytes.constData(), bytes.size(), out.data()));
    return out;
}

bool isStrictBase64(const char* text, qint64 size) {
    if (size % 4 != 0) return false;
    const unsigned char* v = tables().value;
    unsigned bad = 0;
    // '=' is outside the table, so padded text fails here even where unbase64 would take it. Empty
    // text passes.
    for (qint64 i = 0; i < size; ++i) bad |= v[static_cast<unsigned char>(text[i])];
    return (bad & 0x80) == 0;
}

std::optional<QByteArray> unbase64(const QByteArray& text) {
    // Sized as if there were no padding, then cut to the real count: "TQ==" gets 3 bytes and keeps
    // 1.
    QByteArray out(text.size() / 4 * 3, Qt::Uninitialized);
    const qint64 n = decodeBase64(text.constData(), text.size(), out.data(), true);
    if (n < 0) return std::nullopt;
    out.resize(n);
    return out;
}

} // namespace varnoke::crypto
