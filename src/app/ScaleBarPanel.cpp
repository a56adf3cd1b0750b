// The scale bar over the image.
#include "app/ScaleBarPanel.h"

#include "app/StatusLine.h"
#include "app/Texts.h"
#include "model/MeasurementModel.h"
#include "scalebar/ScaleBarGeometry.h"
#include "scene/GraphicsSceneScale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QSpinBox>

ScaleBarPanel::ScaleBarPanel(const Widgets &widgets, const PanelContext &context)
    : Panel(context), w(widgets), sceneScale(new GraphicsSceneScale(this))
{
    w.gvScalebarTop->setScene(sceneScale);
    w.gvScalebarTop->setSceneRect(0, 0, 791, 41);
    connect(&ctx.model, &MeasurementModel::stackChanged, this, &ScaleBarPanel::imageShown);
    connect(&ctx.model, &MeasurementModel::ratioChanged, this, &ScaleBarPanel::zoomed);
}

void ScaleBarPanel::wireControls()
{
    wire(w.cbScalePos, QOverload<int>::of(&QComboBox::currentIndexChanged), &ScaleBarPanel::scalePosChange);
    // A click on the check box changes its state first and reports the click afterwards: the bar is shown
    // or removed before the click's check for an image.
    wire(w.cbScale, &QCheckBox::stateChanged, &ScaleBarPanel::ScaleVisibilityClicked);
    wire(w.cbScale, &QCheckBox::clicked, &ScaleBarPanel::setCbScaleErrorMessage);
    wire(w.dbScale, QOverload<double>::of(&QDoubleSpinBox::valueChanged), &ScaleBarPanel::scaleValuesChanged);
    wire(w.ibScaleLength, QOverload<int>::of(&QSpinBox::valueChanged), &ScaleBarPanel::scaleValuesChanged);
    wire(sceneScale->c(), &Communicate::scaleWarning, &ScaleBarPanel::scaleWarning);
    wire(sceneScale->c(), &Communicate::scalebarChangePosition, &ScaleBarPanel::changeViewPosition);
}

void ScaleBarPanel::ScaleVisibilityClicked()
{
    if (w.cbScale->isChecked()) {
        sceneScale->setScale(w.dbScale->value());
        sceneScale->setScaleLen(w.ibScaleLength->value());
        sceneScale->createScale(true);
    } else {
        sceneScale->removeScale();
    }
}

void ScaleBarPanel::setCbScaleErrorMessage()
{
    ctx.status.clearError();
    if (!ctx.model.stack()) {
        ctx.status.setError(T(msg::noData));
        w.cbScale->setChecked(false);
    }
}

void ScaleBarPanel::scaleValuesChanged()
{
    ctx.status.clearError();
    if (!w.cbScale->isChecked())
        return;
    sceneScale->removeScale();
    sceneScale->setScale(w.dbScale->value());
    sceneScale->setScaleLen(w.ibScaleLength->value());
    sceneScale->createScale(true);
}

void ScaleBarPanel::scalePosChange()
{
    sceneScale->setScaleMode(w.cbScalePos->currentIndex());
    redrawScaleBar();
}

void ScaleBarPanel::redrawScaleBar()
{
    if (w.cbScale->isChecked())
        sceneScale->redrawScalebar();
}

void ScaleBarPanel::scaleWarning()
{
    ctx.status.setError(T("Scale too big! Please select a smaller one."));
}

void ScaleBarPanel::changeViewPosition()
{
    const int y = core::scaleViewY(sceneScale->getScaleMode(), ctx.model.zoomOneSize().height(),
                                   ctx.model.ratio(), w.gvView->y(), w.gvView->height());
    w.gvScalebarTop->move(10, y);
}

void ScaleBarPanel::loadStarts()
{
    w.gvScalebarTop->setStyleSheet(QStringLiteral("background: transparent"));
}

void ScaleBarPanel::imageShown()
{
    if (!ctx.model.stack())
        return;
    // The new image is shown at the model's ratio, 1.
    const QRectF rect(QPointF(0, 0), QSizeF(ctx.model.zoomOneSize()));
    sceneScale->setImageRect(rect);
    sceneScale->setImageCoords({rect.topLeft(), rect.bottomRight()});
    sceneScale->setRatio(ctx.model.ratio());
    if (w.cbScale->isChecked()) {
        w.cbScale->setChecked(false);
        w.cbScale->setChecked(true);
    }
}

void ScaleBarPanel::zoomed(int r)
{
    // The view is placed at once; the bar itself follows the image shown.
    positionScalebar();
    if (!ctx.model.stack())
        return;
    const QSizeF shown = QSizeF(ctx.model.zoomOneSize()) * r;
    sceneScale->setImageCoords({QPointF(0, 0), QPointF(shown.width(), shown.height())});
    sceneScale->setRatio(r);
    redrawScaleBar();
}

void ScaleBarPanel::positionScalebar()
{
    sceneScale->positionScalebar();
}
