#pragma once

#include <QGraphicsScene>
#include <QImage>
#include <QPixmap>
#include <memory>
#include <vector>

class QGraphicsPixmapItem;
namespace core {
class LayerPictures;
}

/// A scene that shows one picture of a set of per-layer picture stores: the layer view of the main window
/// and the three planes of the stack slice viewer.
///
/// The stores hold every picture at zoom ratio 1: either lists of pictures, or the pictures of a stack's
/// layers, made when they are first shown. The layer item draws its picture through a scale
/// transform of the display ratio with nearest-neighbour sampling, so every image pixel shows as an exact
/// ratio x ratio square and no enlarged picture is ever made.
class PictureScene : public QGraphicsScene {
    Q_OBJECT
public:
    /// The three picture stores.
    enum class Store { Color, Gray, Threshold };

    explicit PictureScene(QObject *parent = nullptr);
    ~PictureScene() override;

    /// Replaces the colour and grey stores (zoom-1 pictures, index = layer).
    void setPictures(std::vector<QImage> colors, std::vector<QImage> grays);
    /// Replaces the threshold store.
    void setPixThresh(std::vector<QImage> pictures);
    /// Takes the three stores from the pictures of a stack's layers: colour, grey and, while it has a
    /// threshold, threshold.
    void setLayerPictures(std::shared_ptr<core::LayerPictures> pictures);
    const std::shared_ptr<core::LayerPictures> &layerPictures() const { return source; }
    /// Empties all three stores.
    void clearPixmaps();
    /// Picture i of a store at zoom ratio 1; a null picture for an index out of range. A layer's picture
    /// is made when it is first asked for; that throws when it cannot be made.
    QImage pictureAt(Store store, int i) const;
    int pictureCount(Store store) const;
    QPixmap getPixColorAt(int i) const { return QPixmap::fromImage(pictureAt(Store::Color, i)); }
    QPixmap getPixGrayAt(int i) const { return QPixmap::fromImage(pictureAt(Store::Gray, i)); }
    QPixmap getPixThreshAt(int i) const { return QPixmap::fromImage(pictureAt(Store::Threshold, i)); }

    int getOrigWidth() const { return originalWidth; }
    int getOrigHeight() const { return originalHeight; }
    void setOrigWidth(int w) { originalWidth = w; }
    void setOrigHeight(int h) { originalHeight = h; }

    /// Puts the two base items (an empty text item, then the layer item) into an empty scene.
    void addBaseItems(const QPixmap &picture);
    /// The item that shows the current layer; null before an image is shown.
    QGraphicsPixmapItem *layerItem() const { return pixmapItem; }
    /// Shows picture i of a store in the layer item; false, leaving the picture shown, when there is no
    /// memory for it.
    bool showPicture(Store store, int i);
    /// Shows the image at a display ratio: the layer item's transform and the scene rectangle
    /// (0, 0, W x ratio, H x ratio), W x H being the original size.
    void setDisplayRatio(int ratio);

protected:
    /// Removes every item; the stores stay.
    void removeAllItems();

private:
    const std::vector<QImage> &storeOf(Store store) const;

    std::vector<QImage> pixColor;
    std::vector<QImage> pixGray;
    std::vector<QImage> pixThresh;
    std::shared_ptr<core::LayerPictures> source;
    int originalWidth = 0;
    int originalHeight = 0;
    QGraphicsPixmapItem *pixmapItem = nullptr;
};
