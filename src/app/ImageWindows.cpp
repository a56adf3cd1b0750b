#include "app/ImageWindows.h"

#include <QApplication>
#include <QGraphicsView>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <opencv2/highgui.hpp>

namespace imagewindows {

namespace {

// The windows opened through show(), by title. OpenCV makes one top-level widget per title and deletes it
// when its windows are destroyed, which clears the entry's pointer.
QHash<QString, QPointer<QWidget>> &opened()
{
    static QHash<QString, QPointer<QWidget>> windows;
    return windows;
}

// The top-level widget titled `title` that is not among `before`; null when there is none.
QWidget *newWindowTitled(const QString &title, const QWidgetList &before)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!before.contains(w) && w->windowTitle() == title)
            return w;
    return nullptr;
}

} // namespace

void show(const QString &title, const cv::Mat &picture)
{
    const std::string name = title.toStdString();
    QWidget *w = find(title);
    const QWidgetList before = w ? QWidgetList() : QApplication::topLevelWidgets();
    cv::namedWindow(name, cv::WINDOW_AUTOSIZE);
    cv::imshow(name, picture);
    if (!w) {
        w = newWindowTitled(title, before);
        if (!w)
            return;
        opened().insert(title, w);
    }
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
    const auto it = opened().constFind(title);
    return it == opened().constEnd() ? nullptr : it->data();
}

QList<QWidget *> all()
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &w : opened())
        if (w)
            out << w.data();
    return out;
}

void closeAll()
{
    if (!all().isEmpty())
        cv::destroyAllWindows();
    opened().clear();
}

} // namespace imagewindows
