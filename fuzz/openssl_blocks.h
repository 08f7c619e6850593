#pragma once

// OpenSSL's key derivation takes and gives back a few small blocks at every one of its rounds.
// Under the sanitizers each of those costs microseconds (the fill, the quarantine, fresh pages), so
// one derivation of 10,000 rounds takes a second and the program's 150,000 take many: the targets
// that reach a derivation, and the sanitized test programs (tests/support/sanitized/), hand OpenSSL
// its own blocks back instead. OpenSSL's code is not what they check, but its blocks stay as visible
// as malloc's: the bytes before a block are poisoned, a given-back block is poisoned and marked
// given back (a second give aborts, naming both places), and it waits behind a few thousand others
// before it is handed out again, so code still writing it after a later take of its size is
// reported.

#include <openssl/crypto.h>

#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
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

#if defined(__SANITIZE_ADDRESS__)
#define VARNOKE_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNOKE_FUZZ_ASAN 1
#endif
#endif

enum class State : std::uint32_t { Taken = 0x7a4e0b10, Given = 0x61e0b10c };

// Before each block, poisoned but while this code reads it; its size keeps malloc's alignment.
struct Head {
    std::size_t size;   // what the block holds, fixed while it is reused
    std::size_t used;   // what its taker may touch (a shrink leaves the rest poisoned)
    State state;
    int givenLine;
    const char* givenFile;
};
constexpr std::size_t kHead = 32;
static_assert(sizeof(Head) <= kHead && kHead % alignof(std::max_align_t) == 0);

constexpr std::size_t kMostKept = 4096;  // larger blocks go back to malloc when they leave the wait
constexpr std::size_t kWaiting = 4096;   // given-back blocks waiting, oldest handed out first

struct Kept {
    std::mutex mutex;
    std::array<void*, kWaiting> waiting{};  // a ring: `next` is the oldest once it has filled
    std::size_t next = 0;
    std::vector<void*> bySize[kMostKept + 1];  // out of the wait, still poisoned, for reuse
};
// Never destroyed: OpenSSL gives blocks back up to the process's very end.
VARNOKE_FUZZ_UNTRACED inline Kept& kept() {
    static Kept* k = new Kept;
    return *k;
}

VARNOKE_FUZZ_UNTRACED inline Head readHead(void* p) {
    unsigned char* at = static_cast<unsigned char*>(p) - kHead;
    ASAN_UNPOISON_MEMORY_REGION(at, sizeof(Head));
    Head h;
    std::memcpy(&h, at, sizeof h);
    ASAN_POISON_MEMORY_REGION(at, kHead);
    return h;
}
VARNOKE_FUZZ_UNTRACED inline void writeHead(void* p, const Head& h) {
    unsigned char* at = static_cast<unsigned char*>(p) - kHead;
    ASAN_UNPOISON_MEMORY_REGION(at, sizeof(Head));
    std::memcpy(at, &h, sizeof h);
    ASAN_POISON_MEMORY_REGION(at, kHead);
}

[[noreturn]] VARNOKE_FUZZ_UNTRACED inline void misuse(const char* what, void* p, const Head& h,
                                                      const char* file, int line) {
    if (h.state == State::Given) {
        std::fprintf(stderr, "ERROR: OpenSSL block %p (%zu bytes) %s at %s:%d, given back at %s:%d\n",
                     p, h.size, what, file ? file : "?", line, h.givenFile ? h.givenFile : "?",
                     h.givenLine);
    } else {
        std::fprintf(stderr, "ERROR: %p %s at %s:%d is no OpenSSL block\n", p, what,
                     file ? file : "?", line);
    }
#ifdef VARNOKE_FUZZ_ASAN
    __sanitizer_print_stack_trace();
#endif
    std::abort();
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
            writeHead(p, Head{n, n, State::Taken, 0, nullptr});
            ASAN_UNPOISON_MEMORY_REGION(p, n);
            return p;
        }
    }
    auto* raw = static_cast<unsigned char*>(std::malloc(n + kHead));
    if (!raw) return nullptr;
    void* p = raw + kHead;
    writeHead(p, Head{n, n, State::Taken, 0, nullptr});
    return p;
}

// Out of the wait: into the reuse lists, or back to malloc. Called with the lock held.
VARNOKE_FUZZ_UNTRACED inline void leaveWait(Kept& k, void* p) {
    const std::size_t n = readHead(p).size;
    if (n > kMostKept) {
        ASAN_UNPOISON_MEMORY_REGION(static_cast<unsigned char*>(p) - kHead, kHead + n);
        std::free(static_cast<unsigned char*>(p) - kHead);
        return;
    }
    k.bySize[n].push_back(p);
}

VARNOKE_FUZZ_UNTRACED inline void give(void* p, const char* file, int line) {
    if (!p) return;
    Kept& k = kept();
    std::lock_guard lock(k.mutex);
    Head h = readHead(p);
    if (h.state != State::Taken) misuse("given back again", p, h, file, line);
    h.state = State::Given;
    h.givenFile = file;
    h.givenLine = line;
    writeHead(p, h);
    ASAN_POISON_MEMORY_REGION(p, h.size);
    void*& slot = k.waiting[k.next];
    if (slot) leaveWait(k, slot);
    slot = p;
    k.next = (k.next + 1) % kWaiting;
}

VARNOKE_FUZZ_UNTRACED inline void* resize(void* p, std::size_t n, const char* file, int line) {
    if (!p) return take(n, file, line);
    if (n == 0) {
        give(p, file, line);
        return nullptr;
    }
    Head h;
    {
        std::lock_guard lock(kept().mutex);
        h = readHead(p);
        if (h.state != State::Taken) misuse("resized after it was given back", p, h, file, line);
        if (n <= h.size) {
            // Kept in place; past the new end is out of bounds, as past a malloc'd block's.
            ASAN_POISON_MEMORY_REGION(p, h.size);
            ASAN_UNPOISON_MEMORY_REGION(p, n);
            h.used = n;
            writeHead(p, h);
            return p;
        }
    }
    void* q = take(n, file, line);
    if (!q) return nullptr;
    std::memcpy(q, p, h.used);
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
