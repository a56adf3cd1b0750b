#include "roi/RoiSource.h"

#include "roi/ImageJZip.h"
#include "roi/RoiSet.h"

#include <QFile>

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
    QByteArray head;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            head = file.read(16);
    }
    source.format = recogniseRoiFormat(head);
    switch (source.format) {
    case RoiSourceFormat::RoiFile: {
        source.file = readRoiFile(path);
        if (source.file.kind == RoiFileKind::Rectangle || source.file.kind == RoiFileKind::Polygon) {
            RoiRecord r;
            r.kind = source.file.kind == RoiFileKind::Rectangle ? RoiRecordKind::Rectangle
                                                                : RoiRecordKind::Polygon;
            r.realCorners = r.kind == RoiRecordKind::Rectangle;
            for (const QPoint &p : source.file.points)
                r.points.append(QPointF(p));
            source.records.append(r);
            source.entries.append(QString());
        }
        break;
    }
    case RoiSourceFormat::RoiSet: {
        const RoiSetContent set = readRoiSet(path);
        if (set.refusal != RoiSetRefusal::None)
            source.problem = roiSetRefusalText(set);
        source.records = set.records;
        for (int k = 0; k < set.records.size(); ++k)
            source.entries.append(QString());
        break;
    }
    case RoiSourceFormat::ImageJRoi: {
        const ImageJRoi roi = readImageJRoi(path);
        if (roi.refusal != ImageJRefusal::None)
            source.problem = QLatin1String(imageJRefusalText(roi.refusal));
        else
            take(source, roi, QString());
        break;
    }
    case RoiSourceFormat::ImageJZip: {
        const ImageJZipContent zip = readImageJZip(path);
        if (zip.refusal != ImageJZipRefusal::None)
            source.problem = imageJZipRefusalText(zip);
        for (const ImageJZipEntry &e : zip.entries)
            take(source, e.roi, e.name);
        break;
    }
    }
    return source;
}

} // namespace core
