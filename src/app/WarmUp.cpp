#include "app/WarmUp.h"

#include "app/StartUp.h"
#include "image/Render.h"

#include <QEvent>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <vector>

namespace shell {

namespace {

// The fit of a layer size is made once, when a layer of that size is first drawn: for a full camera frame,
// 32 MB of tables, about half of the first load. A load that asks for it while it is being made waits for
// it.
constexpr int kCameraSide = 2048;

// The first pictures of a 2048 x 2048 frame (colour, grey and the screen's copy) come from the allocator's
// own heap, not from mappings of their own: fresh, every page of them is faulted in while the user waits,
// the other half of the first load (as are the fit's tables when the fit is made then). Blocks below the
// allocator's mapping threshold, and together below its trim threshold (reuseFreedMemory), come back to the
// heap when freed and stay there.
constexpr std::size_t kHeapBlock = std::size_t(8) << 20;
constexpr int kHeapBlocks = 6; // 48 MB: the first load and the one after it

// Taken on the thread that draws the pictures, so that they come from its heap.
std::vector<void *> takeHeapBlocks()
{
    std::vector<void *> blocks;
    if (!keepsFreedMemory())
        return blocks;
    for (int k = 0; k < kHeapBlocks; ++k)
        if (void *block = std::malloc(kHeapBlock))
            blocks.push_back(block);
    return blocks;
}

// One write on every page faults it in; the writes are volatile, as the block is freed unread.
void touchPages(void *block)
{
    constexpr std::size_t kPage = 4096;
    volatile auto *bytes = static_cast<volatile char *>(block);
    for (std::size_t i = 0; i < kHeapBlock; i += kPage)
        bytes[i] = 0;
}

// One step after the other, on one worker: the other core stays free for a command that comes meanwhile.
// The memory first: a load that comes at once then finds part of it ready and makes the fit itself, which
// is quicker than waiting for a worker that shares the cores with it (measured in bench_firstload).
void warmOnPool(const std::vector<void *> &blocks)
{
    // Each block back as soon as it is in, for a load under way to take.
    for (void *block : blocks) {
        touchPages(block);
        std::free(block);
    }
    try {
        (void)core::layerFit(kCameraSide, kCameraSide);
    } catch (...) {
        // Made again by the first load that needs it.
    }
}

// Runs the steps from the event loop once, after the window's first exposure or, when none comes, after
// a while. Ends with its context.
class Starter : public QObject {
public:
    Starter(QWindow *window, QObject *context) : QObject(context), m_window(window)
    {
        m_window->installEventFilter(this);
        QTimer::singleShot(kLatestMs, this, [this] { start(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed())
            start();
        return false;
    }

private:
    static constexpr int kLatestMs = 2000;

    void start()
    {
        if (m_started)
            return;
        m_started = true;
        if (m_window)
            m_window->removeEventFilter(this);
        // After the paint of this exposure.
        QTimer::singleShot(0, parent(), warmUp);
        deleteLater();
    }

    QPointer<QWindow> m_window;
    bool m_started = false;
};

} // namespace

void warmUp()
{
    QThreadPool::globalInstance()->start([blocks = takeHeapBlocks()] { warmOnPool(blocks); });
}

void warmUpWhenIdle(QWidget &window, QObject *context)
{
    QWindow *handle = window.windowHandle();
    if (!handle || handle->isExposed()) {
        QTimer::singleShot(0, context, warmUp);
        return;
    }
    new Starter(handle, context);
}

} // namespace shell
