#pragma once

#include "image/ImageStack.h"

#include <QLineF>
#include <QPoint>
#include <QVector>
#include <array>
#include <cstdint>
#include <vector>

/// A straight line drawn on the image and the intensities sampled along it on every layer.
///
/// The line is held in scene coordinates at the zoom ratio of the model that holds it, and in original
/// coordinates (the scene end points x (1 / ratio), truncated toward zero). Its original end points never
/// change; only the model that holds it draws it anew at a zoom and samples it again, and announces that.
class CrossSection {
public:
    using Values = std::vector<std::int64_t>;

    /// A line drawn from `sceneLine`'s first to its second point at zoom ratio `scale`, without profiles.
    CrossSection(const QLineF &sceneLine, int scale);
    /// The same line with the profiles of every layer of `stack` at the given positions (original pixels).
    CrossSection(const QLineF &sceneLine, int scale, const core::ImageStack &stack,
                 const std::vector<QPoint> &positions);
    CrossSection(const CrossSection &) = delete;
    CrossSection &operator=(const CrossSection &) = delete;

    /// The line in scene coordinates, as the view draws it.
    const QLineF &sceneLine() const { return line; }
    const std::array<double, 2> &getX() const { return x; }
    const std::array<double, 2> &getY() const { return y; }
    /// The length of the scene line.
    double getLength() const { return length; }
    const std::vector<Values> &getPixelVal() const { return pixelVal; }
    /// Samples of layer i; empty when the record holds no list for that layer.
    const Values &getPixelValAt(int i) const;
    int getPixelValLen() const { return static_cast<int>(pixelVal.size()); }
    int getPixelValLenAt(int i) const { return static_cast<int>(getPixelValAt(i).size()); }
    const std::vector<int> &getxAxis() const { return xAxis; }
    const QVector<QPoint> &getOriginalCoord() const { return originalCoords; }

    /// The line drawn anew from its original end points at zoom ratio `scale` (scene coordinates).
    QLineF lineAt(int scale) const;

private:
    friend class MeasurementModel;
    /// Takes profiles read at the given number of positions.
    void setProfiles(std::vector<Values> profiles, std::vector<int> axis) noexcept;
    /// Takes a line that lineAt gave; the original end points stay. Its profiles are dropped.
    void redrawAs(const QLineF &l) noexcept;
    void setSceneLine(const QLineF &l) noexcept;

    double length = 0;
    std::vector<Values> pixelVal;
    std::array<double, 2> x{0, 0};
    std::array<double, 2> y{0, 0};
    QLineF line;
    QVector<QPoint> originalCoords;
    std::vector<int> xAxis;
};
