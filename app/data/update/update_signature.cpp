/*
 * Checks a detached Ed25519 signature over a prefix line followed by the manifest. verify()
 * decodes the signature text, tests both lengths, builds the key and runs OpenSSL's verification
 * on the bytes that message() joins.
 */
#include "data/update/update_signature.h"

#include "data/backup/crypto.h"

#include <openssl/evp.h>

#include <memory>

namespace varnoke::UpdateSignature {

namespace {
constexpr int kKeyBytes = 32;
constexpr int kSignatureBytes = 64;
} // namespace

QByteArray message(const QByteArray& prefixLine, const QByteArray& manifest) { return prefixLine + manifest; }

bool verify(const QByteArray& manifest, const QByteArray& signatureText, const QByteArray& publicKey,
            const QByteArray& prefixLine) {
    const std::optional<QByteArray> signature = crypto::unbase64(signatureText.trimmed());
    if (!signature || signature->size() != kSignatureBytes || publicKey.size() != kKeyBytes) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                    std::size_t(publicKey.size())),
        &EVP_PKEY_free);
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 hashes internally. It also works only in one call, which
    // is why the prefix and manifest are joined into one buffer instead of being fed in turn.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    const QByteArray signed_ = message(prefixLine, manifest);
    // Only 1 means a match; a mismatch or an error gives another value.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->constData()),
                            std::size_t(signature->size()),
                            reinterpret_cast<const unsigned char*>(signed_.constData()), std::size_t(signed_.size())) == 1;
}

} // namespace varnoke::UpdateSignature
