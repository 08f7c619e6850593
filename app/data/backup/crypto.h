#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// The program's cryptography, over OpenSSL's libcrypto: AES-256-GCM (12-byte nonce, 16-byte
// tag), PBKDF2-HMAC-SHA256, HMAC-SHA256, SHA-256, the secure random source and strict base64.
namespace varnoke::crypto {

class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

// `count` bytes from the random source: OpenSSL's RAND_bytes unless a test put another in place.
QByteArray randomBytes(int count);
using RandomSource = std::function<QByteArray(int count)>;
// Tests only; an empty source puts RAND_bytes back.
void setRandomSource(RandomSource source);

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length = kKeySize);

// Overwrites the bytes of a PIN or of a key made from one (OPENSSL_cleanse) once it is used, and
// empties it. Only the bytes this value holds alone: a copy shared with another value is left
// to that one.
void wipe(QByteArray& secret);
void wipe(QString& secret);
// Bytes wiped when they go.
struct WipedBytes {
    explicit WipedBytes(QByteArray secret) : bytes(std::move(secret)) {}
    ~WipedBytes() { wipe(bytes); }
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    QByteArray bytes;
};
// A PIN as it travels through the PIN check, the owner-PIN hook and the key derivation: copies
// share one buffer of its own, and the last holder to let it go overwrites it, so no job's
// capture is freed unwiped and no wipe takes bytes another holder still reads.
class HeldPin {
public:
    HeldPin() = default;
    // Copies the text into a buffer of its own; the caller still wipes its own.
    HeldPin(const QString& pin);  // NOLINT: implicit, so a typed PIN goes wherever a held one does
    HeldPin(const char* pin) : HeldPin(QString::fromUtf8(pin)) {}  // NOLINT
    // The PIN, read in place: copy it nowhere that outlives the holder.
    const QString& text() const;
    bool isEmpty() const { return text().isEmpty(); }

    // Tests only: told the bytes of each held PIN once they are overwritten, before they are freed.
    using WipeSeen = std::function<void(const QByteArray& overwritten)>;
    static void setWipeSeen(WipeSeen seen);

private:
    struct Held;
    std::shared_ptr<const Held> held_;
};

QByteArray hmacSha256(const QByteArray& key, const QByteArray& data);
QByteArray sha256(const QByteArray& data);

struct Sealed {
    QByteArray ciphertext;
    QByteArray tag;
};
// One-shot AES-256-GCM. The key must be 32 bytes and the nonce 12; decrypt gives none when the
// tag (which must be 16 bytes) does not authenticate the ciphertext and associated data.
Sealed aesGcmEncrypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& plain, const QByteArray& aad = {});
std::optional<QByteArray> aesGcmDecrypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& ciphertext,
                                        const QByteArray& tag, const QByteArray& aad = {});

// AES-256-GCM in pieces, for files too large to hold twice.
class GcmStream {
public:
    enum class Mode { encrypt, decrypt };
    GcmStream(Mode mode, const QByteArray& key, const QByteArray& nonce, const QByteArray& aad);
    ~GcmStream();
    GcmStream(const GcmStream&) = delete;
    GcmStream& operator=(const GcmStream&) = delete;
    // Appends the transformed piece to `out`.
    void update(const char* data, qint64 size, QByteArray& out);
    // Writes the transformed piece, as long as the input, to `out`, which may be `data` itself.
    void update(const char* data, qint64 size, char* out);
    // Encrypting: the tag. Decrypting: pass the expected tag; false when it does not authenticate.
    QByteArray finishEncrypt();
    bool finishDecrypt(const QByteArray& tag);

private:
    struct Ctx;
    std::unique_ptr<Ctx> ctx_;
    Mode mode_;
};

// Standard base64 with padding.
QByteArray base64(const QByteArray& bytes);
// Strict: only the standard alphabet, a length that is a multiple of 4, padding only at the end
// and unused bits zero; none otherwise.
std::optional<QByteArray> unbase64(const QByteArray& text);
// The same check over a piece of a longer text (no padding inside); for streaming the big member.
bool isStrictBase64(const char* text, qint64 size);

// The same codec over raw buffers, for members streamed in pieces with no copy in between.
// Writes 4 * ceil(size / 3) characters to `text` and returns their count.
qint64 encodeBase64(const char* bytes, qint64 size, char* text);
// Decodes `size` characters (a multiple of 4) into `bytes`, which needs room for size / 4 * 3.
// Padding is taken only when `last`, in the final group with its unused bits zero. The count of
// bytes written, or -1 when the text is not strict base64.
qint64 decodeBase64(const char* text, qint64 size, char* bytes, bool last);

} // namespace varnoke::crypto
