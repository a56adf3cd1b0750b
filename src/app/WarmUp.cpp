#include "app/WarmUp.h"

#include "app/StartUp.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <vector>

namespace shell {

namespace {

// The first pictures of a 2048 x 2048 frame (its 16 MB colour picture among them) come from the
// allocator's own heap, not from mappings of their own: fresh, every page of them is faulted in while the
// user waits, three quarters of the first load. Blocks below the allocator's mapping
// threshold, and together below its trim threshold (reuseFreedMemory), come back to the heap when freed
// and stay there.
constexpr std::size_t kHeapBlock = std::size_t(8) << 20;
constexpr int kHeapBlocks = 6; // 48 MB: the first load and the one after it
constexpr std::size_t kPage = 4096;
// Faulted in per turn of the event loop: a few milliseconds, so that a command waits no longer.
constexpr std::size_t kPiece = std::size_t(1) << 20;

// The warm-up, from the window's first exposure (or, when none comes, a while after start-up) on. The
// memory is faulted in on this thread, the one that draws the pictures (so that they come from its heap),
// a piece per turn of the event loop: a command that comes meanwhile runs alone, as it would without the
// warm-up, and the pieces go on after it. Ends with its context, handing back the blocks it holds.
class WarmUpRun : public QObject {
public:
    WarmUpRun(QWindow *window, QObject *context) : QObject(context), m_window(window)
    {
        connect(&m_turns, &QTimer::timeout, this, [this] { touchPiece(); });
        if (!m_window || m_window->isExposed()) {
            QTimer::singleShot(0, this, [this] { start(); });
            return;
        }
        m_window->installEventFilter(this);
        QTimer::singleShot(kLatestMs, this, [this] { start(); });
    }

    ~WarmUpRun() override
    {
        for (std::size_t k = m_block; k < m_blocks.size(); ++k)
            std::free(m_blocks[k]);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed())
            start(); // its first piece after this exposure's paint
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
        // All taken before any is handed back, so that each is fresh memory.
        if (keepsFreedMemory())
            for (int k = 0; k < kHeapBlocks; ++k)
                if (void *block = std::malloc(kHeapBlock))
                    m_blocks.push_back(block);
        m_turns.start(0);
    }

    // One write on every page faults it in; the writes are volatile, as the blocks are freed unread. Each
    // block goes back as soon as it is in, for a load to take.
    void touchPiece()
    {
        if (m_block == m_blocks.size()) {
            m_turns.stop();
            deleteLater();
            return;
        }
        volatile auto *bytes = static_cast<volatile char *>(m_blocks[m_block]);
        const std::size_t end = m_offset + kPiece;
        for (; m_offset < end; m_offset += kPage)
            bytes[m_offset] = 0;
        if (m_offset >= kHeapBlock) {
            std::free(m_blocks[m_block]);
            ++m_block;
            m_offset = 0;
        }
    }

    QPointer<QWindow> m_window;
    QTimer m_turns;
    bool m_started = false;
    std::vector<void *> m_blocks;
    std::size_t m_block = 0;  // the first block not yet handed back
    std::size_t m_offset = 0; // how far it is in
};

} // namespace

void warmUpWhenIdle(QWidget &window, QObject *context)
{
    new WarmUpRun(window.windowHandle(), context);
}

} // namespace shell
