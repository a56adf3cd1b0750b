// The 3-D views on a platform that has no OpenGL: the commands say so instead of opening a window.
#include "GuiHarness.h"

#include "plots/PlotWindowBase.h"
#include "views3d/OpenGl.h"
#include "views3d/VolView.h"

#include <QTemporaryDir>
#include <QtTest>

class TestViews3dWithoutOpenGl : public QObject {
    Q_OBJECT

private slots:
    void commandsSaySo();
};

void TestViews3dWithoutOpenGl::commandsSaySo()
{
    if (views3d::openGlAvailable())
        QSKIP("The platform offers OpenGL here: nothing to check.");
    QVERIFY(!views3d::volumeOpenGlAvailable());
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("stack.py"));
    harness::writeBytes(path, harness::stackText({{{1, 2}, {3, 4}}, {{5, 6}, {7, -8}}}));
    harness::App app;
    QVERIFY(app.t->loadImage(path));

    ui(app.t).btnSurface->click();
    QCOMPARE(ui(app.t).lblErrors->text(),
             QStringLiteral("Unable to create Surface Plot! OpenGL is not available."));
    QVERIFY(PlotWindowBase::windows().isEmpty());

    app.t->views3d().render3D();
    QCOMPARE(ui(app.t).lblErrors->text(),
             QStringLiteral("Unable to create 3D rendering! OpenGL 2.1 or later is not available."));
    QCOMPARE(ui(app.t).lblWorking->text(), QStringLiteral("Idle..."));
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<VolumeWindow *>(w));

    // The slice viewer needs no OpenGL.
    app.t->views3d().showAxis();
    QVERIFY(app.t->views3d().dialog());
}

int main(int argc, char **argv)
{
    // The X11 platform without its OpenGL integration makes no OpenGL contexts.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication application(argc, argv);
    TestViews3dWithoutOpenGl test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_views3d_nogl.moc"
