#pragma once

// Reading a whole file that may be no larger than a limit, without trusting the size the system reports:
// a file that grows is read in pieces and given up one byte beyond the limit. Only regular files are read:
// anything else (a folder, a pipe, a device) is refused from its type without being opened for reading, so
// that a pipe without a writer cannot hold the caller.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace core {

/// @brief Outcome of readBounded.
enum class BoundedReadStatus {
    Ok,
    Unreadable,     ///< the file could not be opened or read
    NotRegularFile, ///< a folder, a pipe, a device: refused without being read
    TooLarge,       ///< more than the limit: refused from its size, or reading stopped one byte beyond it
};

/// @brief A file opened for reading if it is a regular file. The name is looked at first, and anything but
/// a regular file is refused unopened; the file is then opened without waiting and looked at again, since
/// the name may stand for a pipe by now. Closed when destroyed.
class RegularFile {
public:
    explicit RegularFile(const QString &path);
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    /// Ok when the file is open; Unreadable (systemError() says why) or NotRegularFile otherwise.
    BoundedReadStatus status() const { return m_status; }
    /// The system's error number (errno) of the last failure: opening, or reading.
    int systemError() const { return m_error; }
    /// The size the system gave when the file was opened.
    qint64 size() const { return m_size; }
    /// Reads up to `count` bytes, fewer only at the end of the file; -1 when reading fails.
    qint64 read(char *to, qint64 count);

private:
    int m_fd = -1;
    BoundedReadStatus m_status = BoundedReadStatus::Unreadable;
    int m_error = 0;
    qint64 m_size = 0;
};

/// @brief The bytes of a file read whole, or why not.
struct BoundedRead {
    BoundedReadStatus status = BoundedReadStatus::Unreadable;
    QByteArray bytes; ///< empty unless status is Ok
    /// Unreadable: the system's error number (errno), and whether opening the file failed (else reading).
    int systemError = 0;
    bool openFailed = false;
};

/// @brief Reads the file at `path` if it is a regular file that holds at most `maxBytes` bytes (below
/// 2 GB).
BoundedRead readBounded(const QString &path, qint64 maxBytes);

/// @brief parse(bytes) of the file at `path` read by readBounded, or refuse(status) when it was not read.
template <typename Parse, typename Refuse>
auto parseBounded(const QString &path, qint64 maxBytes, Parse &&parse, Refuse &&refuse)
{
    const BoundedRead read = readBounded(path, maxBytes);
    return read.status == BoundedReadStatus::Ok ? parse(read.bytes) : refuse(read.status);
}

} // namespace core
