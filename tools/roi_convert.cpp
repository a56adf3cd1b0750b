// roi_convert IN OUT: writes the shapes of IN (a single ROI file, an ROI set, an ImageJ .roi or a zip of
// them, recognised by content) to OUT: as a zip of ImageJ ROIs when OUT ends in ".zip", else as an ROI set.
// The ImageJ fixtures of tests/data/imagej/ are made with it (tools/imagej_fixtures.sh).

#include "roi/ImageJZip.h"
#include "roi/RoiSet.h"
#include "roi/RoiSource.h"

#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: roi_convert IN OUT\n");
        return 2;
    }
    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const core::RoiSource source = core::readRoiSource(in);
    if (!source.problem.isEmpty() ||
        (source.format == core::RoiSourceFormat::RoiFile && source.records.isEmpty())) {
        std::fprintf(stderr, "roi_convert: %s: no shapes read %s\n", argv[1], qPrintable(source.problem));
        return 1;
    }
    for (const core::RoiSourceSkip &s : source.skipped)
        std::fprintf(stderr, "roi_convert: %s: %s %s left out\n", argv[1], qPrintable(s.entry),
                     core::imageJShapeText(s.shape));
    if (out.endsWith(QLatin1String(".zip"))) {
        const core::ImageJZipSave saved = core::saveImageJZip(out, source.records);
        if (!saved.zip.ok() || saved.status != core::SaveStatus::Ok) {
            std::fprintf(stderr, "roi_convert: %s: not written\n", argv[2]);
            return 1;
        }
    } else if (core::saveRoiSet(out, source.records) != core::SaveStatus::Ok) {
        std::fprintf(stderr, "roi_convert: %s: not written\n", argv[2]);
        return 1;
    }
    return 0;
}
