#pragma once

#include "app/Panel.h"

#include <QRectF>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGraphicsView;
class QSpinBox;
class GraphicsSceneScale;

/// The scale bar: its scene in the narrow view over the image, and the controls that show and place it.
/// The bar follows the model's image and zoom.
class ScaleBarPanel : public Panel {
    Q_OBJECT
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
    /// Makes the scale-bar scene and puts it into its view.
    ScaleBarPanel(const Widgets &widgets, const PanelContext &context);

    GraphicsSceneScale *scene() const { return sceneScale; }

    void ScaleVisibilityClicked();
    void setCbScaleErrorMessage();
    void scaleValuesChanged();
    void scalePosChange();
    void redrawScaleBar();
    void scaleWarning();
    void changeViewPosition();
    /// The view is placed for the model's ratio at once, whether or not a bar is shown.
    void positionScalebar();

    /// A load begins: the bar's view lets the image show through.
    void loadStarts();

private:
    void wireControls() override;
    /// A new image is shown: a bar on show is drawn anew for it.
    void imageShown();
    /// The image is shown at another ratio: the bar follows.
    void zoomed(int r);

    Widgets w;
    GraphicsSceneScale *sceneScale;
};
