// Large blocks: mapped on huge-page boundaries, zero until written, writable to their last byte and backed
// by huge pages where the system allows it; layer values behave as ordinary vectors on
// both sides of the size from which blocks are mapped.
#include "image/HugePages.h"
#include "image/ImageStack.h"

#include <QFile>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>

namespace {

constexpr std::size_t kPage = 4096;

#ifdef __linux__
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
    void regrownValuesAreZero_data();
    void regrownValuesAreZero();
    void valuesMoveAndCompare();
    void valueWidth_data();
    void valueWidth();
    void widthsCompareByValue();
    void arenaLayersOutliveTheArena();
    void largeBlocksGetHugePages();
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

void TestHugePages::regrownValuesAreZero_data()
{
    QTest::addColumn<qulonglong>("count");
    QTest::newRow("small block") << qulonglong(1000);
    QTest::newRow("mapped block") << qulonglong(3 * core::kHugePageBytes / sizeof(std::int64_t));
}

// Shrinking keeps the block; growing again within it must not bring the old values back.
void TestHugePages::regrownValuesAreZero()
{
    QFETCH(qulonglong, count);
    const auto n = static_cast<std::size_t>(count);
    core::LayerValues values(n, -3);
    QCOMPARE(values.size(), n);
    QCOMPARE(values.back(), std::int64_t(-3));
    values.resize(n / 2);
    values.resize(n);
    QCOMPARE(values[n / 2 - 1], std::int64_t(-3));
    QCOMPARE(
        std::accumulate(values.begin() + static_cast<std::ptrdiff_t>(n / 2), values.end(), std::int64_t(0)),
        std::int64_t(0));
    values.clear();
    values.resize(2);
    QCOMPARE(values, (core::LayerValues{0, 0}));
}

void TestHugePages::valuesMoveAndCompare()
{
    core::LayerValues a{1, 2, 3};
    const core::LayerValues &same = a;
    a = same; // assigned to itself
    QCOMPARE(a, (core::LayerValues{1, 2, 3}));
    QVERIFY(a != (core::LayerValues{1, 2}));
    QVERIFY(a != (core::LayerValues{1, 2, 4}));
    core::LayerValues b = std::move(a);
    QVERIFY(a.empty());
    QCOMPARE(b, (core::LayerValues{1, 2, 3}));
    a = {7};
    b = std::move(a);
    QCOMPARE(b, (core::LayerValues{7}));
    QVERIFY(core::LayerValues() == core::LayerValues(0));
}

void TestHugePages::valueWidth_data()
{
    constexpr qint64 lo32 = std::numeric_limits<std::int32_t>::min();
    constexpr qint64 hi32 = std::numeric_limits<std::int32_t>::max();
    QTest::addColumn<QVector<qint64>>("values");
    QTest::addColumn<bool>("wide");
    QTest::newRow("camera values") << QVector<qint64>{0, 65535, 17} << false;
    QTest::newRow("both 32-bit limits") << QVector<qint64>{lo32, hi32, -1} << false;
    QTest::newRow("one above the range, last") << QVector<qint64>{1, 2, hi32 + 1} << true;
    QTest::newRow("one below the range, first") << QVector<qint64>{lo32 - 1, 5, 6} << true;
    QTest::newRow("64-bit limits") << QVector<qint64>{std::numeric_limits<qint64>::min(), 0,
                                                      std::numeric_limits<qint64>::max()}
                                   << true;
}

// Values are held 4 bytes wide until one does not fit; however they arrive, they read back unchanged.
void TestHugePages::valueWidth()
{
    QFETCH(QVector<qint64>, values);
    QFETCH(bool, wide);
    const std::size_t n = std::size_t(values.size());

    core::LayerValues pushed;
    for (qint64 v : values)
        pushed.push_back(v);
    core::LayerValues set(n); // zeros, narrow
    QVERIFY(!set.isWide());
    for (std::size_t k = 0; k < n; ++k)
        set.set(k, values[int(k)]);
    const core::LayerValues listed{values[0], values[1], values[2]};
    core::LayerValues assigned(n, 0);
    assigned.assign(n, values.back());

    for (const core::LayerValues *v : std::array<const core::LayerValues *, 3>{&pushed, &set, &listed}) {
        QCOMPARE(v->isWide(), wide);
        QCOMPARE(v->valueBytes(), wide ? std::size_t(8) : std::size_t(4));
        QCOMPARE(QVector<qint64>(v->begin(), v->end()), values);
        for (std::size_t k = 0; k < n; ++k)
            QCOMPARE(v->value(k), values[int(k)]);
    }
    QCOMPARE(assigned.isWide(), !core::LayerValues::fitsNarrow(values.back()));
    QVERIFY(std::all_of(assigned.cbegin(), assigned.cend(), [&](qint64 x) { return x == values.back(); }));
}

void TestHugePages::widthsCompareByValue()
{
    const std::size_t n = 3 * core::kHugePageBytes / sizeof(std::int32_t) + 3; // a mapped block
    core::LayerValues narrow(n);
    for (std::size_t k = 0; k < n; k += 4099)
        narrow.set(k, -static_cast<std::int64_t>(k));
    QVERIFY(!narrow.isWide());
    core::LayerValues wide = narrow;
    wide.widen();
    QVERIFY(wide.isWide());
    QVERIFY(wide == narrow && narrow == wide);
    // A 64-bit reference widens the values first and keeps them.
    core::LayerValues written = narrow;
    written[4099] += 1;
    QVERIFY(written.isWide());
    QVERIFY(written != narrow);
    QCOMPARE(written.value(4099), std::int64_t(-4098));
    QCOMPARE(written.value(2 * 4099), -std::int64_t(2 * 4099));
    // Growing a narrow array after a large value keeps the earlier values.
    written = narrow;
    written.push_back(std::int64_t(1) << 40);
    QCOMPARE(written.size(), n + 1);
    QCOMPARE(written.value(n), std::int64_t(1) << 40);
    QVERIFY(std::equal(narrow.begin(), narrow.end(), written.begin()));
}

// Layers from common blocks keep their values however they are changed later, and after the arena is
// gone; growing beyond the room or widening moves them out of the block.
void TestHugePages::arenaLayersOutliveTheArena()
{
    const std::size_t n = core::kHugePageBytes / sizeof(std::int32_t) / 3; // several layers to a huge page
    std::vector<core::LayerValues> layers;
    {
        core::LayerArena arena(n);
        for (int l = 0; l < 200; ++l) { // more than one block
            core::LayerValues v = arena.take();
            QCOMPARE(v.size(), std::size_t(0));
            QCOMPARE(v.capacity(), n);
            for (std::size_t k = 0; k < n; ++k)
                v.push_back(std::int64_t(l) * 1000 + std::int64_t(k % 1000));
            layers.push_back(std::move(v));
        }
    }
    core::LayerValues grown = layers[1];
    QVERIFY(grown == layers[1]); // a copy has its own block
    layers[1].push_back(-5);     // beyond the room: moved out
    layers[2].set(0, std::int64_t(1) << 40);
    layers[3].resize(n / 2);
    for (int l = 0; l < 200; ++l) {
        const core::LayerValues &v = layers[std::size_t(l)];
        const std::size_t size = l == 1 ? n + 1 : l == 3 ? n / 2 : n;
        QCOMPARE(v.size(), size);
        for (std::size_t k = l == 2 ? 1 : 0; k < std::min(size, n); k += 97)
            QCOMPARE(v.value(k), std::int64_t(l) * 1000 + std::int64_t(k % 1000));
    }
    QCOMPARE(layers[1].back(), std::int64_t(-5));
    QVERIFY(layers[2].isWide());
    QCOMPARE(layers[2].front(), std::int64_t(1) << 40);
    layers.erase(layers.begin(), layers.begin() + 100); // frees some blocks, keeps the others
    QCOMPARE(layers.back().value(n - 1), std::int64_t(199) * 1000 + std::int64_t((n - 1) % 1000));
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

QTEST_GUILESS_MAIN(TestHugePages)
#include "tst_hugepages.moc"
