/*
 * Reads a regular file into memory under a byte limit and reports failures as a status plus errno.
 * readBounded opens the file through RegularFile, compares the reported size with the limit, then
 * collects pieces until a short read marks the end. The status starts as Unreadable and turns Ok
 * only on success, so error paths need to set just the errno.
 */
#include "base/BoundedRead.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

RegularFile::RegularFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(name.constData(), &st) != 0) {
        m_error = errno;
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        m_status = BoundedReadStatus::NotRegularFile;
        return;
    }
    m_fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // If fstat fails the descriptor is already open; the destructor closes it, as it looks at m_fd
    // and not at the status.
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        m_error = errno;
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        m_status = BoundedReadStatus::NotRegularFile;
        return;
    }
    m_status = BoundedReadStatus::Ok;
    m_size = st.st_size;
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

qint64 RegularFile::read(char *to, qint64 count)
{
    if (m_status != BoundedReadStatus::Ok)
        return -1;
    qint64 done = 0;
    // One system call may deliver less than asked, so only a result of 0 counts as the end of the
    // file. An error after some bytes still gives -1.
    while (done < count) {
        const ssize_t got = ::read(m_fd, to + done, static_cast<std::size_t>(count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            m_error = errno;
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

BoundedRead readBounded(const QString &path, qint64 maxBytes)
{
    BoundedRead out;
    RegularFile file(path);
    if (file.status() != BoundedReadStatus::Ok) {
        out.status = file.status();
        out.systemError = file.systemError();
        out.openFailed = true;
        return out;
    }
    if (file.size() > maxBytes) {
        out.status = BoundedReadStatus::TooLarge;
        return out;
    }
    constexpr qint64 piece = 1024 * 1024;
    QByteArray bytes;
    for (;;) {
        const qint64 start = bytes.size();
        // The extra byte tells a full file from one too large: with maxBytes 10, want is 11, so 10
        // bytes end the loop and 11 are refused. As larger sizes have returned already, want is at
        // least 1.
        const qint64 want = std::min(piece, maxBytes + 1 - start);
        bytes.resize(static_cast<int>(start + want));
        const qint64 got = file.read(bytes.data() + start, want);
        if (got < 0) {
            out.systemError = file.systemError();
            return out;
        }
        bytes.resize(static_cast<int>(start + got));
        if (bytes.size() > maxBytes) {
            out.status = BoundedReadStatus::TooLarge;
            return out;
        }
        if (got < want)
            break;
    }
    out.status = BoundedReadStatus::Ok;
    out.bytes = std::move(bytes);
    return out;
}

} // namespace core
