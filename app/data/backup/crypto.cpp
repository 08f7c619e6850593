#include "data/backup/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <mutex>

namespace varnoke::crypto {

namespace {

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

int alphabetIndex(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

QByteArray randomBytes(int count) {
    {
        std::lock_guard lock(sourceMutex());
        if (source()) {
            QByteArray b = source()(count);
            check(b.size() == count, "random source gave the wrong length");
            return b;
        }
    }
    QByteArray b(count, Qt::Uninitialized);
    check(RAND_bytes(reinterpret_cast<unsigned char*>(b.data()), count) == 1, "no random bytes");
    return b;
}

void setRandomSource(RandomSource s) {
    std::lock_guard lock(sourceMutex());
    source() = std::move(s);
}

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length) {
    QByteArray out(length, Qt::Uninitialized);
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

struct GcmStream::Ctx {
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    ~Ctx() { EVP_CIPHER_CTX_free(c); }
};

GcmStream::GcmStream(Mode mode, const QByteArray& key, const QByteArray& nonce, const QByteArray& aad)
    : ctx_(std::make_unique<Ctx>()), mode_(mode) {
    check(ctx_->c != nullptr, "no cipher context");
    check(key.size() == kKeySize, "the key must be 32 bytes");
    check(nonce.size() == kNonceSize, "the nonce must be 12 bytes");
    const bool enc = mode == Mode::encrypt;
    auto* c = ctx_->c;
    check((enc ? EVP_EncryptInit_ex(c, EVP_aes_256_gcm(), nullptr, nullptr, nullptr)
               : EVP_DecryptInit_ex(c, EVP_aes_256_gcm(), nullptr, nullptr, nullptr)) == 1,
          "cipher init failed");
    check(EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1, "nonce length refused");
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* n = reinterpret_cast<const unsigned char*>(nonce.constData());
    check((enc ? EVP_EncryptInit_ex(c, nullptr, nullptr, k, n) : EVP_DecryptInit_ex(c, nullptr, nullptr, k, n)) == 1,
          "cipher key refused");
    if (!aad.isEmpty()) {
        int len = 0;
        const auto* a = reinterpret_cast<const unsigned char*>(aad.constData());
        check((enc ? EVP_EncryptUpdate(c, nullptr, &len, a, int(aad.size()))
                   : EVP_DecryptUpdate(c, nullptr, &len, a, int(aad.size()))) == 1,
              "associated data refused");
    }
}

GcmStream::~GcmStream() = default;

void GcmStream::update(const char* data, qint64 size, QByteArray& out) {
    constexpr qint64 kPiece = 1 << 24;
    while (size > 0) {
        const int n = int(std::min(size, kPiece));
        const qsizetype at = out.size();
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

QByteArray GcmStream::finishEncrypt() {
    check(mode_ == Mode::encrypt, "not encrypting");
    unsigned char rest[16];
    int len = 0;
    check(EVP_EncryptFinal_ex(ctx_->c, rest, &len) == 1 && len == 0, "cipher failed");
    QByteArray tag(kTagSize, Qt::Uninitialized);
    check(EVP_CIPHER_CTX_ctrl(ctx_->c, EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) == 1, "no tag");
    return tag;
}

bool GcmStream::finishDecrypt(const QByteArray& tag) {
    check(mode_ == Mode::decrypt, "not decrypting");
    // OpenSSL would take a shorter tag and check only that much.
    if (tag.size() != kTagSize) return false;
    QByteArray t = tag;
    check(EVP_CIPHER_CTX_ctrl(ctx_->c, EVP_CTRL_GCM_SET_TAG, kTagSize, t.data()) == 1, "tag refused");
    unsigned char rest[16];
    int len = 0;
    return EVP_DecryptFinal_ex(ctx_->c, rest, &len) == 1;
}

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
    if (!s.finishDecrypt(tag)) return std::nullopt;
    return plain;
}

QByteArray base64(const QByteArray& bytes) {
    // OpenSSL's block encoder is several times faster than QByteArray's on large files.
    QByteArray out(4 * ((bytes.size() + 2) / 3), Qt::Uninitialized);
    if (bytes.isEmpty()) return {};
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
    out.resize(n);
    return out;
}

bool isStrictBase64(const char* text, qint64 size) {
    if (size % 4 != 0) return false;
    for (qint64 i = 0; i < size; ++i)
        if (alphabetIndex(static_cast<unsigned char>(text[i])) < 0) return false;
    return true;
}

std::optional<QByteArray> unbase64(const QByteArray& text) {
    const qsizetype n = text.size();
    if (n % 4 != 0) return std::nullopt;
    int pad = 0;
    if (n >= 1 && text[n - 1] == '=') ++pad;
    if (n >= 2 && text[n - 2] == '=') ++pad;
    for (qsizetype i = 0; i < n - pad; ++i)
        if (alphabetIndex(static_cast<unsigned char>(text[i])) < 0) return std::nullopt;
    if (pad > 0) {
        // The bits that padding leaves over must be zero, so one text stands for one value.
        const int last = alphabetIndex(static_cast<unsigned char>(text[n - pad - 1]));
        if ((pad == 1 && (last & 0x3) != 0) || (pad == 2 && (last & 0xF) != 0)) return std::nullopt;
    }
    if (n == 0) return QByteArray();
    QByteArray out(n / 4 * 3, Qt::Uninitialized);
    const int got = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                    reinterpret_cast<const unsigned char*>(text.constData()), int(n));
    if (got < 0) return std::nullopt;
    out.resize(got - pad);  // the block decoder counts padding as zero bytes
    return out;
}

} // namespace varnoke::crypto
