#pragma once

#include <QByteArray>

namespace varnoke::UpdateSignature {

// The signed message: the prefix line, then the manifest's bytes exactly as served.
QByteArray message(const QByteArray& prefixLine, const QByteArray& manifest);

// True when `signatureText` (Base64 of a 64-byte Ed25519 signature, surrounding white space
// ignored) signs the prefix line and the manifest for `publicKey` (32 bytes). Any failure is false.
bool verify(const QByteArray& manifest, const QByteArray& signatureText, const QByteArray& publicKey,
            const QByteArray& prefixLine);

} // namespace varnoke::UpdateSignature
