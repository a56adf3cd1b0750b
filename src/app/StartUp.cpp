#include "app/StartUp.h"

#include "app/CommandGuard.h"
#include "app/TarvexController.h"
#include "app/WarmUp.h"
#include "base/FileNames.h"
#include "startup/WindowFit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>

#include <cstdio>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace shell {

namespace {
bool g_keepsFreedMemory = false;
} // namespace

void reuseFreedMemory()
{
#ifdef __GLIBC__
    g_keepsFreedMemory = true;
    // The defaults hand every freed block of a few hundred kilobytes back to the system and fault it in
    // again, page by page, at the next allocation: sampling, profiles and exports did so on every command.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

bool keepsFreedMemory()
{
    return g_keepsFreedMemory;
}

Tarvex *startUp(QMainWindow &window, const std::optional<QString> &file, const QSize &available,
                bool allFrames)
{
    auto *controller = new Tarvex(&window);
    controller->setReadAllFrames(allFrames);
    fitToScreen(window, available);
    window.show();
    window.setWindowTitle(QStringLiteral("Tarvex"));
    warmUpWhenIdle(window, controller);
    bool loaded = false;
    if (file)
        commands::run(*controller, [&] { loaded = controller->loadImage(*file); });
    if (file && !loaded) {
        const QString reason = controller->loadFailure();
        std::fprintf(stderr, "tarvex: cannot open %s: %s\n", core::shownNameText(*file).c_str(),
                     (reason.isEmpty() ? QStringLiteral("the load did not complete") : reason)
                         .toLocal8Bit()
                         .constData());
    }
    return controller;
}

Tarvex *startUp(QMainWindow &window, const std::optional<QString> &file, bool allFrames)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return startUp(window, file, screen ? screen->availableGeometry().size() : QSize(), allFrames);
}

QScrollArea *fitToScreen(QMainWindow &window, const QSize &available)
{
    const core::WindowFit fit = core::fitWindow(window.size(), available);
    if (!fit.scroll)
        return nullptr;

    // Lay the window out once at its full size, so that the layout keeps the size it has there.
    window.layout()->activate();
    QWidget *layoutWidget = window.takeCentralWidget();
    const QSize layoutSize = layoutWidget->size();

    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("scrollLayout"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(layoutWidget);
    layoutWidget->resize(layoutSize);
    window.setCentralWidget(area);
    window.resize(fit.size);
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
    return area;
}

} // namespace shell
