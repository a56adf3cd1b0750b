#pragma once

#include "image/ImageStack.h"

#include <QString>

namespace core {

/// @brief File-dialog pattern of stack source files.
extern const char *const kStackExtensionPattern;

/// @brief The readers an image file can go to.
enum class ReaderKind { Spe, Stack, Tiff };

/// @brief Chooses the reader by the text after the last dot of the full path: "SPE" or "spe" gives Spe,
/// "py" or "PY" gives Stack, anything else (mixed case, no dot, a dot only in a folder name) gives Tiff.
ReaderKind readerFor(const QString &path);

/// @brief Which frames of an SPE file and which pages of a TIFF file a read takes.
enum class Frames {
    First, ///< the first frame of an SPE file; a TIFF file with several pages is refused
    All,   ///< every frame the SPE header declares, every page of a TIFF file, as the layers of a stack
};

/// @brief Reads @p path with the reader readerFor() chooses: an SPE file gives its first frame (UInt16
/// for 8- and 16-bit unsigned data, Int32 for the other data types), a TIFF file its first image (Int32),
/// a stack source file its layers (Int64). All layers have one size. Throws core::ReadError on any
/// failure, and nothing else. With Frames::All an SPE file gives every frame and a TIFF file every page
/// (pages of one size and sample type) as its layers; stack source files read the same either way.
ImageStack readImageFile(const QString &path, Frames frames = Frames::First);

} // namespace core
