#include "model/MeasureOutput.h"

#include "base/FileNames.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;

// What a signal handler needs, set up before any signal can arrive: the name of a temporary file to remove,
// and the lines to write. While a file is being put in place the signals wait (`held`), so that the file is
// either the old one or the new one whole.
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads these");
char g_tempPath[PATH_MAX + 32];
std::atomic<int> g_tempNamed{0};
std::atomic<int> g_held{0};
std::atomic<int> g_pending{0};
std::atomic<int> g_committed{0};

struct SignalText {
    int signal;
    const char *name;
    char stopped[PATH_MAX * 4 + 128]; ///< the line while the old file stays
    char after[96];                   ///< the line once the new file is in place
};
SignalText g_signals[] = {{SIGINT, "SIGINT", {}, {}},
                          {SIGTERM, "SIGTERM", {}, {}},
                          {SIGHUP, "SIGHUP", {}, {}},
                          {SIGPIPE, "SIGPIPE", {}, {}}};

void writeAll(int fd, const char *text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

/// Ends the process by `signal` (the default action) after the cleaning up above; async-signal-safe.
void endBySignal(int signal)
{
    if (g_tempNamed.load())
        ::unlink(g_tempPath);
    for (const SignalText &s : g_signals)
        if (s.signal == signal)
            writeAll(STDERR_FILENO, g_committed.load() ? s.after : s.stopped);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signal, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal); // only if the default action did not end the process
}

extern "C" void onStopSignal(int signal)
{
    const int saved = errno;
    if (g_held.load()) {
        g_pending.store(signal);
        errno = saved;
        return;
    }
    endBySignal(signal);
}

/// Signals wait while the file is being put in place.
void holdSignals()
{
    g_held.store(1);
}

/// Lets the signals through again; one that came meanwhile ends the process now.
void releaseSignals(bool committed)
{
    g_committed.store(committed ? 1 : 0);
    g_held.store(0);
    if (const int signal = g_pending.exchange(0))
        endBySignal(signal);
}

void rememberTemp(const std::string &path)
{
    if (path.size() >= sizeof g_tempPath)
        return;
    std::memcpy(g_tempPath, path.c_str(), path.size() + 1);
    g_tempNamed.store(1);
}

void forgetTemp()
{
    g_tempNamed.store(0);
}

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

/// The file a --out that is a symbolic link stands for: the file it leads to, when there is one, else the
/// name the link holds (one step), so that the link stays and its file is made.
std::string resolvedTarget(const std::string &path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    if (char *real = ::realpath(path.c_str(), nullptr)) {
        std::string out(real);
        std::free(real);
        return out;
    }
    char link[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
    if (n <= 0)
        return path;
    const std::string held(link, static_cast<std::size_t>(n));
    if (held.front() == '/')
        return held;
    return folderOf(path) + '/' + held;
}

std::string randomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::string s;
    for (int i = 0; i < 6; ++i)
        s += letters[device() % (sizeof letters - 1)];
    return s;
}

bool writeFully(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string systemReason(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

MeasureOutput::~MeasureOutput()
{
    discard();
}

void MeasureOutput::openStream(int fd, const std::string &name)
{
    m_mode = Mode::Stream;
    m_fd = fd;
    m_ownsFd = false;
    m_name = name;
    m_buffer.reserve(kBufferBytes);
}

bool MeasureOutput::openFile(const QString &path)
{
    m_name = shownNameText(path);
    m_buffer.reserve(kBufferBytes);
    m_target = resolvedTarget(QFile::encodeName(path).toStdString());
    if (m_target.empty() || m_target.back() == '/')
        return fail(EISDIR);
    struct stat st {};
    const bool exists = ::stat(m_target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return fail(EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        // A pipe or a device: there is nothing to replace.
        m_fd = ::open(m_target.c_str(), O_WRONLY | O_CLOEXEC);
        if (m_fd < 0)
            return fail(errno);
        m_mode = Mode::Direct;
        m_ownsFd = true;
        return true;
    }
    // A file that may not be written is not replaced either (the folder would allow it).
    if (exists && ::access(m_target.c_str(), W_OK) != 0)
        return fail(errno);
    if (exists) {
        m_setMode = true;
        m_fileMode = st.st_mode & 07777;
    }
    const std::string folder = folderOf(m_target);
    int error = 0;
#ifdef O_TMPFILE
    m_fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (m_fd >= 0) {
        m_unnamed = true;
    } else {
        error = errno;
    }
#endif
    if (m_fd < 0 && error != EACCES && error != EPERM && error != ENOENT && error != ENOTDIR &&
        error != EROFS) {
        // No unnamed files here: a named one beside the file.
        std::string name = m_target + ".XXXXXX";
        m_fd = ::mkostemp(&name[0], O_CLOEXEC);
        if (m_fd >= 0) {
            m_temp = name;
            rememberTemp(m_temp);
            if (!m_setMode) {
                const mode_t mask = ::umask(0);
                ::umask(mask);
                m_setMode = true;
                m_fileMode = 0666 & ~mask;
            }
        } else {
            error = errno;
        }
    }
    if (m_fd >= 0) {
        m_mode = Mode::Replace;
        m_ownsFd = true;
        return true;
    }
    if ((error == EACCES || error == EPERM) && exists) {
        // The folder takes no new files, the file may be written: collect the rows aside first.
        std::FILE *spool = std::tmpfile();
        if (spool) {
            m_fd = ::dup(::fileno(spool));
            std::fclose(spool);
        }
        if (m_fd >= 0) {
            m_mode = Mode::Spool;
            m_ownsFd = true;
            return true;
        }
    }
    return fail(error);
}

bool MeasureOutput::fail(int error, const char *addition)
{
    if (m_problem.empty()) {
        m_problem = m_name + ": cannot be written: " + systemReason(error);
        if (addition)
            m_problem += addition;
    }
    return false;
}

bool MeasureOutput::flushBuffer()
{
    if (failed())
        return false;
    if (m_buffer.empty())
        return true;
    if (!writeFully(m_fd, m_buffer.data(), m_buffer.size()))
        return fail(errno);
    m_buffer.clear();
    return true;
}

bool MeasureOutput::write(std::string_view text)
{
    if (failed() || m_mode == Mode::None)
        return false;
    if (m_buffer.size() + text.size() > kBufferBytes && !flushBuffer())
        return false;
    if (text.size() >= kBufferBytes) {
        if (!writeFully(m_fd, text.data(), text.size()))
            return fail(errno);
        return true;
    }
    m_buffer.append(text);
    return true;
}

bool MeasureOutput::commitReplace()
{
    if (::fdatasync(m_fd) != 0)
        return fail(errno);
    if (m_setMode && ::fchmod(m_fd, static_cast<mode_t>(m_fileMode)) != 0)
        return fail(errno);
    holdSignals();
    bool ok = true;
    int error = 0;
    if (m_unnamed) {
        // Give the file a name beside the target, then put it in the target's place.
        const std::string fdPath = "/proc/self/fd/" + std::to_string(m_fd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = m_target + '.' + randomSuffix();
            rememberTemp(name);
            if (::linkat(AT_FDCWD, fdPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                m_temp = name;
                break;
            }
            error = errno;
            forgetTemp();
            if (error != EEXIST)
                break;
        }
        ok = !m_temp.empty();
    }
    if (ok && !m_unnamed && ::close(m_fd) != 0) {
        error = errno;
        ok = false;
    }
    if (!m_unnamed)
        m_fd = -1;
    if (ok && ::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (ok) {
        forgetTemp();
        m_temp.clear();
    }
    releaseSignals(ok);
    return ok ? true : fail(error);
}

bool MeasureOutput::copySpool()
{
    const off_t size = ::lseek(m_fd, 0, SEEK_CUR);
    if (size < 0)
        return fail(errno);
    const char *incomplete = "; the folder takes no new files, so the file was written in place and may be "
                             "incomplete";
    holdSignals();
    const int target = ::open(m_target.c_str(), O_WRONLY | O_CLOEXEC);
    if (target < 0) {
        const int error = errno;
        releaseSignals(false);
        return fail(error);
    }
#ifdef FALLOC_FL_KEEP_SIZE
    // Room for the whole content first, where the file system can say so, while the old one is whole.
    if (::fallocate(target, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno == ENOSPC) {
        ::close(target);
        releaseSignals(false);
        return fail(ENOSPC);
    }
#endif
    bool ok = true;
    int error = 0;
    auto check = [&](bool done) {
        if (ok && !done) {
            error = errno;
            ok = false;
        }
    };
    check(::lseek(m_fd, 0, SEEK_SET) == 0);
    std::string block(kBufferBytes, '\0');
    while (ok) {
        const ssize_t n = ::read(m_fd, &block[0], block.size());
        if (n < 0 && errno == EINTR)
            continue;
        check(n >= 0);
        if (n <= 0)
            break;
        check(writeFully(target, block.data(), static_cast<std::size_t>(n)));
    }
    if (ok)
        check(::ftruncate(target, size) == 0);
    if (ok)
        check(::fdatasync(target) == 0);
    check(::close(target) == 0);
    releaseSignals(ok);
    return ok ? true : fail(error, incomplete);
}

bool MeasureOutput::finish()
{
    if (!flushBuffer()) {
        discard();
        return false;
    }
    bool ok = true;
    switch (m_mode) {
    case Mode::None:
        return false;
    case Mode::Stream:
        return true;
    case Mode::Direct:
        ok = ::close(m_fd) == 0 || fail(errno);
        m_fd = -1;
        break;
    case Mode::Replace:
        ok = commitReplace();
        break;
    case Mode::Spool:
        ok = copySpool();
        break;
    }
    discard();
    return ok;
}

void MeasureOutput::closeOwned()
{
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void MeasureOutput::discard()
{
    closeOwned();
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        forgetTemp();
        m_temp.clear();
    }
    m_buffer.clear();
    m_mode = Mode::None;
}

void stopOnSignals(const QString &out)
{
    const std::string name = shownNameText(out);
    for (SignalText &s : g_signals) {
        if (s.signal == SIGPIPE) {
            std::snprintf(s.stopped, sizeof s.stopped,
                          "tarvex measure: stopped by SIGPIPE: the output pipe was closed.\n");
        } else if (out.isEmpty()) {
            std::snprintf(s.stopped, sizeof s.stopped, "tarvex measure: stopped by %s.\n", s.name);
        } else {
            std::snprintf(s.stopped, sizeof s.stopped,
                          "tarvex measure: stopped by %s; %s is left as it was.\n", s.name, name.c_str());
        }
        std::snprintf(s.after, sizeof s.after, "tarvex measure: stopped by %s.\n", s.name);
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (const SignalText &s : g_signals) {
        struct sigaction old {};
        ::sigaction(s.signal, nullptr, &old);
        // A signal the caller ignores stays ignored: then a closed pipe is a failed write.
        if (old.sa_handler == SIG_IGN)
            continue;
        ::sigaction(s.signal, &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

} // namespace core
