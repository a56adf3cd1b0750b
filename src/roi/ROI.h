#pragma once

#include "image/ImageStack.h"
#include "roi/RoiType.h"
#include "stats/Statistics.h"

#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QVector>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace core {

/// @brief True when an ROI whose extent is xMin..xMax, yMin..yMax lies within an image of `width` x `height`:
/// the smaller x and y at least 0, the larger x at most `width` and the larger y at most `height` (the edges
/// themselves count as inside). The two values of each pair may come in either order.
bool inside(double xMin, double xMax, double yMin, double yMax, double width, double height);

} // namespace core

/// A region of interest: its shape in original coordinates, its outline in scene coordinates at the zoom
/// ratio of the model that holds it, and the intensities sampled inside it for every layer.
///
/// An ROI sampled from a shared stack reads a layer's list when it is first asked for and holds it from then
/// on: adding or moving an ROI reads the layer on show, not every layer of the stack. The lists are those
/// of the shape as it was sampled, whenever they are read. Asking for lists is safe from several threads.
///
/// The kinds are classes of this family; code outside them reaches a kind's geometry through this
/// interface, and the views make their items through one factory.
class ROI {
public:
    using Pair = std::array<double, 2>;
    using Values = std::vector<std::int64_t>;
    /// The block of columns [0] .. [2] - 1 and rows [1] .. [3] - 1 (original pixels) a rectangle samples.
    using Region = std::array<int, 4>;

    /// Reads one layer's list, as a sampling of the shape reads it.
    using LayerReader = std::function<void(const core::Layer &, Values &)>;
    /// The statistics of what a LayerReader reads, without making the list.
    using LayerSummary = std::function<std::optional<core::Stats>(const core::Layer &)>;
    /// What sampling an outline reads: a layer's list and its statistics, and the block of a rectangle (none
    /// for a polygon).
    struct Reading {
        LayerReader read;
        LayerSummary summary;
        std::optional<Region> region;
        std::size_t values = 0; ///< the length of a list
    };

    virtual ~ROI();
    ROI(const ROI &) = delete;
    ROI &operator=(const ROI &) = delete;

    /// The kind of the shape.
    virtual ROIType kind() const = 0;
    /// A new ROI of the same shape, drawn at zoom ratio `ratio`, with no samples.
    virtual std::unique_ptr<ROI> copy(int ratio) const = 0;
    /// The outline drawn anew from the original shape at zoom ratio `ratio`, as scene points: a rectangle's
    /// two corners, a polygon's vertices. A zoom changes only the outline, never the original shape.
    virtual QPolygonF outlineAt(int ratio) const = 0;
    /// Takes an outline that outlineAt gave.
    virtual void setOutline(const QPolygonF &outline) noexcept = 0;
    /// Draws the outline anew from the original shape at zoom ratio `ratio`.
    void redraw(int ratio) { setOutline(outlineAt(ratio)); }
    /// The region a rectangle drawn as `outline` at `ratio` reads; none for a polygon.
    virtual std::optional<Region> regionOf(const QPolygonF &outline, int ratio) const = 0;
    /// Moves the ROI by (dx, dy) original pixels and its outline by (dx, dy) x `ratio` scene pixels.
    /// `threads` bounds the worker threads that move many vertices.
    virtual void shift(int dx, int dy, int ratio, int threads) = 0;
    /// What sampling inside the outline drawn at `ratio` reads: a rectangle the block its scene corners give,
    /// a polygon its pixels.
    virtual Reading readingAt(int ratio) const = 0;
    /// Samples every layer of `stack` inside the outline drawn at `ratio` now. The caller checks that the ROI
    /// lies on the layer.
    void sample(const core::ImageStack &stack, int ratio);
    /// Samples `stack` inside the outline drawn at `ratio`, each layer when its list is first asked for.
    void sample(std::shared_ptr<const core::ImageStack> stack, int ratio);
    /// Whether lists sampled from `region` (none for a shape sampled without one) are what sampling the
    /// original shape reads, so that a zoom may keep them.
    virtual bool stillHolds(const std::optional<Region> &region) const = 0;
    /// The lists of the original shape on every layer, as a zoom reads them, with their region.
    virtual std::vector<Values> shapeSamples(const core::ImageStack &stack) const = 0;
    virtual std::optional<Region> shapeRegion() const = 0;
    /// The points an ROI file holds for this shape (original coordinates).
    virtual QVector<QPointF> filePoints() const = 0;
    /// The outline in scene coordinates, as the view draws it: a rectangle's four corners or a polygon's
    /// vertices.
    virtual QPolygonF sceneOutline() const = 0;

    const Pair &getX() const { return x; }
    const Pair &getY() const { return y; }
    double getWidth() const { return width; }
    double getHeight() const { return height; }
    double getArea() const { return area; }

    const QVector<QPointF> &getOriginalCoord() const { return originalCoord; }

    /// The lists of every layer; reads those not read yet.
    const std::vector<Values> &getPixels() const;
    /// Intensities of layer i; an empty list when the ROI holds no list for that layer.
    const Values &getPixelsAt(int i) const;
    /// The statistics of getPixelsAt(i), without reading the list when it is not read yet.
    std::optional<core::Stats> summaryAt(int i) const;
    /// Whether the list of layer i is read and held.
    bool holdsListOf(int i) const;
    /// The number of layers the ROI holds lists for, read or not.
    std::size_t sampledLayers() const { return pixels.size(); }
    void appendPixelArray(Values values);
    /// Replaces all sampled lists at once (one list per layer).
    void setPixels(std::vector<Values> values);
    /// Hands the sampled lists over, leaving the ROI without any.
    std::vector<Values> takePixels();
    /// The region a rectangle's lists were sampled from; none for a polygon or an unsampled rectangle.
    const std::optional<Region> &getSampledRect() const { return sampledRect; }
    void setSampledRect(const std::optional<Region> &r) { sampledRect = r; }

    /// False once the lists are what the current shape holds; true after a change of the shape.
    bool getUpdated() const { return updateNeeded; }
    void setupdateNeeded(bool flag) { updateNeeded = flag; }

    /// True when x and y are held as real numbers (corners read from an ROI file).
    bool hasRealBounds() const { return realBounds; }
    /// True when the stored corners are real numbers.
    bool hasRealCorners() const { return realCorners; }

    /// Whether the extent lies on a layer of cols x rows, the rule of the ROI tables.
    bool liesOn(double cols, double rows) const;

protected:
    ROI();
    /// Moves the original shape by whole pixels; the corners become whole numbers.
    void shiftOriginal(int dx, int dy);

    QVector<QPointF> originalCoord;
    Pair x{0, 0};
    Pair y{0, 0};
    double width = 0;
    double height = 0;
    double area = 0;
    bool updateNeeded = true;
    bool realBounds = false;
    bool realCorners = false;
    std::optional<Region> sampledRect;

private:
    struct Unread;
    /// Reads the layers whose lists are not read yet; afterwards every list is held.
    void readAll() const;

    mutable std::vector<Values> pixels;
    /// The source of the lists not read yet; none when every list is held.
    std::unique_ptr<Unread> unread;
};

/// A rectangle ROI: two original corners (first the top-left one) and its scene rectangle.
class RectROI : public ROI {
public:
    /// A rectangle drawn as `sceneRect` whose original corners are c0 and c1; `realCorners` when the
    /// corners are real numbers (read from a file).
    RectROI(const QRectF &sceneRect, QPointF c0, QPointF c1, bool realCorners);

    ROIType kind() const override { return ROIType::Rectangle; }
    std::unique_ptr<ROI> copy(int ratio) const override;
    QPolygonF outlineAt(int ratio) const override;
    void setOutline(const QPolygonF &outline) noexcept override;
    std::optional<Region> regionOf(const QPolygonF &outline, int ratio) const override;
    void shift(int dx, int dy, int ratio, int threads) override;
    Reading readingAt(int ratio) const override;
    bool stillHolds(const std::optional<Region> &region) const override
    {
        return region && *region == cornerRegion();
    }
    std::vector<Values> shapeSamples(const core::ImageStack &stack) const override;
    std::optional<Region> shapeRegion() const override { return cornerRegion(); }
    QVector<QPointF> filePoints() const override { return originalCoord; }
    QPolygonF sceneOutline() const override { return QPolygonF(rect); }

    /// The scene rectangle.
    const QRectF &sceneRect() const { return rect; }
    QPointF getTopLeft() const { return rect.topLeft(); }
    QPointF getBottomRight() const { return rect.bottomRight(); }
    /// The region of the original corners rounded half to even, as a zoom samples it.
    Region cornerRegion() const;

private:
    QRectF rect;
};

/// A polygon ROI: original vertices (whole numbers), the pixels they hold and the scene polygon.
class PolyROI : public ROI {
public:
    /// A polygon drawn as `scenePolygon` at zoom ratio `ratio`: its original vertices are the scene
    /// vertices x (1 / ratio) truncated toward zero.
    PolyROI(const QPolygonF &scenePolygon, int ratio);

    ROIType kind() const override { return ROIType::Polygon; }
    std::unique_ptr<ROI> copy(int ratio) const override;
    QPolygonF outlineAt(int ratio) const override;
    void setOutline(const QPolygonF &outline) noexcept override { poly = outline; }
    std::optional<Region> regionOf(const QPolygonF &, int) const override { return std::nullopt; }
    void shift(int dx, int dy, int ratio, int threads) override;
    Reading readingAt(int ratio) const override;
    bool stillHolds(const std::optional<Region> &) const override { return true; }
    std::vector<Values> shapeSamples(const core::ImageStack &stack) const override;
    std::optional<Region> shapeRegion() const override { return std::nullopt; }
    QVector<QPointF> filePoints() const override { return originalCoord; }
    QPolygonF sceneOutline() const override { return poly; }

    /// The scene polygon.
    const QPolygonF &scenePolygon() const { return poly; }
    /// The pixels of the polygon, column by column, each column from top to bottom (original pixels).
    const std::vector<QPoint> &getPixelSet() const { return *pixelSet; }

private:
    void computeFromScene(int ratio);
    void computePixels();

    QPolygonF poly;
    // Shared with the readings of lists not read yet, which keep the pixels they were sampled with.
    std::shared_ptr<const std::vector<QPoint>> pixelSet;
};
