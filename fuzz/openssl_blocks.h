#pragma once

// OpenSSL's key derivation takes and gives back a few small blocks at every one of its rounds.
// Under the sanitizers each of those costs microseconds (the fill, the quarantine, fresh pages), so
// one derivation of 10,000 rounds takes a second and the program's 150,000 take many: the targets
// that reach a derivation, and the sanitized test programs (tests/support/sanitized/), hand OpenSSL
// its own blocks back instead. OpenSSL's code is not what they check; every block of the program's
// own code still goes through the sanitizers, and a kept block is poisoned while it waits, so the
// program's code touching an OpenSSL block after its free is still reported.

#include <openssl/crypto.h>

#include <sanitizer/asan_interface.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace varnoke::fuzz {

namespace blocks {

// The fuzzer learns nothing from this code's branches.
#if defined(__clang__)
#define VARNOKE_FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define VARNOKE_FUZZ_UNTRACED
#endif

constexpr std::size_t kHead = 16;  // the block's size, before it, keeping the alignment malloc gives

constexpr std::size_t kMostKept = 4096;  // larger blocks go to malloc each time

struct Kept {
    std::mutex mutex;
    std::vector<void*> bySize[kMostKept + 1];
};
// Never destroyed: OpenSSL gives blocks back up to the process's very end.
VARNOKE_FUZZ_UNTRACED inline Kept& kept() {
    static Kept* k = new Kept;
    return *k;
}
VARNOKE_FUZZ_UNTRACED inline std::size_t sizeOf(void* p) {
    std::size_t n;
    std::memcpy(&n, static_cast<unsigned char*>(p) - kHead, sizeof n);
    return n;
}
VARNOKE_FUZZ_UNTRACED inline void* take(std::size_t n, const char*, int) {
    if (n == 0) n = 1;
    if (n <= kMostKept) {
        Kept& k = kept();
        std::lock_guard lock(k.mutex);
        auto& v = k.bySize[n];
        if (!v.empty()) {
            void* p = v.back();
            v.pop_back();
            ASAN_UNPOISON_MEMORY_REGION(p, n);
            return p;
        }
    }
    auto* raw = static_cast<unsigned char*>(std::malloc(n + kHead));
    if (!raw) return nullptr;
    std::memcpy(raw, &n, sizeof n);
    return raw + kHead;
}
VARNOKE_FUZZ_UNTRACED inline void give(void* p, const char*, int) {
    if (!p) return;
    const std::size_t n = sizeOf(p);
    if (n > kMostKept) {
        std::free(static_cast<unsigned char*>(p) - kHead);
        return;
    }
    Kept& k = kept();
    std::lock_guard lock(k.mutex);
    ASAN_POISON_MEMORY_REGION(p, n);
    k.bySize[n].push_back(p);
}
VARNOKE_FUZZ_UNTRACED inline void* resize(void* p, std::size_t n, const char* file, int line) {
    if (!p) return take(n, file, line);
    if (n == 0) {
        give(p, file, line);
        return nullptr;
    }
    const std::size_t old = sizeOf(p);
    if (n <= old) return p;
    void* q = take(n, file, line);
    if (!q) return nullptr;
    std::memcpy(q, p, old);
    give(p, file, line);
    return q;
}

} // namespace blocks

// Called before OpenSSL allocates anything (LLVMFuzzerInitialize, or before main); later it changes
// nothing and answers false.
inline bool keepOpensslBlocks() {
    return CRYPTO_set_mem_functions(blocks::take, blocks::resize, blocks::give) == 1;
}

} // namespace varnoke::fuzz
