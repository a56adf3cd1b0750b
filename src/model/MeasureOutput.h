#pragma once

// Where `tarvex measure` writes its rows.
//
// A file named with --out is replaced as a whole: the rows go to a temporary file in the same folder, which
// takes the file's place (rename) only when every row is written and on the disk. Until then the old file
// stays as it was, whatever ends the run: a failed write, a full disk, a signal (stopOnSignals), a crash. On
// Linux the temporary file has no name until that moment (O_TMPFILE), so that not even SIGKILL leaves one
// behind; elsewhere it is named "<file>.XXXXXX" beside the file and removed on every way out but SIGKILL.
// The new file gets the old one's permissions, or those of a new file when there was none.
//
// A folder that takes no new files (no write permission) may still hold a file that may be written. Then
// the rows go to an unnamed temporary file in the system's temporary folder, and only at the end are they
// copied into the file itself: the old content stays whole while the files are measured, but a copy that
// fails part-way (a full disk) leaves the file incomplete. The copy is not interrupted by the signals.
//
// A --out that is no regular file (a pipe, a device such as /dev/null) is written as a stream, as is
// standard output.

#include <QString>

#include <string>
#include <string_view>

namespace core {

class MeasureOutput {
public:
    MeasureOutput() = default;
    ~MeasureOutput();
    MeasureOutput(const MeasureOutput &) = delete;
    MeasureOutput &operator=(const MeasureOutput &) = delete;

    /// @brief Writes to the open descriptor `fd` as the rows come; `name` names it in messages.
    void openStream(int fd, const std::string &name);
    /// @brief Prepares the replacement of the file at `path` (see above). False when it cannot be written;
    /// problem() says why.
    bool openFile(const QString &path);

    /// @brief Adds text; false once a write has failed (everything after it is dropped).
    bool write(std::string_view text);
    /// @brief Writes what is left and puts a replaced file in its place. False when that failed; the old
    /// file then stays as it was (except after a copy into the file itself, see above).
    bool finish();
    /// @brief Drops a replacement: the old file stays, the temporary file goes. Streams keep what they got.
    void discard();

    /// @brief Why the output cannot be written: "<name>: cannot be written: <the system's reason>".
    const std::string &problem() const { return m_problem; }
    bool failed() const { return !m_problem.empty(); }

private:
    enum class Mode { None, Stream, Replace, Direct, Spool };
    bool fail(int error, const char *addition = nullptr);
    bool flushBuffer();
    bool commitReplace();
    bool copySpool();
    void closeOwned();

    Mode m_mode = Mode::None;
    int m_fd = -1;           ///< where the rows go
    bool m_ownsFd = false;   ///< whether finish() and discard() close it
    std::string m_name;      ///< the output as messages name it
    std::string m_target;    ///< the file replaced (bytes of its path)
    std::string m_temp;      ///< the named temporary file, when there is one
    bool m_unnamed = false;  ///< the temporary file has no name yet (O_TMPFILE)
    bool m_setMode = false;  ///< give the new file `m_fileMode`
    unsigned m_fileMode = 0; ///< the old file's permissions
    std::string m_buffer;
    std::string m_problem;
};

/// @brief Makes SIGINT, SIGTERM and SIGHUP (and SIGPIPE, unless it is ignored) end `tarvex measure` at once,
/// with one line on standard error: the temporary file of a MeasureOutput goes, the old file stays, and the
/// process ends by the signal (the shell shows 128 + its number, 130 for SIGINT, 143 for SIGTERM). `out`
/// is the --out name (empty: standard output). SIGXFSZ is ignored, so that a file beyond the size limit
/// is a failed write with its reason.
void stopOnSignals(const QString &out);

/// @brief The system's text for an error number (errno), in English.
std::string systemReason(int error);

} // namespace core
