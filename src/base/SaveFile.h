#pragma once

// Replacing a file's content as a whole: the new content goes to a temporary file beside the target, which
// takes the target's place only once every byte has been written. A write that fails, for whatever reason,
// leaves the target as it was.
//
// A folder may refuse new files while the chosen file in it may still be written (a shared folder, a
// folder of another user). Then the content is written into the file itself; a write that fails part-way
// there can leave the file incomplete, which cannot be helped without a second file.

#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

namespace core {

/// @brief Outcome of saveFile.
enum class SaveStatus {
    Ok,
    OpenFailed,  ///< neither a temporary file nor the file itself could be opened (nothing changed)
    WriteFailed, ///< the content could not be written completely (nothing changed, except where the folder
                 ///< refused the temporary file and the file was being written in place)
};

/// @brief Writes the content to the device it is given; false when a write failed.
using WriteContent = std::function<bool(QIODevice &)>;

/// @brief Puts a device between the content and the file (tests use it to fail part-way through a write).
using DeviceWrapper = std::function<std::unique_ptr<QIODevice>(QIODevice &file)>;

/// @brief Replaces the content of the file at `path` with what `write` produces, atomically (QSaveFile).
/// Where the folder takes no new files, the file is written in place if it may be written. `mode` adds
/// open flags to QIODevice::WriteOnly (QIODevice::Text for platform line ends).
SaveStatus saveFile(const QString &path, const WriteContent &write, const DeviceWrapper &wrap = {},
                    QIODevice::OpenMode mode = QIODevice::NotOpen);

/// @brief saveFile with `bytes` as the content.
SaveStatus saveBytes(const QString &path, const QByteArray &bytes, const DeviceWrapper &wrap = {});

} // namespace core
