#pragma once

// ImageJ's ROI sets (RoiSet.zip): a zip archive of .roi files, read and written with libzip.
//
// Reading takes the entries whose names end in ".roi" (in any case), in the order of the archive, and
// decodes each (ImageJRoi.h); directories and other files are left out. The archive is refused as a whole
// when it is no zip or is damaged, is larger than its limits, is encrypted, holds a .roi entry that is no
// ImageJ ROI, or holds no .roi entry at all.
//
// Writing gives every record an entry, in order: its name followed by ".roi" (characters that a file name
// cannot hold replaced by "_"), or "roi-K.roi" for an unnamed ROI with the ID K and "line-K.roi" for an
// unnamed line, with "-2", "-3", ... added where a name is taken already (in any case), so that every entry
// name is unique.
//
// parseImageJZip and imageJZipBytes work on bytes in memory: no file access, no global state.

#include "base/SaveFile.h"
#include "roi/ImageJRoi.h"
#include "roi/RoiRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace core {

/// @brief The largest zip file read, in bytes (256 MB).
inline constexpr qint64 kImageJZipMaxBytes = qint64(256) * 1024 * 1024;
/// @brief The most entries a zip file read may have.
inline constexpr qint64 kImageJZipMaxEntries = 100000;
/// @brief The most bytes all .roi entries of a zip may hold together once unpacked (256 MB).
inline constexpr qint64 kImageJZipMaxUnpacked = qint64(256) * 1024 * 1024;

/// @brief Why a zip file was refused.
enum class ImageJZipRefusal {
    None,
    Unreadable,       ///< the file could not be opened or read (readImageJZip only)
    TooLarge,         ///< more than kImageJZipMaxBytes
    NotZip,           ///< no zip archive
    Damaged,          ///< a zip archive that cannot be read: inconsistent, truncated, a wrong checksum
    TooManyEntries,   ///< more than kImageJZipMaxEntries
    Encrypted,        ///< a .roi entry that is encrypted
    EntryTooLarge,    ///< a .roi entry larger than kImageJRoiMaxBytes
    UnpackedTooLarge, ///< .roi entries larger than kImageJZipMaxUnpacked together
    EntryRefused,     ///< a .roi entry that is no ImageJ ROI (`entryRefusal` says why)
    NoRois,           ///< no .roi entry
};

/// @brief One .roi entry of a zip.
struct ImageJZipEntry {
    QString name; ///< the entry's name in the archive
    ImageJRoi roi;
};

/// @brief The outcome of reading a zip of ImageJ ROIs.
struct ImageJZipContent {
    QVector<ImageJZipEntry> entries; ///< the .roi entries in archive order; empty when refused
    ImageJZipRefusal refusal = ImageJZipRefusal::None;
    QString entry;                                    ///< the entry a refusal concerns, if any
    ImageJRefusal entryRefusal = ImageJRefusal::None; ///< why that entry was refused (EntryRefused)
};

/// @brief Whether the bytes begin as a zip archive does ("PK" and a local or an end record).
bool looksLikeZip(const QByteArray &head);

/// @brief Reads a zip of ImageJ ROIs from its bytes.
ImageJZipContent parseImageJZip(const QByteArray &bytes);

/// @brief Reads the zip file at `path`, at most kImageJZipMaxBytes.
ImageJZipContent readImageJZip(const QString &path);

/// @brief The refusal as the end of a sentence that begins with the file's name: "is damaged", ...
QString imageJZipRefusalText(const ImageJZipContent &content);

/// @brief The entry names of `records`, as the writer gives them (above).
QStringList imageJEntryNames(const QVector<RoiRecord> &records);

/// @brief A zip written in memory, or why not.
struct ImageJZipBytes {
    QByteArray bytes;
    /// The first record that cannot be written as an ImageJ ROI (-1: none) and why.
    int record = -1;
    ImageJExportRefusal refusal = ImageJExportRefusal::None;
    bool zipFailed = false; ///< libzip could not write the archive, or there was no record
    bool ok() const { return record < 0 && !zipFailed; }
};

/// @brief The zip of `records`, one .roi entry each (encodeImageJRoi), in this order.
ImageJZipBytes imageJZipBytes(const QVector<RoiRecord> &records);

/// @brief The outcome of saving a zip.
struct ImageJZipSave {
    ImageJZipBytes zip;                 ///< what was to be written
    SaveStatus status = SaveStatus::Ok; ///< meaningful when zip.ok()
};

/// @brief Replaces the content of the file at `path` with imageJZipBytes(records), atomically (saveFile);
/// nothing is written when a record cannot be exported.
ImageJZipSave saveImageJZip(const QString &path, const QVector<RoiRecord> &records,
                            const DeviceWrapper &wrap = {});

} // namespace core
