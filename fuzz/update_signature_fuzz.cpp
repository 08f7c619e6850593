// The manifest's signature check. The input is the served signature text, a line feed, the public
// key in Base64, a line feed and the manifest's bytes; the seeds verify.
#include "data/update/update_signature.h"
#include "fuzz_support.h"

using namespace varnoke;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [signature, rest] = fuzz::splitAtLine(fuzz::bytes(data, size));
    const auto [key, manifest] = fuzz::splitAtLine(rest);
    UpdateSignature::verify(manifest, signature, QByteArray::fromBase64(key), "Varnoke-update-v1\n");
    // A key of any length is refused, never read past.
    UpdateSignature::verify(manifest, signature, key, "Varnoke-update-v1\n");
    return 0;
}
