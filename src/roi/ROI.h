#pragma once

#include "roi/RoiType.h"

#include <QGraphicsPolygonItem>
#include <QGraphicsRectItem>
#include <QPoint>
#include <QPointF>
#include <QVector>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

/// A region of interest: its outline item in the image scene (scene coordinates) and its shape in
/// original coordinates, with the intensities sampled inside it for every layer.
class ROI {
public:
    using Pair = std::array<double, 2>;
    using Values = std::vector<std::int64_t>;

    virtual ~ROI() = default;
    ROI(const ROI &) = delete;
    ROI &operator=(const ROI &) = delete;

    ROIType getType() const { return RoiType; }
    const Pair &getX() const { return x; }
    const Pair &getY() const { return y; }
    double getWidth() const { return width; }
    double getHeight() const { return height; }
    double getArea() const { return area; }
    void setWidth(double w) { width = w; }
    void setHeight(double h) { height = h; }
    void setArea(double a) { area = a; }

    const QVector<QPointF> &getOriginalCoord() const { return originalCoord; }
    void setOriginalCoord(const QVector<QPointF> &coords) { originalCoord = coords; }

    const std::vector<Values> &getPixels() const { return pixels; }
    /// Intensities of layer i; an empty list when the ROI holds no list for that layer.
    const Values &getPixelsAt(int i) const;
    void appendPixelArray(Values values) { pixels.push_back(std::move(values)); }
    /// Replaces all sampled lists at once (one list per layer).
    void setPixels(std::vector<Values> values) { pixels = std::move(values); }
    /// Hands the sampled lists over, leaving the ROI without any.
    std::vector<Values> takePixels() { return std::move(pixels); }
    /// The rectangle of columns [0], [0] + 1 .. [2] - 1 and rows [1] .. [3] - 1 (original pixels) that a
    /// rectangle's lists were sampled from; none for a polygon or an unsampled rectangle.
    const std::optional<std::array<int, 4>> &getSampledRect() const { return sampledRect; }
    void setSampledRect(const std::optional<std::array<int, 4>> &r) { sampledRect = r; }
    void clearPixels() { pixels.clear(); }

    bool getUpdated() const { return updateNeeded; }
    void setupdateNeeded(bool flag) { updateNeeded = flag; }

    /// True when x and y are held as real numbers (corners read from an ROI file).
    bool hasRealBounds() const { return realBounds; }
    /// True when the stored corners are real numbers.
    bool hasRealCorners() const { return realCorners; }
    void setRealCorners(bool real) { realCorners = real; }

    /// Moves the ROI by a whole number of original pixels along x (negative: to the left); the outline
    /// item stays where it is.
    virtual void shiftX(int offset);
    /// Moves the ROI by a whole number of original pixels along y (negative: upwards); the outline item
    /// stays where it is.
    virtual void shiftY(int offset);
    /// Moves the ROI and its outline item together by (dx, dy) original pixels, the outline by
    /// (dx, dy) x `ratio` scene pixels. `threads` bounds the worker threads that move many vertices.
    void shift(int dx, int dy, int ratio, int threads);

    /// The outline item in the image scene.
    virtual QGraphicsItem *item() const = 0;

protected:
    ROI() = default;
    /// Moves the outline item by (dx, dy) scene pixels.
    virtual void moveItem(int dx, int dy, int threads) = 0;

    ROIType RoiType = ROIType::Rectangle;
    QVector<QPointF> originalCoord;
    Pair x{0, 0};
    Pair y{0, 0};
    double width = 0;
    double height = 0;
    double area = 0;
    bool updateNeeded = true;
    bool realBounds = false;
    bool realCorners = false;
    std::vector<Values> pixels;
    std::optional<std::array<int, 4>> sampledRect;
};

/// A rectangle ROI; `rect` is the scene's rectangle item that draws it.
class RectROI : public ROI {
public:
    explicit RectROI(QGraphicsRectItem *item);

    QGraphicsRectItem *getRect() const { return rect; }
    QGraphicsItem *item() const override { return rect; }
    QPointF getTopLeft() const;
    QPointF getBottomRight() const;
    int getSceneWidth() const;
    int getSceneHeight() const;
    void setRect(const QRectF &r);
    /// Size, area and bounds from the two stored corners (first the top-left one).
    void adjustAfterSetOriginal();

protected:
    void moveItem(int dx, int dy, int threads) override;

private:
    QGraphicsRectItem *rect;
};

/// A polygon ROI; `poly` is the scene's polygon item, `originalPoly` an item of its own in original
/// coordinates that belongs to no scene and decides which pixels the ROI holds.
class PolyROI : public ROI {
public:
    /// `item` was drawn at zoom ratio `scale`: its vertices are original vertices times `scale`.
    PolyROI(QGraphicsPolygonItem *item, int scale);

    QGraphicsPolygonItem *getPoly() const { return poly; }
    QGraphicsItem *item() const override { return poly; }
    QGraphicsPolygonItem *getOriginalPoly() const { return originalPoly.get(); }
    /// The pixels of the polygon, column by column, each column from top to bottom (original pixels).
    const std::vector<QPoint> &getPixelSet() const { return pixelSet; }

    void setAfterCopy(int scale);
    void adjustAfterSet();

    void shiftX(int offset) override;
    void shiftY(int offset) override;

protected:
    void moveItem(int dx, int dy, int threads) override;

private:
    void computeFromScene(int scale);
    void rebuildOriginalPoly();

    QGraphicsPolygonItem *poly;
    std::unique_ptr<QGraphicsPolygonItem> originalPoly;
    std::vector<QPoint> pixelSet;
};
