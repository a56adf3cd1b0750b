#pragma once

#include "commands/CommandGuard.h"
#include "image/ImageStack.h"

#include <QImage>
#include <QObject>
#include <QRgb>

#include <memory>

class QCheckBox;
class QDialog;
class QGraphicsView;
class QLabel;
class QScrollArea;
class QScrollBar;
class QSize;
class QSpinBox;
class Ui_Dialog;
class PictureScene;

/// The stack slice viewer: the layers of a stack (XY), its cuts along every column (YZ) and along every
/// row (XZ), each family in a view of its own with a slider, a grey toggle and an enlargement factor.
///
/// It keeps the stack it was opened with, which no later load changes. Every plane is rendered once, in
/// colour and in grey, when the planes are built; browsing, the grey toggle and the enlargement only show
/// prepared zoom-1 pictures. The enlargement draws the picture through a scale transform of the factor with
/// nearest-neighbour sampling, so each element shows as an exact factor x factor square.
///
/// The dialog layout (Ui_Dialog) is private: its users run the four steps constructor, setupUi, initialize
/// and readData, and reach the widgets by their object names. Pointer input on the views does nothing.
///
/// The controls run their commands through the guard, which reports where the viewer's opener says: the
/// viewer has no error line of its own.
class StackDataGUI : public QObject {
    Q_OBJECT
public:
    /// Creates the three scenes. The commands report to `reporter` (the main window's error line); without
    /// one, a command that fails changes nothing and says nothing.
    explicit StackDataGUI(QObject *parent = nullptr, commands::Reporter *reporter = nullptr);
    ~StackDataGUI() override;

    /// Builds the layout on `dialog`.
    void setupUi(QDialog *dialog);
    /// Connects the three enlargement factors.
    void initialize();
    /// Keeps the stack, builds the pictures of every plane and shows the first plane of each family. Every
    /// window of the plotting facility is closed first. The layers must all have one size.
    void readData(std::shared_ptr<const core::ImageStack> stack);
    /// On a screen whose `available` size is smaller than `dialog` (1499 x 1068), shows the dialog's fixed
    /// layout inside a scroll area and makes the dialog fit the screen (maximised, and no larger than
    /// `available`), so that every control can be scrolled to, also after the dialog is made smaller.
    /// Every widget keeps its place and size in the layout, and a control that takes the keyboard focus is
    /// scrolled wholly into view. On a large enough screen, or an unknown one
    /// (empty size), nothing changes. Call it once, after setupUi and before the dialog is shown. Returns
    /// the scroll area, or nullptr when the dialog fits as it is.
    static QScrollArea *fitToScreen(QDialog *dialog, const QSize &available);

    /// Apply the family's enlargement factor.
    void resizeXY();
    void resizeYZ();
    void resizeXZ();
    /// Show the family's current plane in grey or in colour, by its check box.
    void setXYGray();
    void setYZGray();
    void setXZGray();
    /// Follow the family's slider: its counter and its plane.
    void imgScaleBarXYChanged();
    void imgScaleBarYZChanged();
    void imgScaleBarXZChanged();

    /// The grey triple (g, g, g), opaque, of pixel (x, y): g = floor(0.3 red + 0.59 green + 0.11 blue).
    static QRgb getGrayValue(const QImage &image, int x, int y);

    // State, read-only
    /// L, R and C of the stack the planes were built from.
    int stack_size_sz() const { return m_sizeZ; }
    int stack_size_sy() const { return m_sizeY; }
    int stack_size_sx() const { return m_sizeX; }
    /// The viewer's copy of the stack.
    const core::ImageStack &matrix() const { return *m_matrix; }
    PictureScene *sceneXY() const { return m_sceneXY; }
    PictureScene *sceneYZ() const { return m_sceneYZ; }
    PictureScene *sceneXZ() const { return m_sceneXZ; }

private:
    /// The widgets and the scene of one family.
    struct Family {
        PictureScene *scene = nullptr;
        QGraphicsView *view = nullptr;
        QLabel *counter = nullptr;
        QScrollBar *slider = nullptr;
        QCheckBox *gray = nullptr;
        QSpinBox *factor = nullptr;
        int planes = 0;
    };

    /// The family's current plane (slider value - 1), grey or colour by its check box; throws
    /// std::bad_alloc, leaving the picture shown, when there is no memory for it.
    static void showPlane(const Family &f);
    static void browse(const Family &f);
    static void enlarge(const Family &f);

    std::unique_ptr<Ui_Dialog> ui;
    commands::Reporter &reporter;
    PictureScene *m_sceneXY;
    PictureScene *m_sceneYZ;
    PictureScene *m_sceneXZ;
    Family xy;
    Family yz;
    Family xz;
    std::shared_ptr<const core::ImageStack> m_matrix;
    int m_sizeZ = 0;
    int m_sizeY = 0;
    int m_sizeX = 0;
};
