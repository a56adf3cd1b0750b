#pragma once

#include "app/Panel.h"

#include <QRectF>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGraphicsView;
class QObject;
class QSpinBox;
class GraphicsSceneScale;

/// The scale bar: its scene in the narrow view over the image, and the controls that show and place it.
class ScaleBarPanel {
public:
    struct Widgets {
        QCheckBox *cbScale;
        QDoubleSpinBox *dbScale;
        QSpinBox *ibScaleLength;
        QComboBox *cbScalePos;
        QGraphicsView *gvScalebarTop;
        /// The image view, read for the bar's place.
        const QGraphicsView *gvView;
    };
    /// Makes the scale-bar scene, a child of `owner`, and puts it into its view.
    ScaleBarPanel(const Widgets &widgets, const PanelContext &context, QObject *owner);

    GraphicsSceneScale *scene() const { return sceneScale; }

    void ScaleVisibilityClicked();
    void setCbScaleErrorMessage();
    void scaleValuesChanged();
    void scalePosChange();
    void redrawScaleBar();
    void scaleWarning();
    void changeViewPosition();

    /// A load begins: the bar's view lets the image show through.
    void loadStarts();
    /// A new image of zoom-1 rectangle `rect` is shown: a bar on show is drawn anew for it.
    void imageShown(const QRectF &rect);
    /// The image is shown at ratio `r` over `shown`, its scene rectangle: the bar follows.
    void zoomed(const QRectF &shown, int r);
    /// The view is placed for the model's ratio at once, whether or not a bar is shown.
    void positionScalebar();

private:
    Widgets w;
    PanelContext ctx;
    GraphicsSceneScale *sceneScale;
};
