#pragma once
// The largest single block of memory asked for while an AllocationProbe lives: shows that a reader refuses
// a header promising a huge image before it allocates anything of that size. Watched are malloc and its
// relatives (operator new and libtiff allocate through them) and anonymous mappings (the large blocks of
// HugePages are mapped straight from the system). Under AddressSanitizer, which owns malloc, its
// allocation hook replaces the first.
//
// Include this header in exactly one source file of a test program: it replaces allocation functions of
// the whole program. Linux with glibc only; elsewhere the probe reports 0.

#include <atomic>
#include <cstddef>

namespace harness {
namespace detail {

inline std::atomic<bool> trackAllocations{false};
inline std::atomic<std::size_t> largestAllocation{0};

inline void noteAllocation(std::size_t n) noexcept
{
    if (!trackAllocations.load(std::memory_order_relaxed))
        return;
    std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
    while (n > seen && !largestAllocation.compare_exchange_weak(seen, n)) {
    }
}

} // namespace detail

/// @brief While alive, records the largest single allocation of the process.
struct AllocationProbe {
    AllocationProbe()
    {
        detail::largestAllocation = 0;
        detail::trackAllocations = true;
    }
    ~AllocationProbe() { detail::trackAllocations = false; }
    AllocationProbe(const AllocationProbe &) = delete;
    AllocationProbe &operator=(const AllocationProbe &) = delete;

    std::size_t largest() const { return detail::largestAllocation.load(); }

    /// Whether allocations are watched on this platform at all.
    static constexpr bool watching()
    {
#if defined(__linux__) && defined(__GLIBC__)
        return true;
#else
        return false;
#endif
    }
};

} // namespace harness

#if defined(__linux__) && defined(__GLIBC__)

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TARVEX_PROBE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVEX_PROBE_ASAN 1
#endif
#endif

extern "C" void *mmap(void *addr, std::size_t length, int prot, int flags, int fd, off_t offset) noexcept
{
    if ((flags & MAP_ANONYMOUS) != 0)
        harness::detail::noteAllocation(length);
    return reinterpret_cast<void *>(syscall(SYS_mmap, addr, length, prot, flags, fd, offset));
}

#ifdef TARVEX_PROBE_ASAN

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void *));

namespace harness::detail {
inline void onMalloc(const volatile void *, std::size_t n)
{
    noteAllocation(n);
}
inline void onFree(const volatile void *) {}
[[maybe_unused]] static const int hooksInstalled =
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
} // namespace harness::detail

#else

// glibc's allocator under its own names; malloc, calloc and realloc of this program note the size and
// hand on. free, memalign and the others stay glibc's, which is the same allocator.
extern "C" void *__libc_malloc(std::size_t n);
extern "C" void *__libc_calloc(std::size_t count, std::size_t n);
extern "C" void *__libc_realloc(void *p, std::size_t n);

extern "C" void *malloc(std::size_t n) noexcept
{
    harness::detail::noteAllocation(n);
    return __libc_malloc(n);
}

extern "C" void *calloc(std::size_t count, std::size_t n) noexcept
{
    std::size_t bytes = 0;
    harness::detail::noteAllocation(__builtin_mul_overflow(count, n, &bytes) ? ~std::size_t(0) : bytes);
    return __libc_calloc(count, n);
}

extern "C" void *realloc(void *p, std::size_t n) noexcept
{
    harness::detail::noteAllocation(n);
    return __libc_realloc(p, n);
}

#endif // TARVEX_PROBE_ASAN
#endif // __linux__ && __GLIBC__
