// ImageJ ROI decoder and zip reader. The input is, chosen by its last byte:
//   0: one .roi file, decoded;
//   1: a zip archive, read as a RoiSet.zip;
//   2: the pieces of a zip that libzip writes here (entry names and contents), then read.
// Any bytes give a refusal with its reason, or shapes that are imported as records with the points their
// kind holds, or named and skipped; nothing else. An imported record that the writer can export is
// written and decoded again into the same record; a zip written from the pieces reads back as its .roi
// entries decoded one by one.

#include "FuzzChecks.h"
#include "roi/ImageJRoi.h"
#include "roi/ImageJZip.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <fuzzer/FuzzedDataProvider.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using core::ImageJRefusal;
using core::ImageJRoi;
using core::RoiRecord;
using core::RoiRecordKind;

void checkRoi(const ImageJRoi &roi)
{
    if (roi.refusal != ImageJRefusal::None) {
        fuzzcheck::require(!roi.record, "a refused ROI gives no record");
        return;
    }
    fuzzcheck::require(roi.record.has_value() == core::importsShape(roi.shape),
                       "imported shapes give records");
    if (!roi.record)
        return;
    const RoiRecord &r = *roi.record;
    fuzzcheck::require(r.name == roi.name && !r.realCorners, "a record has the ROI's name and whole points");
    const int n = r.points.size();
    switch (roi.shape) {
    case core::ImageJShape::Rectangle:
        fuzzcheck::require(r.kind == RoiRecordKind::Rectangle && n == 2, "a rectangle has two corners");
        fuzzcheck::require(r.points[0].x() <= r.points[1].x() && r.points[0].y() <= r.points[1].y(),
                           "a rectangle's first corner is its top-left one");
        break;
    case core::ImageJShape::Line:
        fuzzcheck::require(r.kind == RoiRecordKind::Line && n == 2, "a line has two ends");
        break;
    default:
        fuzzcheck::require(r.kind == RoiRecordKind::Polygon && n >= 1 && n <= 65535,
                           "a polygon has its vertices");
        break;
    }
    for (const QPointF &p : r.points)
        fuzzcheck::require(p.x() == static_cast<int>(p.x()) && p.y() == static_cast<int>(p.y()),
                           "points are whole numbers of 32 bits");

    const core::ImageJEncoded encoded = core::encodeImageJRoi(r);
    if (encoded.refusal != core::ImageJExportRefusal::None)
        return;
    const ImageJRoi again = core::decodeImageJRoi(encoded.bytes);
    fuzzcheck::require(again.refusal == ImageJRefusal::None && again.record, "an exported ROI is read");
    const RoiRecord &b = *again.record;
    bool same = b.kind == r.kind && b.name == r.name && b.points.size() == r.points.size();
    for (int i = 0; same && i < n; ++i)
        same = b.points[i].x() == r.points[i].x() && b.points[i].y() == r.points[i].y();
    fuzzcheck::require(same, "an exported ROI reads back as the record");
}

void checkZip(const core::ImageJZipContent &zip)
{
    if (zip.refusal != core::ImageJZipRefusal::None) {
        fuzzcheck::require(zip.entries.isEmpty(), "a refused zip gives no entries");
        fuzzcheck::require(!core::imageJZipRefusalText(zip).isEmpty(), "a refusal has a text");
        return;
    }
    fuzzcheck::require(!zip.entries.isEmpty(), "a zip read has a .roi entry");
    for (const core::ImageJZipEntry &e : zip.entries) {
        fuzzcheck::require(e.name.endsWith(QLatin1String(".roi"), Qt::CaseInsensitive),
                           "entries are .roi files");
        fuzzcheck::require(e.roi.refusal == ImageJRefusal::None, "a zip read has no refused entry");
        checkRoi(e.roi);
    }
}

/// A zip of the pieces, written by libzip; empty when libzip refuses them (a name used twice, say).
QByteArray zipOf(const std::vector<std::pair<std::string, std::string>> &pieces)
{
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, nullptr);
    zip_t *archive = zip_open_from_source(target, ZIP_TRUNCATE, nullptr);
    if (!archive) {
        zip_source_free(target);
        return QByteArray();
    }
    zip_source_keep(target);
    bool ok = true;
    for (const auto &[name, content] : pieces) {
        zip_source_t *s = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (zip_file_add(archive, name.c_str(), s, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(s);
            ok = false;
            break;
        }
    }
    QByteArray out;
    if (ok && zip_close(archive) == 0) {
        zip_stat_t stat;
        if (zip_source_open(target) == 0) {
            if (zip_source_stat(target, &stat) == 0) {
                out.resize(static_cast<int>(stat.size));
                if (zip_source_read(target, out.data(), stat.size) != static_cast<zip_int64_t>(stat.size))
                    out.clear();
            }
            zip_source_close(target);
        }
    } else {
        zip_discard(archive);
    }
    zip_source_free(target);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[size - 1] % 3;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size - 1));
    if (mode == 0) {
        checkRoi(core::decodeImageJRoi(bytes));
        return 0;
    }
    if (mode == 1) {
        checkZip(core::parseImageJZip(bytes));
        return 0;
    }

    FuzzedDataProvider in(data, size - 1);
    std::vector<std::pair<std::string, std::string>> pieces;
    const int count = in.ConsumeIntegralInRange(1, 8);
    for (int k = 0; k < count && in.remaining_bytes() > 0; ++k) {
        std::string name = in.ConsumeRandomLengthString(40);
        if (in.ConsumeBool())
            name += ".roi";
        pieces.emplace_back(std::move(name), in.ConsumeRandomLengthString(2048));
    }
    const QByteArray zip = zipOf(pieces);
    if (zip.isEmpty())
        return 0;
    const core::ImageJZipContent read = core::parseImageJZip(zip);
    checkZip(read);
    // Every .roi piece, decoded alone, is what the zip gave for it; a refused piece refuses the zip.
    std::vector<ImageJRoi> alone;
    for (const auto &[name, content] : pieces) {
        const QString entry = QString::fromUtf8(name.c_str());
        if (entry.endsWith(QLatin1Char('/')) || !entry.endsWith(QLatin1String(".roi"), Qt::CaseInsensitive))
            continue;
        alone.push_back(core::decodeImageJRoi(QByteArray(content.data(), static_cast<int>(content.size()))));
        if (alone.back().refusal != ImageJRefusal::None) {
            fuzzcheck::require(read.refusal == core::ImageJZipRefusal::EntryRefused,
                               "a refused entry refuses the zip");
            return 0;
        }
    }
    fuzzcheck::require(static_cast<int>(alone.size()) == read.entries.size(),
                       "every .roi entry is read once");
    for (std::size_t k = 0; k < alone.size(); ++k) {
        const ImageJRoi &inZip = read.entries[static_cast<int>(k)].roi;
        fuzzcheck::require(inZip.shape == alone[k].shape && inZip.name == alone[k].name &&
                               inZip.record.has_value() == alone[k].record.has_value() &&
                               (!alone[k].record || inZip.record->points == alone[k].record->points),
                           "an entry reads as its bytes alone");
    }
    return 0;
}
