#include "model/MeasureJobs.h"

#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <utility>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace core {

namespace {

/// The stack of a worker thread (see WorkerThreads).
constexpr std::size_t kWorkerStack = std::size_t(1) << 20;
/// The memory a job is given at least under a limit of the address space or the data (ulimit -v, -d),
/// besides its stack: a file of a few million pixels with its ROIs' values. A file that needs more is
/// measured alone when it runs short.
constexpr std::uint64_t kJobMemory = std::uint64_t(64) << 20;
/// What the rest of the process may still need under such a limit: the writer, the worker pool of the
/// sampling, the library code.
constexpr std::uint64_t kProcessReserve = std::uint64_t(256) << 20;

} // namespace

int allowedProcessors()
{
#ifdef __linux__
    for (int cpus = 1024; cpus <= 1 << 20; cpus *= 4) {
        cpu_set_t *set = CPU_ALLOC(cpus);
        if (!set)
            break;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const int got = ::sched_getaffinity(0, size, set);
        const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        const int error = errno;
        CPU_FREE(set);
        if (got == 0)
            return std::max(1, count);
        if (error != EINVAL)
            break;
    }
#endif
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::size_t jobsWithinMemoryLimit(std::size_t wanted)
{
    // Sizes now, from /proc/self/statm: the whole mapped size and the data (and stack) part.
    std::uint64_t mapped = 0, data = 0;
    if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
        unsigned long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, dataPages = 0;
        if (std::fscanf(f, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text, &lib,
                        &dataPages) == 6) {
            const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
            mapped = size * page;
            data = dataPages * page;
        }
        std::fclose(f);
    }
    std::size_t jobs = wanted;
    const std::pair<int, std::uint64_t> limits[] = {{RLIMIT_AS, mapped}, {RLIMIT_DATA, data}};
    for (const auto &[resource, used] : limits) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            continue;
        const std::uint64_t pool =
            std::uint64_t(std::max(1, QThread::idealThreadCount())) * (std::uint64_t(8) << 20);
        const std::uint64_t taken = used + kProcessReserve + pool;
        const std::uint64_t left = limit.rlim_cur > taken ? limit.rlim_cur - taken : 0;
        jobs = std::min<std::size_t>(jobs, static_cast<std::size_t>(left / (kWorkerStack + kJobMemory)));
    }
    return std::max<std::size_t>(jobs, 1);
}

WorkerThreads::WorkerThreads(std::function<void()> work, std::size_t most) : m_work(std::move(work))
{
    m_threads.reserve(most);
}

WorkerThreads::~WorkerThreads()
{
    join();
}

bool WorkerThreads::start()
{
    if (m_threads.size() == m_threads.capacity())
        return false;
    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0)
        return false;
    ::pthread_attr_setstacksize(&attr, kWorkerStack);
    pthread_t thread{};
    const bool started = ::pthread_create(&thread, &attr, &WorkerThreads::run, this) == 0;
    ::pthread_attr_destroy(&attr);
    if (started)
        m_threads.push_back(thread);
    return started;
}

void WorkerThreads::join()
{
    for (pthread_t thread : m_threads)
        ::pthread_join(thread, nullptr);
    m_threads.clear();
}

void *WorkerThreads::run(void *self)
{
    static_cast<WorkerThreads *>(self)->m_work();
    return nullptr;
}

} // namespace core
