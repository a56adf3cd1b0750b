#pragma once

#include "crosssection/CrossSection.h"
#include "image/ImageStack.h"
#include "model/Edit.h"
#include "roi/ROI.h"
#include "roi/RoiFile.h"

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QSize>
#include <QString>
#include <QVector>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

/// The measurement model: the loaded stack and the file it came from, the ROIs and cross sections with
/// their samples, the zoom ratio, the current layer and the background text. Every number the program
/// shows or writes is computed from it; the scene mirrors its shapes item by item and the tables read it.
///
/// An ROI's or a line's index is its ID. The ROIs, the lines and the background change only through an
/// edit (apply), the stack through setStack, the zoom and the layer through their setters; every change is
/// announced by its signals once it is complete. What the model hands out is read-only.
class MeasurementModel : public QObject {
    Q_OBJECT
public:
    explicit MeasurementModel(QObject *parent = nullptr);
    ~MeasurementModel() override;

    // ------------------------------------------------------------------ stack
    /// Takes a new stack, read from `path`; every ROI and line goes, the current layer is the first and the
    /// zoom ratio 1 (announced after the new stack when it was another).
    void setStack(std::shared_ptr<const core::ImageStack> stack, const QString &path = QString());
    /// Drops the stack with every ROI and line.
    void clear();
    /// The stack; null before a load.
    const core::ImageStack *stack() const { return m_stack.get(); }
    /// The stack as the views that keep it share it.
    const std::shared_ptr<const core::ImageStack> &sharedStack() const { return m_stack; }
    /// The file the stack was read from.
    const QString &imagePath() const { return m_path; }
    /// The zoom-1 size W x H of the stack's pictures; 0 x 0 without a stack.
    QSize zoomOneSize() const { return m_size; }

    // ------------------------------------------------------------------ zoom
    int ratio() const { return m_ratio; }
    /// Draws every ROI and line anew at `ratio`. ROIs on the layer keep the lists that still hold what they
    /// hold and sample the others again; lines sample again. Nothing changes when it fails.
    void setRatio(int ratio);
    /// The number of zooms so far: an outline is drawn for one of them.
    int drawing() const { return m_drawing; }

    // ------------------------------------------------------------------ layer
    /// The current layer, counted from 0.
    int layer() const { return m_layer; }
    void setLayer(int layer);

    // ------------------------------------------------------------------ background
    /// The background level as the user typed or measured it.
    const QString &backgroundText() const { return m_background; }
    /// The mean of the block between two scene points on the current layer, each corner rounded to a
    /// whole original pixel (halves to even); none without a stack or for a block outside the layer.
    std::optional<std::int64_t> blockMean(QPointF first, QPointF second) const;

    // ------------------------------------------------------------------ ROIs
    int roiCount() const { return static_cast<int>(m_rois.size()); }
    const ROI &roiAt(int k) const { return *m_rois[static_cast<std::size_t>(k)]; }
    /// Whether ROI r lies on the layer at zoom 1, the rule of the ROI tables.
    bool liesOnLayer(const ROI &r) const;
    /// Samples every ROI on the layer whose lists are missing; each list is read when first asked for. The
    /// lists are what the ROIs hold already, so nothing is announced.
    void sampleStale();

    // ------------------------------------------------------------------ cross sections
    int lineCount() const { return static_cast<int>(m_lines.size()); }
    const CrossSection &lineAt(int k) const { return *m_lines[static_cast<std::size_t>(k)]; }

    // ------------------------------------------------------------------ new shapes, for edits
    /// The ROI of `kind` drawn with the given scene points at the current ratio: a rectangle's top-left
    /// and bottom-right corners (its original corners those truncated at the ratio), a polygon's vertices.
    std::unique_ptr<ROI> drawnRoi(ROIType kind, const QPolygonF &scenePoints) const;
    /// The polygon with whole-number original vertices if its scene bounding box at the current ratio is at
    /// least w x h; null when it is smaller.
    std::unique_ptr<ROI> originalPolygon(const QVector<QPoint> &vertices, int w, int h) const;
    /// The ROI a read ROI file holds, placed at zoom ratio `ratio` as loading the file places it: a
    /// rectangle with the file's corners held as real numbers, a polygon with the file's vertices. Null for
    /// a file that holds no ROI. Whether it lies on a layer is core::fitsLayer's question.
    static std::unique_ptr<ROI> fileRoi(const core::RoiFileContent &file, int ratio);
    /// fileRoi at the current ratio.
    std::unique_ptr<ROI> roiOfFile(const core::RoiFileContent &file) const;
    /// ROI k moved by whole original pixels; `threads` bounds the worker threads of a large polygon.
    std::unique_ptr<ROI> shiftedRoi(int k, int dx, int dy, int threads) const;
    /// An unsampled copy of ROI k, drawn where it is.
    std::unique_ptr<ROI> copiedRoi(int k) const;
    /// The line between two scene points at the current ratio, with its profiles on every layer.
    std::unique_ptr<CrossSection> drawnLine(QPointF first, QPointF second) const;

    // ------------------------------------------------------------------ edits
    /// Carries out `edit`, announces each of its changes and then `edited`, and answers the inverse edit.
    /// When it throws (no memory), the model is as it was and `edit` holds what it held.
    core::Edit apply(core::Edit &&edit);

signals:
    /// A new stack, or none; every ROI and line went with the old one.
    void stackChanged();
    void roiAdded(int k);
    void roiRemoved(int k);
    /// ROI k has another shape or outline.
    void roiMoved(int k);
    /// Outlines were drawn anew (zoom, redraw).
    void roisRedrawn();
    void lineAdded(int k);
    void lineRemoved(int k);
    void linesRedrawn();
    void ratioChanged(int ratio);
    void layerChanged(int layer);
    void backgroundChanged(const QString &text);
    /// An edit ended: what it concerned.
    void edited(core::EditEffects effects);

private:
    using Step = core::Edit::Step;
    /// Whether ROI r keeps its lists through a zoom: they are complete and what its shape reads.
    bool keepsSamplesAtZoom(const ROI &r) const;
    /// Whether ROI r keeps its lists when its outline becomes `outline`.
    bool keepsSamplesAs(const ROI &r, const QPolygonF &outline) const;
    /// The profiles of `line` drawn anew from its end points, as a zoom samples them.
    std::vector<CrossSection::Values> redrawnProfiles(const CrossSection &line, std::size_t &positions) const;

    // One step each: carried out and announced, its inverse appended to `back` (room reserved), or the
    // model left as it was.
    void step(core::Edit::InsertRois &s, std::vector<Step> &back);
    void step(core::Edit::RemoveRois &s, std::vector<Step> &back);
    void step(core::Edit::ReplaceRoi &s, std::vector<Step> &back);
    void step(core::Edit::RedrawRois &s, std::vector<Step> &back);
    void step(core::Edit::SetOutlines &s, std::vector<Step> &back);
    void step(core::Edit::InsertLines &s, std::vector<Step> &back);
    void step(core::Edit::RemoveLines &s, std::vector<Step> &back);
    void step(core::Edit::SetBackground &s, std::vector<Step> &back);
    /// Gives ROIs new outlines; their lists stay where the outline reads the same pixels.
    void setOutlines(std::vector<std::pair<int, QPolygonF>> &outlines, std::vector<Step> &back);

    std::shared_ptr<const core::ImageStack> m_stack;
    QString m_path;
    QSize m_size{0, 0};
    int m_ratio = 1;
    int m_drawing = 0;
    int m_layer = 0;
    QString m_background = QStringLiteral("100");
    std::vector<std::unique_ptr<ROI>> m_rois;
    std::vector<std::unique_ptr<CrossSection>> m_lines;
};
