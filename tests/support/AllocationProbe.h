#pragma once
// The largest single block of memory asked for while an AllocationProbe lives: shows that a reader refuses
// a header promising a huge image before it allocates anything of that size. Watched are malloc and its
// relatives (operator new and libtiff allocate through them) and anonymous mappings (the large blocks of
// HugePages are mapped straight from the system). Under AddressSanitizer, which owns malloc, its
// allocation hook replaces the first.
//
// An AllocationLimit makes every single block larger than its limit fail while it lives, as when memory
// runs out: malloc and its relatives answer null (operator new then throws std::bad_alloc), and so do the
// aligned allocations OpenCV makes. It needs glibc's own allocator; under AddressSanitizer it is not
// available.
//
// Include this header in exactly one source file of a test program: it replaces allocation functions of
// the whole program. Linux with glibc only; elsewhere the probe reports 0.

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TARVEX_PROBE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVEX_PROBE_ASAN 1
#endif
#endif

namespace harness {
namespace detail {

inline std::atomic<bool> trackAllocations{false};
inline std::atomic<std::size_t> largestAllocation{0};
/// Blocks larger than this fail; 0 lets every block through.
inline std::atomic<std::size_t> allocationLimit{0};
/// Whether the limit holds for operator new only, not for malloc and its relatives.
inline std::atomic<bool> limitNewOnly{false};

/// Above 0 while the limit is paused on this thread.
inline thread_local int limitPaused = 0;

inline bool refusedByNew(std::size_t n) noexcept
{
    if (limitPaused > 0)
        return false;
    const std::size_t limit = allocationLimit.load(std::memory_order_relaxed);
    return limit != 0 && n > limit;
}

inline bool refused(std::size_t n) noexcept
{
    return !limitNewOnly.load(std::memory_order_relaxed) && refusedByNew(n);
}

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

/// @brief While alive, every single allocation larger than `bytes` fails.
struct AllocationLimit {
    /// Which allocations fail.
    enum class Scope {
        Everything, ///< malloc and its relatives, operator new and anonymous mappings
        NewOnly,    ///< operator new only: the C++ containers and objects, not Qt's own arrays and pictures
    };
    explicit AllocationLimit(std::size_t bytes, Scope scope = Scope::Everything)
    {
        detail::limitNewOnly = scope == Scope::NewOnly;
        detail::allocationLimit = bytes;
    }
    ~AllocationLimit()
    {
        detail::allocationLimit = 0;
        detail::limitNewOnly = false;
    }
    AllocationLimit(const AllocationLimit &) = delete;
    AllocationLimit &operator=(const AllocationLimit &) = delete;

    /// @brief While alive, the limit does not hold on this thread: for work that is not the command's own,
    /// such as the delivery of events while a command waits for a dialog.
    struct Pause {
        Pause() { ++detail::limitPaused; }
        ~Pause() { --detail::limitPaused; }
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;
    };

    /// Whether the limit takes effect in this build.
    static constexpr bool enforced()
    {
#if defined(__linux__) && defined(__GLIBC__) && !defined(TARVEX_PROBE_ASAN)
        return true;
#else
        return false;
#endif
    }
};

} // namespace harness

#if defined(__linux__) && defined(__GLIBC__)

#include <cerrno>
#include <new>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" void *mmap(void *addr, std::size_t length, int prot, int flags, int fd, off_t offset) noexcept
{
    if ((flags & MAP_ANONYMOUS) != 0) {
        harness::detail::noteAllocation(length);
        if (harness::detail::refused(length)) {
            errno = ENOMEM;
            return MAP_FAILED;
        }
    }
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

extern "C" void *__libc_memalign(std::size_t alignment, std::size_t n);

namespace harness::detail {
inline void *refuse() noexcept
{
    errno = ENOMEM;
    return nullptr;
}
} // namespace harness::detail

extern "C" void *malloc(std::size_t n) noexcept
{
    harness::detail::noteAllocation(n);
    return harness::detail::refused(n) ? harness::detail::refuse() : __libc_malloc(n);
}

extern "C" void *calloc(std::size_t count, std::size_t n) noexcept
{
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, n, &bytes))
        bytes = ~std::size_t(0);
    harness::detail::noteAllocation(bytes);
    return harness::detail::refused(bytes) ? harness::detail::refuse() : __libc_calloc(count, n);
}

extern "C" void *realloc(void *p, std::size_t n) noexcept
{
    harness::detail::noteAllocation(n);
    return harness::detail::refused(n) ? harness::detail::refuse() : __libc_realloc(p, n);
}

// operator new asks glibc itself, so that a limit on operator new alone leaves malloc alone; operator
// delete stays the library's, which frees through the same allocator.
void *operator new(std::size_t n)
{
    harness::detail::noteAllocation(n);
    void *p = harness::detail::refusedByNew(n) ? nullptr : __libc_malloc(n == 0 ? 1 : n);
    if (!p)
        throw std::bad_alloc();
    return p;
}

// The aligned allocations are only limited, not noted: the probe's figures stay what they were.
extern "C" int posix_memalign(void **out, std::size_t alignment, std::size_t n) noexcept
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment % sizeof(void *) != 0)
        return EINVAL;
    if (harness::detail::refused(n))
        return ENOMEM;
    void *p = __libc_memalign(alignment, n);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

extern "C" void *aligned_alloc(std::size_t alignment, std::size_t n) noexcept
{
    return harness::detail::refused(n) ? harness::detail::refuse() : __libc_memalign(alignment, n);
}

extern "C" void *memalign(std::size_t alignment, std::size_t n) noexcept
{
    return harness::detail::refused(n) ? harness::detail::refuse() : __libc_memalign(alignment, n);
}

#endif // TARVEX_PROBE_ASAN
#endif // __linux__ && __GLIBC__
