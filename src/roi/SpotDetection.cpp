#include "roi/SpotDetection.h"

#include "base/Parallel.h"
#include "image/EdgeView.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace core {

namespace {

// Most boundaries per job of the moment test: a spot's boundary takes a microsecond or so.
constexpr std::size_t kContoursPerBlock = 256;

} // namespace

std::vector<QVector<QPoint>> detectSpots(const QImage &picture, int threshold, int threads)
{
    const cv::Mat gray = grayPicture(picture);
    if (gray.empty())
        return {};
    cv::Mat binary;
    cv::threshold(gray, binary, threshold, 255, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(binary, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);

    // Each block writes the verdicts of its own boundaries, so the order is kept whatever the timing.
    const std::size_t n = contours.size();
    std::vector<char> enclosing(n, 0);
    const auto testRange = [&contours, &enclosing](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            enclosing[i] = cv::moments(contours[i]).m00 != 0 ? 1 : 0;
    };
    if (n > 0) {
        const std::size_t parts = static_cast<std::size_t>(std::max(threads, 1));
        const std::size_t block = std::min(kContoursPerBlock, (n + parts - 1) / parts);
        std::vector<std::size_t> firsts;
        firsts.reserve((n + block - 1) / block);
        for (std::size_t first = 0; first < n; first += block)
            firsts.push_back(first);
        core::parallelMap(firsts, [&testRange, block, n](const std::size_t &first) {
            testRange(first, std::min(first + block, n));
        });
    }

    std::vector<QVector<QPoint>> spots;
    for (std::size_t i = 0; i < n; ++i) {
        if (!enclosing[i])
            continue;
        QVector<QPoint> points;
        points.reserve(static_cast<int>(contours[i].size()));
        for (const cv::Point &p : contours[i])
            points << QPoint(p.x, p.y);
        // OpenCV runs outer boundaries anticlockwise on the screen. A polygon drawn that way leaves the
        // pixels of its left border out of its fill, so a 6 x 6 spot would hold 4 x 5 pixels; the same
        // boundary run clockwise, from the same first point, holds the 5 x 5 its outline spans.
        if (cv::contourArea(contours[i], true) < 0) // oriented: negative when anticlockwise on the screen
            std::reverse(points.begin() + 1, points.end());
        spots.push_back(std::move(points));
    }
    return spots;
}

} // namespace core
