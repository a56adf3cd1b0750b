#pragma once

// Replacing a file's content as a whole: the new content goes to a temporary file beside the target, which
// takes the target's place only once every byte has been written. A write that fails, for whatever reason,
// leaves the target as it was.

#include <QString>

#include <functional>
#include <memory>

class QIODevice;

namespace core {

/// @brief Outcome of saveFile.
enum class SaveStatus {
    Ok,
    OpenFailed,  ///< the temporary file could not be made (nothing changed)
    WriteFailed, ///< the content could not be written completely (nothing changed)
};

/// @brief Writes the content to the device it is given; false when a write failed.
using WriteContent = std::function<bool(QIODevice &)>;

/// @brief Puts a device between the content and the file (tests use it to fail part-way through a write).
using DeviceWrapper = std::function<std::unique_ptr<QIODevice>(QIODevice &file)>;

/// @brief Replaces the content of the file at `path` with what `write` produces, atomically (QSaveFile).
/// Also where the folder takes no new files, nothing is written in place: the save then fails.
SaveStatus saveFile(const QString &path, const WriteContent &write, const DeviceWrapper &wrap = {});

} // namespace core
