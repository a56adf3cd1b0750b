#pragma once

#include "crosssection/CrossSection.h"
#include "image/ImageStack.h"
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

/// The measurement model: the loaded stack, the ROIs and cross sections with their samples, the zoom
/// ratio, the current layer and the background text. Every number the program shows or writes is computed
/// from it; the scene mirrors its shapes item by item and the tables read it.
///
/// An ROI's or a line's index is its ID. Every change is announced by one signal of its kind, after the
/// change is complete.
class MeasurementModel : public QObject {
    Q_OBJECT
public:
    explicit MeasurementModel(QObject *parent = nullptr);
    ~MeasurementModel() override;

    // ------------------------------------------------------------------ stack
    /// Takes a new stack, shown at zoom 1 as W x H = `zoomOneSize`; every ROI and line goes.
    void setStack(std::shared_ptr<const core::ImageStack> stack, QSize zoomOneSize);
    /// Drops the stack with every ROI and line.
    void clear();
    /// The stack; null before a load.
    const core::ImageStack *stack() const { return m_stack.get(); }
    /// The stack as the views that keep it share it.
    const std::shared_ptr<const core::ImageStack> &sharedStack() const { return m_stack; }
    /// The zoom-1 size W x H; empty without a stack.
    QSize zoomOneSize() const { return m_size; }

    // ------------------------------------------------------------------ zoom
    int ratio() const { return m_ratio; }
    /// Draws every ROI and line anew at `ratio`. ROIs on the layer keep the lists that still hold what they
    /// hold and sample the others again; lines sample again.
    void setRatio(int ratio);

    // ------------------------------------------------------------------ layer
    /// The current layer, counted from 0.
    int layer() const { return m_layer; }
    void setLayer(int layer);

    // ------------------------------------------------------------------ background
    /// The background level as the user typed it.
    const QString &backgroundText() const { return m_background; }
    void setBackgroundText(const QString &text);
    /// The mean of the block between two scene points on the current layer, each corner rounded to a
    /// whole original pixel (halves to even); none without a stack or for a block outside the layer.
    std::optional<std::int64_t> blockMean(QPointF first, QPointF second) const;

    // ------------------------------------------------------------------ ROIs
    int roiCount() const { return static_cast<int>(m_rois.size()); }
    const ROI &roiAt(int k) const { return *m_rois[static_cast<std::size_t>(k)]; }
    ROI &roiAt(int k) { return *m_rois[static_cast<std::size_t>(k)]; }
    /// Appends a complete ROI and announces it.
    ROI &addRoi(std::unique_ptr<ROI> roi);
    /// Appends the ROI of `kind` drawn with the given scene points: a rectangle's top-left and bottom-right
    /// corners, a polygon's vertices.
    ROI &addDrawn(ROIType kind, const QPolygonF &scenePoints);
    /// Appends the rectangle with scene corners a (top-left) and b, whose original corners are the scene
    /// corners at the current ratio truncated toward zero.
    RectROI &addRectangle(QPointF a, QPointF b);
    /// Appends the rectangle with real original corners c0 and c1 (an ROI file's).
    RectROI &addFileRectangle(QPointF c0, QPointF c1);
    /// Appends the polygon with scene vertices `scenePolygon`.
    PolyROI &addPolygon(const QPolygonF &scenePolygon);
    /// Appends the polygon with whole-number original vertices if its scene bounding box at the current
    /// ratio is at least w x h; null when it is smaller.
    PolyROI *addOriginalPolygon(const QVector<QPoint> &vertices, int w, int h);
    /// The ROI a read ROI file holds, placed at zoom ratio `ratio` as loading the file places it: a
    /// rectangle with the file's corners held as real numbers, a polygon with the file's vertices. Null for
    /// another kind or a refused file. Whether it lies on a layer is core::fitsLayer's question.
    static std::unique_ptr<ROI> fileRoi(const core::RoiFileContent &file, int ratio);
    /// Appends fileRoi(file, ratio()); null when the file holds no ROI.
    ROI *addFileRoi(const core::RoiFileContent &file);
    /// Removes ROI k; the later ROIs move up by one index.
    void deleteRoi(int k);
    /// Removes every ROI.
    void clearRois();
    /// Moves ROI k by whole original pixels; `threads` bounds the worker threads of a large polygon.
    void shiftRoi(int k, int dx, int dy, int threads);
    /// Appends an unsampled copy of ROI k.
    void copyRoi(int k);
    /// Draws every ROI anew at the current ratio; an ROI whose outline now reads other pixels samples again
    /// at the next refresh.
    void redrawRois();
    /// Whether ROI r lies on the layer at zoom 1, the rule of the ROI tables.
    bool liesOnLayer(const ROI &r) const;
    /// Samples every ROI on the layer whose lists are out of date; each list is read when first asked for.
    void sampleStale();

    // ------------------------------------------------------------------ cross sections
    int lineCount() const { return static_cast<int>(m_lines.size()); }
    const CrossSection &lineAt(int k) const { return *m_lines[static_cast<std::size_t>(k)]; }
    CrossSection &lineAt(int k) { return *m_lines[static_cast<std::size_t>(k)]; }
    /// Appends the line between two scene points, samples its profiles and announces it.
    CrossSection &addLine(QPointF first, QPointF second);
    /// Removes line k; the later lines move up by one index.
    void deleteLine(int k);
    /// Removes every line.
    void clearLines();

signals:
    /// A new stack, or none; every ROI and line went with the old one.
    void stackChanged();
    void roiAdded(int k);
    void roiRemoved(int k);
    /// The outline of ROI k moved.
    void roiMoved(int k);
    /// Every outline was drawn anew (zoom, redraw).
    void roisRedrawn();
    void lineAdded(int k);
    void lineRemoved(int k);
    void linesRedrawn();
    void ratioChanged(int ratio);
    void layerChanged(int layer);
    void backgroundChanged(const QString &text);

private:
    /// Whether ROI r keeps its lists through a zoom: they are complete and what its shape reads.
    bool keepsSamplesAtZoom(const ROI &r) const;

    std::shared_ptr<const core::ImageStack> m_stack;
    QSize m_size;
    int m_ratio = 1;
    int m_layer = 0;
    QString m_background = QStringLiteral("100");
    std::vector<std::unique_ptr<ROI>> m_rois;
    std::vector<std::unique_ptr<CrossSection>> m_lines;
};
