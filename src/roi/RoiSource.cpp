/*
 * Loads ROIs from a file of any of four formats into one RoiSource. The first 16 bytes choose the
 * format. A single ROI file then goes to readRoiFile, which takes the path afresh, while the other
 * three are read into memory up to a limit of their own and handed to their parser. Refusals come
 * back as data, in `file` for a single ROI file and in `problem` otherwise. `records` and
 * `entries` grow together, so index k means the same shape in both.
 */
#include "roi/RoiSource.h"

#include "base/BoundedRead.h"
#include "roi/ImageJZip.h"
#include "roi/RoiSet.h"

#include <algorithm>

namespace core {

namespace {

/// Takes an ImageJ ROI into the source: its record, or its shape among the skipped ones.
void take(RoiSource &source, const ImageJRoi &roi, const QString &entry)
{
    if (roi.record) {
        source.records.append(*roi.record);
        source.entries.append(entry);
    } else {
        source.skipped.append({entry, roi.shape, roi.name});
    }
}

} // namespace

bool RoiSource::fits(int k, int columns, int rows) const
{
    // k plays no part here: such a source has at most one record, and the file content itself is
    // tested.
    if (format == RoiSourceFormat::RoiFile)
        return fitsLayer(file, columns, rows);
    return fitsLayer(records.at(k), columns, rows);
}

RoiSourceFormat recogniseRoiFormat(const QByteArray &head)
{
    if (looksLikeImageJRoi(head))
        return RoiSourceFormat::ImageJRoi;
    if (looksLikeZip(head))
        return RoiSourceFormat::ImageJZip;
    if (looksLikeRoiSet(head))
        return RoiSourceFormat::RoiSet;
    return RoiSourceFormat::RoiFile;
}

RoiSource readRoiSource(const QString &path)
{
    RoiSource source;
    // Nothing but a regular file is opened for reading. Anything else shows no format, and readRoiFile
    // refuses it with its reason.
    QByteArray head(16, '\0');
    {
        RegularFile file(path);
        // A negative read result becomes 0, and a 5-byte file leaves 5 bytes, so the zero padding
        // never reaches the format tests.
        head.resize(static_cast<int>(std::max<qint64>(file.read(head.data(), head.size()), 0)));
    }
    source.format = recogniseRoiFormat(head);
    if (source.format == RoiSourceFormat::RoiFile) {
        source.file = readRoiFile(path);
        if (source.file.kind == RoiFileKind::Rectangle || source.file.kind == RoiFileKind::Polygon) {
            RoiRecord r;
            r.kind = source.file.kind == RoiFileKind::Rectangle ? RoiRecordKind::Rectangle
                                                                : RoiRecordKind::Polygon;
            // The points are whole numbers here, yet the flag keeps the rectangle's kind: a set
            // file writes its corner 3 as 3.0.
            r.realCorners = r.kind == RoiRecordKind::Rectangle;
            for (const QPoint &p : source.file.points)
                r.points.append(QPointF(p));
            source.records.append(r);
            source.entries.append(QString());
        }
        return source;
    }

    const qint64 limit = source.format == RoiSourceFormat::RoiSet      ? kRoiSetMaxBytes
                         : source.format == RoiSourceFormat::ImageJRoi ? kImageJRoiMaxBytes
                                                                       : kImageJZipMaxBytes;
    const BoundedRead read = readBounded(path, limit);
    if (read.status == BoundedReadStatus::NotRegularFile || read.status == BoundedReadStatus::Unreadable) {
        // The name stood for a regular file a moment ago.
        source.problem = read.status == BoundedReadStatus::NotRegularFile
                             ? QStringLiteral("is not a regular file")
                         : read.openFailed ? QStringLiteral("cannot be opened")
                                           : QStringLiteral("cannot be read");
        source.systemError = read.systemError;
        return source;
    }
    // Not refused above with the other failures, because each format words this refusal itself.
    const bool tooLarge = read.status == BoundedReadStatus::TooLarge;
    switch (source.format) {
    case RoiSourceFormat::RoiFile:
        break;
    case RoiSourceFormat::RoiSet: {
        RoiSetContent set;
        // Stands only when the file is too large, as parsing replaces the whole object; `line`
        // then stays 0, meaning the whole file.
        set.refusal = RoiSetRefusal::TooLarge;
        if (!tooLarge)
            set = parseRoiSet(read.bytes);
        if (set.refusal != RoiSetRefusal::None)
            source.problem = roiSetRefusalText(set);
        source.records = set.records;
        // Sets have no entry names; empty strings keep `entries` as long as `records`.
        for (int k = 0; k < set.records.size(); ++k)
            source.entries.append(QString());
        break;
    }
    case RoiSourceFormat::ImageJRoi: {
        ImageJRoi roi;
        roi.refusal = ImageJRefusal::TooLarge;
        if (!tooLarge)
            roi = decodeImageJRoi(read.bytes);
        if (roi.refusal != ImageJRefusal::None)
            source.problem = QLatin1String(imageJRefusalText(roi.refusal));
        else
            take(source, roi, QString());
        break;
    }
    case RoiSourceFormat::ImageJZip: {
        ImageJZipContent zip;
        zip.refusal = ImageJZipRefusal::TooLarge;
        if (!tooLarge)
            zip = parseImageJZip(read.bytes);
        if (zip.refusal != ImageJZipRefusal::None)
            source.problem = imageJZipRefusalText(zip);
        // Three importable ROIs and one other shape give three records, three entries and one
        // skipped item.
        for (const ImageJZipEntry &e : zip.entries)
            take(source, e.roi, e.name);
        break;
    }
    }
    return source;
}

} // namespace core
