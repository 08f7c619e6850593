// The sanitized test programs hand OpenSSL its blocks from a list of their own
// (tests/support/sanitized/): misuse of such a block is still reported as a malloc'd one's is.
#include <gtest/gtest.h>

#include <openssl/crypto.h>

#include <cstddef>

namespace {

void givenBackTwice(std::size_t n) {
    void* p = OPENSSL_malloc(n);
    OPENSSL_free(p);
    OPENSSL_free(p);
}

// A dangling pointer's write after the same size is taken again must not land in the new block.
void writtenAfterALaterTake(std::size_t n) {
    auto* p = static_cast<volatile unsigned char*>(OPENSSL_malloc(n));
    OPENSSL_free(const_cast<unsigned char*>(p));
    void* q = OPENSSL_malloc(n);
    p[n - 1] = 1;
    OPENSSL_free(q);
}

void resizedAfterGivenBack(std::size_t n) {
    void* p = OPENSSL_malloc(n);
    OPENSSL_free(p);
    OPENSSL_free(OPENSSL_realloc(p, n * 2));
}

void writtenPastItsShrunkEnd(std::size_t n) {
    auto* p = static_cast<volatile unsigned char*>(OPENSSL_realloc(OPENSSL_malloc(n), n / 2));
    p[n / 2] = 1;
    OPENSSL_free(const_cast<unsigned char*>(p));
}

void writtenBeforeItsStart(std::size_t n) {
    auto* p = static_cast<volatile unsigned char*>(OPENSSL_malloc(n));
    p[-1] = 1;
    OPENSSL_free(const_cast<unsigned char*>(p));
}

struct Misuse {
    const char* name;
    void (*misuse)(std::size_t);
    const char* report;
};

TEST(KeptOpensslBlocks, EachMisuseIsReported) {
#ifndef VARNOKE_KEPT_OPENSSL_BLOCKS
    GTEST_SKIP() << "OpenSSL's blocks are kept in the sanitized build only";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Misuse misuses[] = {
        {"given back twice", givenBackTwice, "given back again"},
        {"written after a later take", writtenAfterALaterTake, "use-after-poison"},
        {"resized after given back", resizedAfterGivenBack, "resized after it was given back"},
        {"written past its shrunk end", writtenPastItsShrunkEnd, "use-after-poison"},
        {"written before its start", writtenBeforeItsStart, "use-after-poison"},
    };
    // Small blocks are reused, large ones go back to malloc once they have waited.
    for (std::size_t size : {std::size_t{13}, std::size_t{64}, std::size_t{5000}}) {
        for (const Misuse& m : misuses) {
            SCOPED_TRACE(testing::Message() << m.name << ", " << size << " bytes");
            EXPECT_DEATH(m.misuse(size), m.report);
        }
    }
}

} // namespace
