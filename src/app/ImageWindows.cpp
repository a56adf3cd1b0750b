#include "app/ImageWindows.h"

#include <QApplication>
#include <QGraphicsView>
#include <QWidget>

#include <opencv2/highgui.hpp>

namespace imagewindows {

namespace {

bool isImageWindow(const QWidget *w)
{
    return qstrcmp(w->metaObject()->className(), "CvWindow") == 0;
}

} // namespace

void show(const QString &title, const cv::Mat &picture)
{
    const std::string name = title.toStdString();
    cv::namedWindow(name, cv::WINDOW_AUTOSIZE);
    cv::imshow(name, picture);
    QWidget *w = find(title);
    if (!w)
        return;
    // A window the user may leave open must not keep the program alive once the main window has closed.
    w->setAttribute(Qt::WA_QuitOnClose, false);
    if (auto *view = w->findChild<QGraphicsView *>()) {
        // OpenCV's view grows to the width of the tool bar above it and to the least size of a scroll
        // area, and stretches a smaller picture to fill it; held at the picture's size it shows every
        // picture pixel as one screen pixel.
        view->setFixedSize(picture.cols, picture.rows);
        // The picture covers the whole view: no background to fill first.
        view->viewport()->setAutoFillBackground(false);
        view->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    }
}

QWidget *find(const QString &title)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (isImageWindow(w) && w->objectName() == title)
            return w;
    return nullptr;
}

QList<QWidget *> all()
{
    QList<QWidget *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (isImageWindow(w))
            out << w;
    return out;
}

void closeAll()
{
    if (!all().isEmpty())
        cv::destroyAllWindows();
}

} // namespace imagewindows
