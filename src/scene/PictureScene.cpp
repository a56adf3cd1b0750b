#include "scene/PictureScene.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsSimpleTextItem>

PictureScene::PictureScene(QObject *parent) : QGraphicsScene(parent) {}

PictureScene::~PictureScene() = default;

const std::vector<QImage> &PictureScene::storeOf(Store store) const
{
    switch (store) {
    case Store::Gray:
        return pixGray;
    case Store::Threshold:
        return pixThresh;
    case Store::Color:
        break;
    }
    return pixColor;
}

void PictureScene::setPictures(std::vector<QImage> colors, std::vector<QImage> grays)
{
    pixColor = std::move(colors);
    pixGray = std::move(grays);
}

void PictureScene::setPixThresh(std::vector<QImage> pictures)
{
    pixThresh = std::move(pictures);
}

void PictureScene::clearPixmaps()
{
    pixColor.clear();
    pixGray.clear();
    pixThresh.clear();
}

const QImage &PictureScene::pictureAt(Store store, int i) const
{
    static const QImage none;
    const std::vector<QImage> &pictures = storeOf(store);
    if (i < 0 || static_cast<std::size_t>(i) >= pictures.size())
        return none;
    return pictures[static_cast<std::size_t>(i)];
}

int PictureScene::pictureCount(Store store) const
{
    return static_cast<int>(storeOf(store).size());
}

void PictureScene::addBaseItems(const QPixmap &picture)
{
    addSimpleText(QString());
    pixmapItem = addPixmap(picture);
    pixmapItem->setTransformationMode(Qt::FastTransformation);
}

bool PictureScene::showPicture(Store store, int i)
{
    if (!pixmapItem)
        return true;
    const QImage &picture = pictureAt(store, i);
    QPixmap shown = QPixmap::fromImage(picture);
    // Qt answers a picture it has no memory for with an empty one: the picture shown stays.
    if (shown.isNull() && !picture.isNull())
        return false;
    pixmapItem->setPixmap(shown);
    return true;
}

void PictureScene::setDisplayRatio(int ratio)
{
    if (pixmapItem)
        pixmapItem->setTransform(QTransform::fromScale(ratio, ratio));
    setSceneRect(0, 0, double(originalWidth) * ratio, double(originalHeight) * ratio);
}

void PictureScene::removeAllItems()
{
    pixmapItem = nullptr;
    clear();
}
