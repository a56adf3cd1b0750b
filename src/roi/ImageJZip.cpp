/*
 * Reads sets of ImageJ ROIs from zip archives with libzip and writes records into such an archive
 * in memory. Reading walks the entries in archive order, unpacks the .roi ones under a size limit
 * and passes their bytes to decodeImageJRoi; the first failure drops what was collected. Writing
 * encodes the records, gives them unique entry names, lets libzip assemble the archive in a memory
 * source and copies the bytes out after closing. Ownership of a libzip source passes on when a
 * call succeeds and stays here when it fails, which fixes the order of the clean-up calls.
 */
#include "roi/ImageJZip.h"

#include "base/BoundedRead.h"

#include <QSet>

#include <zip.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace core {

namespace {

// An empty `entry` means that no single entry is to blame; imageJZipRefusalText words Damaged
// accordingly.
ImageJZipContent refused(ImageJZipRefusal why, const QString &entry = QString(),
                         ImageJRefusal entryWhy = ImageJRefusal::None)
{
    ImageJZipContent c;
    c.refusal = why;
    c.entry = entry;
    c.entryRefusal = entryWhy;
    return c;
}

// zip_discard closes without writing and also releases the source the archive took over.
struct ArchiveCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct FileCloser {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

/// Reads an entry whole, at most `limit` bytes; false when it cannot be read (a wrong checksum, damaged
/// data) or holds more.
enum class EntryRead { Ok, Damaged, TooLarge };

// Unpacks piece by piece until libzip reports the end. `out` is cleared first, so one buffer can
// serve several entries; it holds a whole entry only after Ok.
EntryRead readEntry(zip_t *archive, zip_uint64_t index, qint64 limit, QByteArray &out)
{
    const std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file)
        return EntryRead::Damaged;
    constexpr qint64 piece = 64 * 1024;
    out.clear();
    for (;;) {
        const qint64 start = out.size();
        // Asks for up to one byte beyond the limit, which tells an entry of exactly `limit` bytes
        // from a longer one: with `limit` bytes read, want is 1 and got is 0 or 1. The size is at
        // most `limit` at this point, so want is at least 1 and a got of 0 means the end.
        const qint64 want = std::min(piece, limit + 1 - start);
        out.resize(static_cast<int>(start + want));
        const zip_int64_t got = zip_fread(file.get(), out.data() + start, static_cast<zip_uint64_t>(want));
        if (got < 0)
            return EntryRead::Damaged;
        out.resize(static_cast<int>(start + got));
        if (out.size() > limit)
            return EntryRead::TooLarge;
        if (got == 0)
            return EntryRead::Ok;
    }
}

// Folders and upper case are accepted: "set/A.ROI" passes.
bool isRoiEntry(const QString &name)
{
    return !name.endsWith(QLatin1Char('/')) && name.endsWith(QLatin1String(".roi"), Qt::CaseInsensitive);
}

/// A record's name as the stem of an entry name: characters that a file name cannot hold replaced.
QString entryStem(const QString &name)
{
    constexpr int kLongest = 100;
    QString stem = name.left(kLongest);
    // A slash would otherwise put the entry in a folder: "a/b" becomes "a_b".
    for (QChar &c : stem)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    return stem;
}

} // namespace

// The second signature is that of the end record, with which an archive without entries begins.
bool looksLikeZip(const QByteArray &head)
{
    return head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06");
}

// One bad .roi entry refuses the whole archive, while entries with other names are passed over. A
// shape that is not imported is no failure: its entry is kept, without a record.
ImageJZipContent parseImageJZip(const QByteArray &bytes)
{
    if (bytes.size() > kImageJZipMaxBytes)
        return refused(ImageJZipRefusal::TooLarge);
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the data. The source refers to `bytes`, which therefore has
    // to outlive the archive.
    zip_source_t *source =
        zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return refused(ImageJZipRefusal::Damaged);
    }
    const Archive archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        const int code = zip_error_code_zip(&error);
        // A failed open leaves the source with the caller; after a successful one the archive owns
        // it.
        zip_source_free(source);
        zip_error_fini(&error);
        // Bytes that begin as a zip does but lack its directory are a zip cut short.
        return refused(code == ZIP_ER_NOZIP && !looksLikeZip(bytes) ? ImageJZipRefusal::NotZip
                                                                    : ImageJZipRefusal::Damaged);
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0)
        return refused(ImageJZipRefusal::Damaged);
    // Counts entries of any kind, not just the .roi ones.
    if (count > kImageJZipMaxEntries)
        return refused(ImageJZipRefusal::TooManyEntries);
    ImageJZipContent content;
    qint64 unpacked = 0;
    QByteArray entryBytes;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char *const rawName = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        if (!rawName)
            return refused(ImageJZipRefusal::Damaged);
        const QString name = QString::fromUtf8(rawName);
        if (!isRoiEntry(name))
            continue;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0)
            return refused(ImageJZipRefusal::Damaged, name);
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            return refused(ImageJZipRefusal::Encrypted, name);
        // Spares the unpacking when the stated size is already too large.
        if ((stat.valid & ZIP_STAT_SIZE) && stat.size > static_cast<zip_uint64_t>(kImageJRoiMaxBytes))
            return refused(ImageJZipRefusal::EntryTooLarge, name);
        // The sizes in the archive are not trusted: each entry is read up to its limit at most.
        switch (readEntry(archive.get(), index, kImageJRoiMaxBytes, entryBytes)) {
        case EntryRead::Ok:
            break;
        case EntryRead::Damaged:
            return refused(ImageJZipRefusal::Damaged, name);
        case EntryRead::TooLarge:
            return refused(ImageJZipRefusal::EntryTooLarge, name);
        }
        // Adds up the sizes actually unpacked. The test follows the unpacking, so at most one
        // entry goes beyond the total before the refusal.
        unpacked += entryBytes.size();
        if (unpacked > kImageJZipMaxUnpacked)
            return refused(ImageJZipRefusal::UnpackedTooLarge, name);
        ImageJZipEntry entry{name, decodeImageJRoi(entryBytes)};
        if (entry.roi.refusal != ImageJRefusal::None)
            return refused(ImageJZipRefusal::EntryRefused, name, entry.roi.refusal);
        content.entries.append(std::move(entry));
    }
    if (content.entries.isEmpty())
        return refused(ImageJZipRefusal::NoRois);
    return content;
}

ImageJZipContent readImageJZip(const QString &path)
{
    return parseBounded(path, kImageJZipMaxBytes, parseImageJZip, [](BoundedReadStatus why) {
        return refused(why == BoundedReadStatus::TooLarge ? ImageJZipRefusal::TooLarge
                                                          : ImageJZipRefusal::Unreadable);
    });
}

QString imageJZipRefusalText(const ImageJZipContent &content)
{
    const QString entry = QStringLiteral("the entry \"%1\"").arg(content.entry);
    switch (content.refusal) {
    case ImageJZipRefusal::None:
        break;
    case ImageJZipRefusal::Unreadable:
        return QStringLiteral("cannot be read");
    case ImageJZipRefusal::TooLarge:
        return QStringLiteral("is larger than an ROI zip may be (256 MB)");
    case ImageJZipRefusal::NotZip:
        return QStringLiteral("is not a zip archive");
    case ImageJZipRefusal::Damaged:
        return content.entry.isEmpty() ? QStringLiteral("is a damaged zip archive")
                                       : QStringLiteral("is a damaged zip archive at %1").arg(entry);
    case ImageJZipRefusal::TooManyEntries:
        return QStringLiteral("has more than %1 entries").arg(kImageJZipMaxEntries);
    case ImageJZipRefusal::Encrypted:
        return QStringLiteral("has an encrypted entry, %1").arg(entry);
    case ImageJZipRefusal::EntryTooLarge:
        return QStringLiteral("has an entry larger than an ImageJ ROI may be (16 MB), %1").arg(entry);
    case ImageJZipRefusal::UnpackedTooLarge:
        return QStringLiteral("unpacks to more than 256 MB of ROIs");
    case ImageJZipRefusal::EntryRefused:
        // Both arguments go into one arg() call, so a "%2" in an entry's name is not taken for a
        // placeholder.
        return QStringLiteral("has %1, which %2")
            .arg(entry, QLatin1String(imageJRefusalText(content.entryRefusal)));
    case ImageJZipRefusal::NoRois:
        return QStringLiteral("holds no .roi entry");
    }
    return QStringLiteral("is a zip of ImageJ ROIs");
}

// Returns one name for each record in the same order, so imageJZipBytes can pair them by index.
QStringList imageJEntryNames(const QVector<RoiRecord> &records)
{
    QStringList names;
    names.reserve(records.size());
    QSet<QString> taken; // in lower case
    int rois = 0;
    int lines = 0;
    for (const RoiRecord &r : records) {
        const bool line = r.kind == RoiRecordKind::Line;
        // Named records advance the counters too: an unnamed polygon, a polygon "A", an unnamed
        // line and an unnamed rectangle become roi-0, A, line-0 and roi-2.
        const int id = line ? lines++ : rois++;
        const QString stem =
            r.name.isEmpty() ? QStringLiteral("%1-%2").arg(line ? "line" : "roi").arg(id) : entryStem(r.name);
        QString name = stem + QLatin1String(".roi");
        // Lower case keeps names apart on file systems that ignore case: "Cell" and "cell" give
        // Cell.roi and cell-2.roi. After "a-2" and "a", a second "a" moves on to a-3.roi.
        for (int k = 2; taken.contains(name.toLower()); ++k)
            name = QStringLiteral("%1-%2.roi").arg(stem).arg(k);
        taken.insert(name.toLower());
        names << name;
    }
    return names;
}

ImageJZipBytes imageJZipBytes(const QVector<RoiRecord> &records)
{
    ImageJZipBytes out;
    if (records.isEmpty()) {
        out.zipFailed = true;
        return out;
    }
    std::vector<QByteArray> encoded;
    encoded.reserve(static_cast<std::size_t>(records.size()));
    for (int k = 0; k < records.size(); ++k) {
        // Encoding comes before any libzip call, so a refused record is reported by its index with
        // nothing to clean up.
        ImageJEncoded e = encodeImageJRoi(records[k]);
        if (e.refusal != ImageJExportRefusal::None) {
            out.record = k;
            out.refusal = e.refusal;
            return out;
        }
        encoded.push_back(std::move(e.bytes));
    }
    const QStringList names = imageJEntryNames(records);

    // Stays true until the bytes are read back in full, so the early returns below report the
    // failure.
    out.zipFailed = true;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *const target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!target)
        return out;
    zip_error_init(&error);
    zip_t *const archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(target);
        return out;
    }
    // The archive writes into `target` when it is closed; the source is kept to read the bytes then.
    zip_source_keep(target);
    bool added = true;
    for (std::size_t k = 0; k < encoded.size() && added; ++k) {
        // The source only points to the data, which is read in zip_close, so `encoded` has to live
        // until then.
        zip_source_t *const entry = zip_source_buffer(archive, encoded[k].constData(),
                                                      static_cast<zip_uint64_t>(encoded[k].size()), 0);
        // On success the archive takes over the entry source; otherwise it is freed below. A name
        // already in the archive is an error, hence the unique names.
        added = entry && zip_file_add(archive, names[static_cast<int>(k)].toUtf8().constData(), entry,
                                      ZIP_FL_ENC_UTF_8) >= 0;
        if (entry && !added)
            zip_source_free(entry);
    }
    // A successful zip_close frees the archive. After a failed add or close it is still open and
    // has to be discarded, and the free then gives up the reference kept above.
    if (!added || zip_close(archive) != 0) {
        zip_discard(archive);
        zip_source_free(target);
        return out;
    }

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_open(target) == 0) {
        // The limit is the one parseImageJZip sets for its input, and it is tested before the size
        // is cast to int.
        if (zip_source_stat(target, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
            stat.size <= static_cast<zip_uint64_t>(kImageJZipMaxBytes)) {
            out.bytes.resize(static_cast<int>(stat.size));
            out.zipFailed =
                zip_source_read(target, out.bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size);
        }
        zip_source_close(target);
    }
    zip_source_free(target);
    if (out.zipFailed)
        out.bytes.clear();
    return out;
}

// Writes the file only when the zip is complete. Otherwise `status` keeps its initial value, so a
// caller has to look at `zip` first.
ImageJZipSave saveImageJZip(const QString &path, const QVector<RoiRecord> &records, const DeviceWrapper &wrap)
{
    ImageJZipSave out;
    out.zip = imageJZipBytes(records);
    if (out.zip.ok())
        out.status = saveBytes(path, out.zip.bytes, wrap);
    return out;
}

} // namespace core
