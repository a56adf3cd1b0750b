#pragma once

// The jobs of `tarvex measure`: how many, and their threads.

#include <cstddef>
#include <functional>
#include <vector>

#include <pthread.h>

namespace core {

/// @brief The number of processors this process may run on (its CPU affinity), at least 1.
int allowedProcessors();

/// @brief The number of jobs, at most `wanted`, that leave each job 64 MB and a 1 MB stack under the
/// process's limits of its address space and its data (ulimit -v, -d), besides what the rest of the process
/// may need; `wanted` when there is no limit; at least 1.
std::size_t jobsWithinMemoryLimit(std::size_t wanted);

/// @brief Threads that all run one function, each with a stack of 1 MB: measuring keeps little on it (the
/// layers and values live on the heap), and the system's default (8 MB) would let a thousand jobs fill a
/// limited address space with stacks alone.
class WorkerThreads {
public:
    /// Room for up to `most` threads.
    WorkerThreads(std::function<void()> work, std::size_t most);
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads &) = delete;
    WorkerThreads &operator=(const WorkerThreads &) = delete;

    /// Starts one more; false when the system starts no more threads or `most` run.
    bool start();
    bool empty() const { return m_threads.empty(); }
    /// Waits for every thread to end.
    void join();

private:
    static void *run(void *self);

    std::function<void()> m_work;
    std::vector<pthread_t> m_threads;
};

} // namespace core
