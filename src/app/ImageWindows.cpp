#include "app/ImageWindows.h"

#include "image/HugePages.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QGraphicsView>
#include <QImage>
#include <QWidget>

#include <opencv2/highgui.hpp>

namespace imagewindows {

namespace {

bool isImageWindow(const QWidget *w)
{
    return qstrcmp(w->metaObject()->className(), "CvWindow") == 0;
}

// An image window is painted whole, and the first time at a new size its pixel store is new memory: about
// 17 MB for a 2048 x 2048 picture. Where the window system shares those pixels with the X server, every 4 kB
// of them would stop that paint at a page fault of its own. Watching the window and its picture area, this
// makes a new store's pages present in one call when the first of them is painted, before the picture is
// copied in; the painting itself is left to Qt as it is.
class PixelStoreFiller : public QObject {
public:
    explicit PixelStoreFiller(QWidget *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            prepare();
        return false;
    }

private:
    void prepare()
    {
        QBackingStore *store = m_window->backingStore();
        QPaintDevice *device = store ? store->paintDevice() : nullptr;
        if (!device || device->devType() != QInternal::Image)
            return;
        auto *pixels = static_cast<QImage *>(device);
        const uchar *first = pixels->constBits();
        if (first == m_filled && pixels->sizeInBytes() == m_filledBytes)
            return;
        m_filled = first;
        m_filledBytes = pixels->sizeInBytes();
        // Not bits(): that would copy pixels shared with anyone else. The call writes nothing.
        core::populateForWriting(const_cast<uchar *>(first), static_cast<std::size_t>(m_filledBytes));
    }

    QWidget *m_window;
    const uchar *m_filled = nullptr;
    qsizetype m_filledBytes = 0;
};

} // namespace

void show(const QString &title, const cv::Mat &picture)
{
    const std::string name = title.toStdString();
    const bool opened = find(title) == nullptr;
    cv::namedWindow(name, cv::WINDOW_AUTOSIZE);
    cv::imshow(name, picture);
    QWidget *w = find(title);
    if (!w)
        return;
    auto *view = w->findChild<QGraphicsView *>();
    if (opened) {
        auto *filler = new PixelStoreFiller(w);
        w->installEventFilter(filler);
        if (view)
            view->viewport()->installEventFilter(filler);
    }
    // A window the user may leave open must not keep the program alive once the main window has closed.
    w->setAttribute(Qt::WA_QuitOnClose, false);
    if (view) {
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
