#pragma once

#include "app/Panel.h"

#include <QPointer>
#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;

/// The stack slice viewer, the surface plot and the volume view.
class Views3dPanel : public Panel {
    Q_OBJECT
public:
    struct Widgets {
        QPushButton *btnShowAxis;
        QPushButton *btnSurface;
        QPushButton *btnRender;
        QLabel *lbl3DThreshlower;
        QLabel *lbl3DThreshUpper;
        QSpinBox *ib3DThreshLower;
        QSpinBox *ib3DThreshUpper;
    };
    /// `window` is the main window, the slice viewer's parent. The volume view's controls show on Windows
    /// only.
    Views3dPanel(const Widgets &widgets, const PanelContext &context, QWidget *window);

    /// The slice viewer opened last, while it is open.
    QDialog *dialog() const;

    void showAxis();
    void createSurfaceClicked();
    void createSurface();
    void render3D();

private:
    void wireControls() override;

    Widgets w;
    QWidget *window;
    QPointer<QDialog> viewer;
};
