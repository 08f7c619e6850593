// Linked into the test programs of a sanitized build only (tests/CMakeLists.txt): OpenSSL's small
// blocks are handed back from a free list, as in the fuzz targets (fuzz/openssl_blocks.h), so the
// program's own 150,000-round key derivations take seconds there instead of minutes.
#include "openssl_blocks.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Before main, before anything in the program asks OpenSSL for memory: afterwards OpenSSL would
// refuse, and a test of many derivations would run out of time rather than say why.
__attribute__((constructor)) void keepOpensslBlocks() {
    if (!varnoke::fuzz::keepOpensslBlocks()) {
        std::fputs("OpenSSL allocated before the test program could hand it its blocks\n", stderr);
        std::abort();
    }
}

} // namespace
