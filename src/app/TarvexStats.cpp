// Sampling of ROIs and the four ROI tables.
#include "app/DataTable.h"
#include "app/TarvexController.h"
#include "app/Texts.h"
#include "roi/Sampling.h"
#include "scene/GraphicsSceneV.h"
#include "stats/Rounding.h"
#include "stats/TableRows.h"
#include "ui_Tarvex.h"

#include <QSignalBlocker>

#include <algorithm>

namespace {

core::NumberPair pairOf(const ROI::Pair &p, bool real)
{
    return core::NumberPair{p[0], p[1], real};
}

core::RoiGeometry geometryOf(const ROI &r)
{
    return core::RoiGeometry{r.getWidth(), r.getHeight(), pairOf(r.getX(), r.hasRealBounds()),
                             pairOf(r.getY(), r.hasRealBounds()), r.getArea()};
}

} // namespace

int Tarvex::selectedIndex(const DataTable *table, int count)
{
    const int row = table->currentRow();
    if (row < 0)
        return -1;
    const auto k = core::parseWholeNumber(table->cell(row, 0).toString().toStdString());
    if (!k || *k < 0 || *k >= count)
        return -1;
    return static_cast<int>(*k);
}

int Tarvex::selectedRoi(const DataTable *table) const
{
    return selectedIndex(table, m_scene->roiCount());
}

int Tarvex::selectedRoiOfShownTab() const
{
    return selectedRoi(ui->twViewStat->currentIndex() == 0 ? ui->tblROI : ui->tblROITabStat);
}

bool Tarvex::roiInside(const ::ROI &r) const
{
    const auto &x = r.getX();
    const auto &y = r.getY();
    return core::inside(std::min(x[0], x[1]), std::max(x[0], x[1]), std::min(y[0], y[1]),
                        std::max(y[0], y[1]), sceneWidth(), sceneHeight());
}

void Tarvex::getRectValues(const QVector<double> &coords1, const QVector<double> &coords2, ::ROI &roi)
{
    const int xa = static_cast<int>(core::roundHalfEven(coords1[0]));
    const int ya = static_cast<int>(core::roundHalfEven(coords1[1]));
    const int xb = static_cast<int>(core::roundHalfEven(coords2[0]));
    const int yb = static_cast<int>(core::roundHalfEven(coords2[1]));
    roi.setPixels(core::sampleRect(*m_data, xa, ya, xb, yb));
    roi.setSampledRect(std::array<int, 4>{xa, ya, xb, yb});
    roi.setupdateNeeded(false);
}

void Tarvex::getPolyValues(::ROI &roi)
{
    roi.setPixels(core::samplePoints(*m_data, static_cast<const PolyROI &>(roi).getPixelSet()));
    roi.setupdateNeeded(false);
}

void Tarvex::sampleRoi(::ROI &r)
{
    if (r.getType() == ROIType::Polygon) {
        getPolyValues(r);
    } else {
        const auto &oc = r.getOriginalCoord();
        getRectValues({oc[0].x(), oc[0].y()}, {oc[1].x(), oc[1].y()}, r);
    }
}

bool Tarvex::sampleRoiFrom(::ROI &r, std::vector<::ROI::Values> &sampled,
                           const std::optional<std::array<int, 4>> &region)
{
    if (sampled.size() != m_data->count())
        return false;
    if (r.getType() == ROIType::Rectangle) {
        // The lists hold what sampling the ROI's corners would read only if they came from the same region.
        const auto &oc = r.getOriginalCoord();
        const std::array<int, 4> corners{static_cast<int>(core::roundHalfEven(oc[0].x())),
                                         static_cast<int>(core::roundHalfEven(oc[0].y())),
                                         static_cast<int>(core::roundHalfEven(oc[1].x())),
                                         static_cast<int>(core::roundHalfEven(oc[1].y()))};
        if (!region || *region != corners)
            return false;
        r.setSampledRect(region);
    }
    r.setPixels(std::move(sampled));
    r.setupdateNeeded(false);
    return true;
}

void Tarvex::refreshRoiAndStat()
{
    if (addingSpots)
        return; // the spot detection refreshes once when all its polygons are in
    refreshStats();
}

void Tarvex::refreshStats()
{
    refreshROIs();
    refreshROIsTabStat();
    ui->tblROIStatistic->clearRows();
    {
        // Emptying the table drops its selection; that is no choice of the user and must not refill the
        // pixel table, which every refresh leaves empty.
        const QSignalBlocker quiet(ui->tblAvgStat);
        ui->tblAvgStat->clearRows();
    }
    ui->tblAvgStat->setSortingEnabled(false);
    ui->tblROIStatistic->setSortingEnabled(false);
    for (int k = 0; k < m_scene->roiCount(); ++k) {
        ::ROI &r = m_scene->roiAt(k);
        const bool inside = roiInside(r);
        if (inside && r.getUpdated() && m_data) {
            if (r.getType() == ROIType::Rectangle) {
                const auto &rect = static_cast<const RectROI &>(r);
                QVector<double> c1{rect.getTopLeft().x(), rect.getTopLeft().y()};
                QVector<double> c2{rect.getBottomRight().x(), rect.getBottomRight().y()};
                getOriginalCoord(c1);
                getOriginalCoord(c2);
                getRectValues(c1, c2, r);
            } else {
                getPolyValues(r);
            }
        }
        refreshAvgStat(r, k, inside);
    }
    ui->tblAvgStat->setSortingEnabled(true);
    ui->tblROIStatistic->setSortingEnabled(true);
}

void Tarvex::fillRoiList(DataTable *table, bool wholeWidth)
{
    table->clearRows();
    table->setSortingEnabled(false);
    QVector<DataTable::Row> rows;
    rows.reserve(m_scene->roiCount());
    for (int k = 0; k < m_scene->roiCount(); ++k)
        rows << core::roiListRow(k, geometryOf(m_scene->roiAt(k)), wholeWidth);
    table->appendRows(std::move(rows));
    table->setSortingEnabled(true);
}

void Tarvex::refreshROIs()
{
    fillRoiList(ui->tblROI, false);
}

void Tarvex::refreshROIsTabStat()
{
    fillRoiList(ui->tblROITabStat, true);
}

void Tarvex::refreshAvgStat(const ::ROI &roi, int index, bool valid)
{
    const int position = ui->tblAvgStat->rowCount();
    const auto &values = roi.getPixelsAt(getScbVal());
    ui->tblAvgStat->appendRow(
        core::avgStatRow(position, index, valid ? &values : nullptr, ui->txtBackground->toPlainText()));
}

void Tarvex::RoiChangeClicked()
{
    if (ui->tblAvgStat->currentRow() < 0)
        return;
    const int k = selectedRoi(ui->tblAvgStat);
    ui->tblROIStatistic->clearRows();
    if (k < 0)
        return;
    refreshPixelStat(m_scene->roiAt(k), k);
}

void Tarvex::refreshPixelStat(const ::ROI &roi, int index)
{
    const auto &values = roi.getPixelsAt(getScbVal());
    ui->tblROIStatistic->setSortingEnabled(false);
    const auto background = core::parseWholeNumber(ui->txtBackground->toPlainText().toStdString());
    std::vector<DataTable::Row> rows = core::pixelStatRows(index, values, background.value_or(0));
    const QString invalidBackground = T("Invalid background level, please enter a whole number.");
    if (!background) {
        setError(invalidBackground);
        for (auto &row : rows) {
            row[3] = QVariant();
            row[4] = QVariant();
        }
    } else if (ui->lblErrors->text() == invalidBackground) {
        resetErrorMessage();
    }
    ui->tblROIStatistic->appendRows(QVector<DataTable::Row>(rows.begin(), rows.end()));
    ui->tblROIStatistic->setSortingEnabled(true);
}
