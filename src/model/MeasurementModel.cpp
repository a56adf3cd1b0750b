#include "model/MeasurementModel.h"

#include "base/Rounding.h"
#include "crosssection/LineSampling.h"
#include "image/Background.h"
#include "image/Render.h"
#include "roi/Sampling.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

MeasurementModel::MeasurementModel(QObject *parent) : QObject(parent) {}

MeasurementModel::~MeasurementModel() = default;

// ---------------------------------------------------------------------- stack

void MeasurementModel::setStack(std::shared_ptr<const core::ImageStack> stack, const QString &path)
{
    const QSize size = stack ? core::zoomOneSizeFor(stack->cols(), stack->rows()) : QSize(0, 0);
    const QString kept = stack ? path : QString();
    m_rois.clear();
    m_lines.clear();
    m_stack = std::move(stack);
    m_path = kept;
    m_size = size;
    m_layer = 0;
    // A new image is shown at zoom 1.
    const bool zoomed = m_ratio != 1;
    m_ratio = 1;
    if (zoomed)
        ++m_drawing;
    emit stackChanged();
    if (zoomed)
        emit ratioChanged(m_ratio);
}

void MeasurementModel::clear()
{
    setStack(nullptr);
}

// ---------------------------------------------------------------------- zoom

void MeasurementModel::setRatio(int ratio)
{
    // Everything that may fail is read first, into lists of its own; the model changes only after that,
    // so a zoom that fails leaves the shapes, their samples and the ratio as they were.
    std::vector<QPolygonF> outlines;
    std::vector<QLineF> lines;
    std::vector<std::optional<std::vector<ROI::Values>>> fresh;
    std::vector<std::vector<CrossSection::Values>> profiles;
    std::vector<std::vector<int>> axes;
    if (m_stack) {
        outlines.reserve(m_rois.size());
        fresh.resize(m_rois.size());
        for (std::size_t k = 0; k < m_rois.size(); ++k) {
            const ROI &r = *m_rois[k];
            outlines.push_back(r.outlineAt(ratio));
            // A zoom does not change the original shape: the lists sampled before still hold where they are
            // what sampling the shape reads.
            if (liesOnLayer(r) && !keepsSamplesAtZoom(r))
                fresh[k] = r.shapeSamples(*m_stack);
        }
        lines.reserve(m_lines.size());
        profiles.reserve(m_lines.size());
        axes.reserve(m_lines.size());
        for (const auto &line : m_lines) {
            lines.push_back(line->lineAt(ratio));
            std::size_t positions = 0;
            profiles.push_back(redrawnProfiles(*line, positions));
            axes.push_back(core::profileAxis(positions));
        }
    }

    m_ratio = ratio;
    ++m_drawing;
    for (std::size_t k = 0; k < outlines.size(); ++k) {
        ROI &r = *m_rois[k];
        const bool keep = liesOnLayer(r) && keepsSamplesAtZoom(r);
        r.setOutline(outlines[k]);
        if (keep)
            continue;
        if (fresh[k])
            r.setSamples(std::move(*fresh[k]), r.shapeRegion());
        else
            r.dropSamples(); // beyond the layer: unsampled, as the statistics refresh leaves it
    }
    for (std::size_t k = 0; k < lines.size(); ++k) {
        m_lines[k]->redrawAs(lines[k]);
        m_lines[k]->setProfiles(std::move(profiles[k]), std::move(axes[k]));
    }
    emit roisRedrawn();
    emit linesRedrawn();
    emit ratioChanged(ratio);
}

bool MeasurementModel::keepsSamplesAtZoom(const ROI &r) const
{
    return !r.getUpdated() && r.sampledLayers() == m_stack->count() && r.stillHolds(r.getSampledRect());
}

bool MeasurementModel::keepsSamplesAs(const ROI &r, const QPolygonF &outline) const
{
    return !r.getUpdated() && r.regionOf(outline, m_ratio) == r.getSampledRect();
}

std::vector<CrossSection::Values> MeasurementModel::redrawnProfiles(const CrossSection &line,
                                                                    std::size_t &positions) const
{
    const auto &oc = line.getOriginalCoord();
    const std::vector<QPoint> at = core::redrawPositions(oc[0], oc[1], m_stack->cols(), m_stack->rows());
    positions = at.size();
    return core::samplePoints(*m_stack, at);
}

// ---------------------------------------------------------------------- layer

void MeasurementModel::setLayer(int layer)
{
    if (layer == m_layer)
        return;
    m_layer = layer;
    emit layerChanged(m_layer);
}

// ---------------------------------------------------------------------- background

std::optional<std::int64_t> MeasurementModel::blockMean(QPointF first, QPointF second) const
{
    if (!m_stack)
        return std::nullopt;
    int c[4];
    const double scene[4] = {first.x(), first.y(), second.x(), second.y()};
    for (int i = 0; i < 4; ++i)
        c[i] = core::truncClamped<int>(core::roundHalfEven(core::sceneToOriginal(scene[i], m_ratio)));
    return core::blockMean(m_stack->layers[static_cast<std::size_t>(m_layer)], c[0], c[1], c[2], c[3]);
}

// ---------------------------------------------------------------------- ROIs

bool MeasurementModel::liesOnLayer(const ROI &r) const
{
    return r.liesOn(m_size.width(), m_size.height());
}

void MeasurementModel::sampleStale()
{
    if (!m_stack)
        return;
    for (const auto &r : m_rois)
        if (r->getUpdated() && liesOnLayer(*r))
            r->sample(m_stack, m_ratio);
}

// ---------------------------------------------------------------------- new shapes

std::unique_ptr<ROI> MeasurementModel::drawnRoi(ROIType kind, const QPolygonF &scenePoints) const
{
    switch (kind) {
    case ROIType::Rectangle: {
        const QPointF a = scenePoints.value(0);
        const QPointF b = scenePoints.value(1);
        const QPointF c0(core::sceneToOriginalTrunc(a.x(), m_ratio),
                         core::sceneToOriginalTrunc(a.y(), m_ratio));
        const QPointF c1(core::sceneToOriginalTrunc(b.x(), m_ratio),
                         core::sceneToOriginalTrunc(b.y(), m_ratio));
        return std::make_unique<RectROI>(QRectF(a, b), c0, c1, false);
    }
    case ROIType::Polygon:
        return std::make_unique<PolyROI>(scenePoints, m_ratio);
    }
    return nullptr;
}

std::unique_ptr<ROI> MeasurementModel::originalPolygon(const QVector<QPoint> &vertices, int w, int h) const
{
    QPolygonF polygon;
    polygon.reserve(vertices.size());
    for (const QPoint &v : vertices)
        polygon << QPointF(double(v.x()) * m_ratio, double(v.y()) * m_ratio);
    const QRectF box = polygon.boundingRect();
    if (box.width() < w || box.height() < h)
        return nullptr;
    return std::make_unique<PolyROI>(polygon, m_ratio);
}

std::unique_ptr<ROI> MeasurementModel::fileRoi(const core::RoiFileContent &file, int ratio)
{
    if (!file.kind)
        return nullptr;
    switch (*file.kind) {
    case ROIType::Rectangle: {
        const QPointF c0(file.points.value(0));
        const QPointF c1(file.points.value(1));
        return std::make_unique<RectROI>(QRectF(c0 * ratio, c1 * ratio), c0, c1, true);
    }
    case ROIType::Polygon: {
        QPolygonF polygon;
        polygon.reserve(file.points.size());
        for (const QPoint &v : file.points)
            polygon << QPointF(double(v.x()) * ratio, double(v.y()) * ratio);
        return std::make_unique<PolyROI>(polygon, ratio);
    }
    }
    return nullptr;
}

std::unique_ptr<ROI> MeasurementModel::roiOfFile(const core::RoiFileContent &file) const
{
    return fileRoi(file, m_ratio);
}

std::unique_ptr<ROI> MeasurementModel::shiftedRoi(int k, int dx, int dy, int threads) const
{
    return roiAt(k).shifted(dx, dy, m_ratio, threads);
}

std::unique_ptr<ROI> MeasurementModel::copiedRoi(int k) const
{
    return roiAt(k).copy(m_ratio);
}

std::unique_ptr<CrossSection> MeasurementModel::drawnLine(QPointF first, QPointF second) const
{
    const QLineF drawn(first, second);
    if (!m_stack)
        return std::make_unique<CrossSection>(drawn, m_ratio);
    return std::make_unique<CrossSection>(
        drawn, m_ratio, *m_stack,
        core::crossSectionPositions(first, second, m_ratio, m_stack->cols(), m_stack->rows()));
}

// ---------------------------------------------------------------------- edits

namespace {

/// Checks that `count` entries from `at` on lie within a list of `size`; `at` -1 stands for `size`.
int placeIn(int at, int count, std::size_t size, bool inserting)
{
    const int n = static_cast<int>(size);
    const int place = at < 0 && inserting ? n : at;
    if (place < 0 || count < 0 || place > n || (!inserting && place + count > n))
        throw std::out_of_range("an edit names an ID that does not exist");
    return place;
}

/// Moves `items` into `list` at `at`. The list has room for them already, so nothing can fail.
template <class T>
void insertAll(std::vector<std::unique_ptr<T>> &list, int at, std::vector<std::unique_ptr<T>> &items)
{
    list.insert(list.begin() + at, std::make_move_iterator(items.begin()),
                std::make_move_iterator(items.end()));
    items.clear();
}

/// Moves `count` entries from `at` on out of `list` and appends them to `out`, which has room for them.
template <class T>
void takeOut(std::vector<std::unique_ptr<T>> &list, int at, int count, std::vector<std::unique_ptr<T>> &out)
{
    const auto first = list.begin() + at;
    std::move(first, first + count, std::back_inserter(out));
    list.erase(first, first + count);
}

} // namespace

core::Edit MeasurementModel::apply(core::Edit &&edit)
{
    const core::EditEffects effects = edit.effects();
    std::vector<Step> back;              // the inverses of the steps carried out, in their order
    std::vector<std::size_t> backOwners; // the step each inverse undoes; a step that changed nothing has none
    back.reserve(edit.m_steps.size());
    backOwners.reserve(edit.m_steps.size());
    std::size_t current = 0;
    try {
        for (; current < edit.m_steps.size(); ++current) {
            const std::size_t before = back.size();
            std::visit([this, &back](auto &s) { step(s, back); }, edit.m_steps[current]);
            if (back.size() > before)
                backOwners.push_back(current);
        }
    } catch (...) {
        // A step that was carried out and then failed in a view that follows it is put back too.
        if (backOwners.size() < back.size())
            backOwners.push_back(current);
        // Put back what the steps carried out so far changed, and give the edit those steps again: the
        // inverse of an inverse is the step it undoes.
        try {
            std::vector<Step> again;
            again.reserve(back.size());
            for (std::size_t j = back.size(); j-- > 0;) {
                const std::size_t before = again.size();
                std::visit([this, &again](auto &inverse) { step(inverse, again); }, back[j]);
                if (again.size() > before)
                    edit.m_steps[backOwners[j]] = std::move(again.back());
            }
        } catch (...) {
            // Not even that fits: what was put back stays put back.
        }
        throw;
    }
    core::Edit inverse;
    inverse.m_steps.reserve(back.size());
    for (auto s = back.rbegin(); s != back.rend(); ++s)
        inverse.m_steps.push_back(std::move(*s));
    edit.m_steps.clear();
    emit edited(effects);
    return inverse;
}

void MeasurementModel::step(core::Edit::InsertRois &s, std::vector<Step> &back)
{
    const int n = static_cast<int>(s.rois.size());
    const int at = placeIn(s.at, n, m_rois.size(), true);
    if (n == 0)
        return; // nothing to insert: the edit only has the views show the ROIs anew
    // ROIs drawn for another zoom are drawn anew for this one, as the zoom drew those that stayed.
    std::vector<QPolygonF> outlines;
    if (s.drawing && *s.drawing != m_drawing) {
        outlines.reserve(s.rois.size());
        for (const auto &r : s.rois)
            outlines.push_back(r->outlineAt(m_ratio));
    }
    m_rois.reserve(m_rois.size() + s.rois.size());
    back.push_back(core::Edit::RemoveRois{at, n});
    for (std::size_t i = 0; i < outlines.size(); ++i)
        s.rois[i]->setOutline(outlines[i]);
    insertAll(m_rois, at, s.rois);
    for (int k = at; k < at + n; ++k)
        emit roiAdded(k);
}

void MeasurementModel::step(core::Edit::RemoveRois &s, std::vector<Step> &back)
{
    const int at = placeIn(s.at, s.count, m_rois.size(), false);
    if (s.count == 0)
        return;
    std::vector<std::unique_ptr<ROI>> removed;
    removed.reserve(static_cast<std::size_t>(s.count));
    back.push_back(core::Edit::InsertRois{at, {}, m_drawing});
    // What goes keeps its shape and outline; its lists are read again should it come back.
    for (int k = at; k < at + s.count; ++k)
        m_rois[static_cast<std::size_t>(k)]->dropSamples();
    takeOut(m_rois, at, s.count, removed);
    std::get<core::Edit::InsertRois>(back.back()).rois = std::move(removed);
    for (int k = at + s.count - 1; k >= at; --k)
        emit roiRemoved(k);
}

void MeasurementModel::step(core::Edit::ReplaceRoi &s, std::vector<Step> &back)
{
    const int at = placeIn(s.at, 1, m_rois.size(), false);
    if (!s.roi)
        throw std::invalid_argument("an edit puts no ROI in the place of another");
    std::optional<QPolygonF> outline;
    if (s.drawing && *s.drawing != m_drawing)
        outline = s.roi->outlineAt(m_ratio);
    back.push_back(core::Edit::ReplaceRoi{at, nullptr, m_drawing});
    if (outline)
        s.roi->setOutline(*outline);
    std::unique_ptr<ROI> &place = m_rois[static_cast<std::size_t>(at)];
    place.swap(s.roi);
    s.roi->dropSamples();
    std::get<core::Edit::ReplaceRoi>(back.back()).roi = std::move(s.roi);
    emit roiMoved(at);
}

void MeasurementModel::step(core::Edit::RedrawRois &, std::vector<Step> &back)
{
    std::vector<std::pair<int, QPolygonF>> outlines;
    for (std::size_t k = 0; k < m_rois.size(); ++k) {
        QPolygonF drawn = m_rois[k]->outlineAt(m_ratio);
        if (drawn != m_rois[k]->outline())
            outlines.emplace_back(static_cast<int>(k), std::move(drawn));
    }
    setOutlines(outlines, back);
    if (outlines.empty())
        emit roisRedrawn(); // every ROI is drawn anew, though none looks other than before
}

void MeasurementModel::step(core::Edit::SetOutlines &s, std::vector<Step> &back)
{
    // After a zoom every outline is drawn from its shape: the outlines of another drawing are gone.
    if (s.drawing != m_drawing)
        return;
    for (const auto &[k, outline] : s.outlines)
        placeIn(k, 1, m_rois.size(), false);
    setOutlines(s.outlines, back);
}

void MeasurementModel::setOutlines(std::vector<std::pair<int, QPolygonF>> &outlines, std::vector<Step> &back)
{
    if (outlines.empty())
        return;
    core::Edit::SetOutlines before{{}, m_drawing};
    before.outlines.reserve(outlines.size());
    std::vector<bool> keep;
    keep.reserve(outlines.size());
    for (const auto &[k, outline] : outlines) {
        const ROI &r = *m_rois[static_cast<std::size_t>(k)];
        before.outlines.emplace_back(k, r.outline());
        keep.push_back(keepsSamplesAs(r, outline));
    }
    back.push_back(std::move(before));
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        ROI &r = *m_rois[static_cast<std::size_t>(outlines[i].first)];
        r.setOutline(outlines[i].second);
        // The lists stay where the outline drawn anew reads the same pixels; the others sample again at the
        // next refresh.
        if (!keep[i])
            r.dropSamples();
    }
    emit roisRedrawn();
}

void MeasurementModel::step(core::Edit::InsertLines &s, std::vector<Step> &back)
{
    const int n = static_cast<int>(s.lines.size());
    const int at = placeIn(s.at, n, m_lines.size(), true);
    if (n == 0)
        return;
    // Lines drawn for another zoom are drawn anew and sampled along their original line, as the zoom did
    // with those that stayed.
    std::vector<QLineF> drawn;
    std::vector<std::vector<CrossSection::Values>> profiles;
    std::vector<std::vector<int>> axes;
    if (s.drawing && *s.drawing != m_drawing && m_stack) {
        drawn.reserve(s.lines.size());
        profiles.reserve(s.lines.size());
        axes.reserve(s.lines.size());
        for (const auto &line : s.lines) {
            drawn.push_back(line->lineAt(m_ratio));
            std::size_t positions = 0;
            profiles.push_back(redrawnProfiles(*line, positions));
            axes.push_back(core::profileAxis(positions));
        }
    }
    m_lines.reserve(m_lines.size() + s.lines.size());
    back.push_back(core::Edit::RemoveLines{at, n});
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        s.lines[i]->redrawAs(drawn[i]);
        s.lines[i]->setProfiles(std::move(profiles[i]), std::move(axes[i]));
    }
    insertAll(m_lines, at, s.lines);
    for (int k = at; k < at + n; ++k)
        emit lineAdded(k);
}

void MeasurementModel::step(core::Edit::RemoveLines &s, std::vector<Step> &back)
{
    const int at = placeIn(s.at, s.count, m_lines.size(), false);
    if (s.count == 0)
        return;
    std::vector<std::unique_ptr<CrossSection>> removed;
    removed.reserve(static_cast<std::size_t>(s.count));
    back.push_back(core::Edit::InsertLines{at, {}, m_drawing});
    takeOut(m_lines, at, s.count, removed);
    std::get<core::Edit::InsertLines>(back.back()).lines = std::move(removed);
    for (int k = at + s.count - 1; k >= at; --k)
        emit lineRemoved(k);
}

void MeasurementModel::step(core::Edit::SetBackground &s, std::vector<Step> &back)
{
    if (s.text == m_background)
        return;
    // Typing undone is typing too: the tables take it up at their next rebuild, as they take up the typing.
    back.push_back(core::Edit::SetBackground{m_background, s.typed});
    m_background = s.text;
    emit backgroundChanged(m_background);
}
