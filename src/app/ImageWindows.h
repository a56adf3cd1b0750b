#pragma once

#include <QList>
#include <QString>

#include <opencv2/core/mat.hpp>

class QWidget;

/// OpenCV's own image windows (highgui), one per title, shown next to the main window.
///
/// OpenCV's window system is built on Qt here: its windows are widgets of our application, painted by our
/// event loop, so showing a picture needs no loop of OpenCV's own (no cv::waitKey). Making a new window,
/// OpenCV lets pending events through once, for about a millisecond, while the window appears.
namespace imagewindows {

/// Shows `picture` in the image window titled `title` at one screen pixel per picture pixel, opening the
/// window if no window has that title and otherwise giving it the new picture (and showing it again if
/// the user had closed it). The window does not keep the program running once the main window is closed.
void show(const QString &title, const cv::Mat &picture);

/// The image window titled `title` that show() opened; null when there is none.
QWidget *find(const QString &title);

/// Every image window show() opened, open or closed by the user, in no particular order.
QList<QWidget *> all();

/// Deletes every image window.
void closeAll();

} // namespace imagewindows
