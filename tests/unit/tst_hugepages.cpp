// Large blocks: mapped on huge-page boundaries, zero until written, writable to their last byte and backed
// by huge pages where the system allows it; containers with the allocator behave as ordinary vectors on
// both sides of the size from which blocks are mapped.
#include "image/HugePages.h"
#include "image/ImageStack.h"

#include <QFile>
#include <QtTest>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#include <sys/resource.h>
#endif

namespace {

constexpr std::size_t kPage = 4096;

#ifdef __linux__
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// AnonHugePages of the mapping that holds @p address, in kB (-1 when it is not found).
long long anonHugePagesAt(const void *address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QByteArray first = line.left(line.indexOf(' '));
        if (first.endsWith(':')) { // a field of the current mapping
            if (inside && first == "AnonHugePages:")
                return line.mid(first.size()).trimmed().split(' ').front().toLongLong();
            continue;
        }
        const QList<QByteArray> range = first.split('-'); // a mapping: start-end in hexadecimal
        if (range.size() == 2)
            inside = at >= range[0].toULongLong(nullptr, 16) && at < range[1].toULongLong(nullptr, 16);
    }
    return -1;
}

bool transparentHugePagesOnRequest()
{
    QFile setting(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    if (!setting.open(QIODevice::ReadOnly))
        return false;
    const QByteArray value = setting.readAll();
    return value.contains("[always]") || value.contains("[madvise]");
}
#endif

} // namespace

class TestHugePages : public QObject {
    Q_OBJECT

private slots:
    void blocks_data();
    void blocks();
    void vectorsAcrossTheThreshold();
    void largeBlocksGetHugePages();
    void populatedMemoryIsWrittenWithoutFaults();
};

void TestHugePages::blocks_data()
{
    QTest::addColumn<qulonglong>("bytes");
    QTest::newRow("one byte") << qulonglong(1);
    QTest::newRow("one page") << qulonglong(kPage);
    QTest::newRow("just below a huge page") << qulonglong(core::kHugePageBytes - 1);
    QTest::newRow("one huge page") << qulonglong(core::kHugePageBytes);
    QTest::newRow("one byte more") << qulonglong(core::kHugePageBytes + 1);
    QTest::newRow("a 2048 x 2048 layer and a bit") << qulonglong(2048 * 2048 * 8 + 123);
}

void TestHugePages::blocks()
{
    QFETCH(qulonglong, bytes);
    const auto n = static_cast<std::size_t>(bytes);
    auto *block = static_cast<unsigned char *>(core::mapLargeBlock(n));
    QVERIFY(block);
#ifdef __linux__
    QCOMPARE(reinterpret_cast<std::uintptr_t>(block) % core::kHugePageBytes, std::uintptr_t(0));
    for (std::size_t i = 0; i < n; i += kPage)
        QCOMPARE(block[i], static_cast<unsigned char>(0));
    QCOMPARE(block[n - 1], static_cast<unsigned char>(0));
#endif
    std::memset(block, 0xA5, n);
    QCOMPARE(block[n - 1], static_cast<unsigned char>(0xA5));
    core::unmapLargeBlock(block, n);
    core::unmapLargeBlock(nullptr, n); // ignored
}

void TestHugePages::vectorsAcrossTheThreshold()
{
    // Grows from small blocks to mapped ones, then shrinks back: every block goes back the way it came.
    const std::size_t count = 3 * core::kHugePageBytes / sizeof(std::int64_t) + 5;
    core::LayerValues values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(static_cast<std::int64_t>(i) - 7);
    for (std::size_t i = 0; i < count; i += 997)
        QCOMPARE(values[i], static_cast<std::int64_t>(i) - 7);
    QCOMPARE(values.back(), static_cast<std::int64_t>(count) - 8);

    core::LayerValues copy = values;
    QVERIFY(copy == values);
    copy.resize(10);
    copy.shrink_to_fit();
    QCOMPARE(copy.size(), std::size_t(10));
    QCOMPARE(copy[9], std::int64_t(2));

    // A new layer reads as zero everywhere, small or large.
    for (const int side : {3, 512, 700}) {
        const core::Layer layer(side, side);
        QCOMPARE(layer.values.size(), std::size_t(side) * std::size_t(side));
        QCOMPARE(std::accumulate(layer.values.begin(), layer.values.end(), std::int64_t(0)), std::int64_t(0));
    }
}

void TestHugePages::largeBlocksGetHugePages()
{
#ifdef __linux__
    if (!transparentHugePagesOnRequest())
        QSKIP("transparent huge pages are switched off on this system");
    const std::size_t bytes = 4 * core::kHugePageBytes;
    auto *block = static_cast<unsigned char *>(core::mapLargeBlock(bytes));
    QVERIFY(block);
    for (std::size_t i = 0; i < bytes; i += kPage)
        block[i] = 1;
    const long long hugeKb = anonHugePagesAt(block);
    core::unmapLargeBlock(block, bytes);
    QVERIFY2(hugeKb > 0, qPrintable(QStringLiteral("AnonHugePages: %1 kB").arg(hugeKb)));
#else
    QSKIP("huge pages are asked for on Linux only");
#endif
}

void TestHugePages::populatedMemoryIsWrittenWithoutFaults()
{
    QVERIFY(!core::populateForWriting(nullptr, kPage));
    int one = 0;
    QVERIFY(!core::populateForWriting(&one, 0));
#ifdef __linux__
    // Shared memory, as a window's pixels on X11 are, in small pages; the range starts and ends inside a
    // page, and those two pages count too.
    constexpr std::size_t pages = 256;
    const std::size_t bytes = pages * kPage;
    void *mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    QVERIFY(mapped != MAP_FAILED);
    auto *block = static_cast<unsigned char *>(mapped);
    block[bytes / 2] = 7;
    if (!core::populateForWriting(block + 100, bytes - 200)) {
        munmap(mapped, bytes);
        QSKIP("this kernel cannot populate memory ahead (Linux 5.14 or later can)");
    }
    QCOMPARE(block[bytes / 2], static_cast<unsigned char>(7)); // contents are kept
    std::vector<unsigned char> resident(pages);
    QCOMPARE(mincore(mapped, bytes, resident.data()), 0);
    for (std::size_t p = 0; p < pages; ++p)
        QVERIFY2(resident[p] & 1, qPrintable(QStringLiteral("page %1 is not present").arg(p)));
    // Writing every page now costs (almost) no page faults; instrumentation such as AddressSanitizer's
    // shadow memory may fault a few pages of its own, against one a page without the call.
    const long before = minorFaults();
    for (std::size_t i = 0; i < bytes; i += kPage)
        block[i] = 1;
    block[bytes - 1] = 1;
    const long faults = minorFaults() - before;
    munmap(mapped, bytes);
    QVERIFY2(
        faults < long(pages / 4),
        qPrintable(QStringLiteral("%1 page faults while writing %2 populated pages").arg(faults).arg(pages)));
#endif
}

QTEST_GUILESS_MAIN(TestHugePages)
#include "tst_hugepages.moc"
