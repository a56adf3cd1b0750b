#pragma once

#include <QtConcurrent/QtConcurrentMap>

#include <exception>
#include <mutex>

namespace core {

/// @brief Calls `fn` on every element of `sequence` on the global worker pool and waits for all of them.
/// An exception thrown by a call reaches the caller as itself (the first one, when several calls throw),
/// not as the pool's own exception type, so that an allocation that fails in a worker is reported as one.
template <class Sequence, class Fn> void parallelMap(Sequence &sequence, Fn fn)
{
    std::exception_ptr failure;
    std::mutex lock;
    QtConcurrent::blockingMap(sequence, [&](auto &element) {
        try {
            fn(element);
        } catch (...) {
            const std::lock_guard<std::mutex> hold(lock);
            if (!failure)
                failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace core
