// The ordered JSON reader under every file above, and its writer: what it writes reads back to
// the same text.
#include "data/json/ordered_json.h"
#include "fuzz_support.h"

using namespace varnoke;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    json::parseWithSpans(input, 8);
    const auto v = json::parse(input);
    if (!v) return 0;
    const QByteArray text = json::write(*v);
    const auto again = json::parse(text);
    if (!again || json::write(*again) != text) abort();
    return 0;
}
