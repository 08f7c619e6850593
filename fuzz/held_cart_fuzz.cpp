// The held carts' items text, which another copy of the program may have written.
#include "data/repos/held_cart_repo.h"
#include "fuzz_support.h"

using namespace varnoke;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    HeldCartRepo::decodeItems(text);
    HeldCartRepo::advanceOf(text);
    return 0;
}
