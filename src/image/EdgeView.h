#pragma once

#include <QImage>

#include <opencv2/core/mat.hpp>

namespace core {

/// @brief Grey picture of a picture as OpenCV converts colour to grey (cv::cvtColor on its red, green and
/// blue): 8 bits, one channel, of the picture's size, in memory of its own. A Format_Grayscale8 picture is
/// taken as it is, which is what the conversion makes of its grey colours. Empty for a null picture.
cv::Mat grayPicture(const QImage &picture);

/// @brief Whether cv::GaussianBlur takes a square kernel of k x k: k odd and positive.
constexpr bool validBlurKernel(int k)
{
    return k > 0 && k % 2 == 1;
}

/// @brief The four pictures of the edge inspection of one layer, each 8 bits and one channel.
struct EdgePictures {
    cv::Mat gray;         ///< the grey picture G
    cv::Mat edges;        ///< Canny edges of G
    cv::Mat blurred;      ///< G after the Gaussian blur; empty when the kernel size is not valid
    cv::Mat blurredEdges; ///< Canny edges of the blurred picture; empty when blurred is
};

/// @brief The edge inspection of a colour picture: G = grayPicture(color); Canny edges of G with the
/// thresholds lower and upper (aperture 3, L1 gradient norm); G blurred with a kernel of kernel x kernel and
/// sigma in both directions (sigma 0: derived from the kernel size), and the Canny edges of that. The
/// blurred pair is left empty when validBlurKernel(kernel) is false.
EdgePictures edgePictures(const QImage &color, int lower, int upper, int kernel, double sigma);

} // namespace core
