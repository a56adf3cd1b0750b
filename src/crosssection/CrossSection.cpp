#include "crosssection/CrossSection.h"

#include "roi/Sampling.h"
#include "stats/Rounding.h"

CrossSection::CrossSection(const QLineF &sceneLine, int scale)
{
    setSceneLine(sceneLine, scale);
}

void CrossSection::setSceneLine(const QLineF &l, int scale)
{
    line = l;
    x = {l.x1(), l.x2()};
    y = {l.y1(), l.y2()};
    length = l.length();
    originalCoords = {QPoint(core::sceneToOriginalTrunc(x[0], scale), core::sceneToOriginalTrunc(y[0], scale)),
                      QPoint(core::sceneToOriginalTrunc(x[1], scale), core::sceneToOriginalTrunc(y[1], scale))};
}

const CrossSection::Values &CrossSection::getPixelValAt(int i) const
{
    static const Values none;
    if (i < 0 || static_cast<std::size_t>(i) >= pixelVal.size())
        return none;
    return pixelVal[static_cast<std::size_t>(i)];
}

void CrossSection::sample(const core::ImageStack &stack, const std::vector<QPoint> &positions)
{
    pixelVal = core::samplePoints(stack, positions);
    xAxis.clear();
    xAxis.reserve(positions.size());
    for (std::size_t n = 0; n < positions.size(); ++n)
        xAxis.push_back(static_cast<int>(n));
}

void CrossSection::redraw(int scale)
{
    const QPoint a = originalCoords[0];
    const QPoint b = originalCoords[1];
    setSceneLine(QLineF(double(a.x()) * scale, double(a.y()) * scale, double(b.x()) * scale,
                        double(b.y()) * scale),
                 scale);
    pixelVal.clear();
    xAxis.clear();
}
