#pragma once

#include "image/ImageStack.h"
#include "image/Render.h"

#include <QImage>
#include <QRgb>
#include <QVector>

#include <vector>

namespace core {

/// @brief The three families of orthogonal planes through a stack of L layers of R rows and C columns.
///
/// | family | one plane per | planes | element at (image row y, image column x) of plane k | W x H |
/// | XY     | layer         | L      | stack[k][y][x]                                       | C x R |
/// | YZ     | column        | C      | stack[x][y][k] (the layer grows to the right)        | L x R |
/// | XZ     | row           | R      | stack[y][k][x] (the layer grows downward)            | C x L |
enum class PlaneFamily { XY, YZ, XZ };

/// @brief Number of planes of a family: L, C or R; 0 for an empty stack.
int planeCount(const ImageStack &stack, PlaneFamily family);

/// @brief Plane k of a family as a layer of its own (rows x cols = H x W of the table above).
Layer planeOf(const ImageStack &stack, PlaneFamily family, int k);

/// @brief Grey level of the slice viewer: floor(0.3 red + 0.59 green + 0.11 blue), computed in double
/// precision and truncated toward zero. White stays 255.
int sliceGrayLevel(QRgb c);

/// @brief The colour table of a plane's grey picture: (g, g, g), opaque, with g = sliceGrayLevel of each
/// viridis colour.
const QVector<QRgb> &sliceGrayTable();

/// @brief The two pictures of one plane, at zoom 1. Both are Format_Indexed8 on one shared block of colour
/// indices: the colour picture with the viridis table, the grey picture with sliceGrayTable(), so that every
/// grey pixel is the slice grey level of the colour pixel at its place.
struct PlanePictures {
    QImage color;
    QImage gray;
};

/// @brief The pictures of every plane of the three families, each list in plane order.
struct SlicePictures {
    std::vector<PlanePictures> xy;
    std::vector<PlanePictures> yz;
    std::vector<PlanePictures> xz;

    const std::vector<PlanePictures> &of(PlaneFamily family) const;
};

/// @brief Renders every plane of the three families on the global thread pool, each as the image renderer
/// renders a layer: the colour picture of plane k is, pixel for pixel, renderLayer(planeOf(stack, family,
/// k)).color, and its grey picture shows sliceGrayLevel of each colour pixel. Results are in plane order.
/// Throws ReadError for an empty stack or layers of different sizes.
SlicePictures renderSlicePlanes(const ImageStack &stack);

} // namespace core
