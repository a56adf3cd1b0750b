#pragma once

// Reading a whole file that may be no larger than a limit, without trusting the size the system reports:
// a special file or one that grows is read in pieces and given up one byte beyond the limit.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace core {

/// @brief Outcome of readBounded.
enum class BoundedReadStatus {
    Ok,
    Unreadable, ///< the file could not be opened or read
    TooLarge,   ///< more than the limit: refused from its size, or reading stopped one byte beyond it
};

/// @brief The bytes of a file read whole, or why not.
struct BoundedRead {
    BoundedReadStatus status = BoundedReadStatus::Unreadable;
    QByteArray bytes; ///< empty unless status is Ok
};

/// @brief Reads the file at `path` if it holds at most `maxBytes` bytes (below 2 GB).
BoundedRead readBounded(const QString &path, qint64 maxBytes);

/// @brief parse(bytes) of the file at `path` read by readBounded, or refuse(status) when it was not read.
template <typename Parse, typename Refuse>
auto parseBounded(const QString &path, qint64 maxBytes, Parse &&parse, Refuse &&refuse)
{
    const BoundedRead read = readBounded(path, maxBytes);
    return read.status == BoundedReadStatus::Ok ? parse(read.bytes) : refuse(read.status);
}

} // namespace core
