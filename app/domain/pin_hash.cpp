#include "domain/pin_hash.h"

#include "domain/rule_messages.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace varnoke {

InvalidPinException::InvalidPinException() : RuleError(msg::kPinIsFourNumbers) {}

bool isValidPin(const QString& pin) {
    if (pin.size() != 4) return false;
    for (QChar c : pin)
        if (c < u'0' || c > u'9') return false;
    return true;
}

QString newPinSalt() {
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("The secure random source failed.");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

QString hashPin(const QString& pin, const std::optional<QString>& salt) {
    if (!isValidPin(pin)) throw InvalidPinException();
    const QString s = salt ? *salt : newPinSalt();
    // Built byte by byte (the PIN is four ASCII digits), so no other copy of it is left unwiped.
    QByteArray input = s.toUtf8();
    input.reserve(input.size() + 1 + pin.size());
    input += ':';
    for (QChar c : pin) input += char(c.unicode());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool hashed = EVP_Digest(input.constData(), size_t(input.size()), digest, &length, EVP_sha256(), nullptr) == 1;
    // The salted PIN is wiped once hashed; the hash itself is what the shop file keeps.
    OPENSSL_cleanse(input.data(), size_t(input.size()));
    if (!hashed) throw std::runtime_error("SHA-256 failed.");
    return s + u':' + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

bool pinMatches(const QString& stored, const QString& pin) {
    const qsizetype colon = stored.indexOf(u':');
    if (colon <= 0) return false;
    if (!isValidPin(pin)) return false;
    return hashPin(pin, stored.left(colon)) == stored;
}

} // namespace varnoke
