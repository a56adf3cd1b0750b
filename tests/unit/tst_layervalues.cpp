// Large blocks: zero until written and writable to their last byte; layer values behave as ordinary
// vectors on both sides of the size from which blocks are mapped, at every width, and layers from common
// blocks cost their values.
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

} // namespace

class TestLayerValues : public QObject {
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
    void smallLayersShareBlocks();
    void oneWidthForAStack();
};

void TestLayerValues::blocks_data()
{
    QTest::addColumn<qulonglong>("bytes");
    QTest::newRow("one byte") << qulonglong(1);
    QTest::newRow("one page") << qulonglong(kPage);
    QTest::newRow("just below a huge page") << qulonglong(core::kHugePageBytes - 1);
    QTest::newRow("one huge page") << qulonglong(core::kHugePageBytes);
    QTest::newRow("one byte more") << qulonglong(core::kHugePageBytes + 1);
    QTest::newRow("a 2048 x 2048 layer and a bit") << qulonglong(2048 * 2048 * 8 + 123);
}

void TestLayerValues::blocks()
{
    QFETCH(qulonglong, bytes);
    const auto n = static_cast<std::size_t>(bytes);
    auto *block = static_cast<unsigned char *>(core::mapLargeBlock(n));
    QVERIFY(block);
#ifdef __linux__
    for (std::size_t i = 0; i < n; i += kPage)
        QCOMPARE(block[i], static_cast<unsigned char>(0));
    QCOMPARE(block[n - 1], static_cast<unsigned char>(0));
#endif
    std::memset(block, 0xA5, n);
    QCOMPARE(block[n - 1], static_cast<unsigned char>(0xA5));
    core::unmapLargeBlock(block, n);
    core::unmapLargeBlock(nullptr, n); // ignored
}

void TestLayerValues::vectorsAcrossTheThreshold()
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

void TestLayerValues::regrownValuesAreZero_data()
{
    QTest::addColumn<qulonglong>("count");
    QTest::newRow("small block") << qulonglong(1000);
    QTest::newRow("mapped block") << qulonglong(3 * core::kHugePageBytes / sizeof(std::int64_t));
}

// Shrinking keeps the block; growing again within it must not bring the old values back.
void TestLayerValues::regrownValuesAreZero()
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

void TestLayerValues::valuesMoveAndCompare()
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

void TestLayerValues::valueWidth_data()
{
    constexpr qint64 lo32 = std::numeric_limits<std::int32_t>::min();
    constexpr qint64 hi32 = std::numeric_limits<std::int32_t>::max();
    QTest::addColumn<QVector<qint64>>("values");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("grown"); // the type when the values come one at a time onto 8-bit unsigned zeros
    QTest::newRow("8-bit unsigned") << QVector<qint64>{0, 255, 17} << int(core::ValueType::UInt8)
                                    << int(core::ValueType::UInt8);
    QTest::newRow("8-bit signed") << QVector<qint64>{-128, 127, 0} << int(core::ValueType::Int8)
                                  << int(core::ValueType::Int16);
    QTest::newRow("camera values, 16-bit unsigned")
        << QVector<qint64>{0, 65535, 17} << int(core::ValueType::UInt16) << int(core::ValueType::UInt16);
    QTest::newRow("256 and one below zero")
        << QVector<qint64>{-1, 256, 0} << int(core::ValueType::Int16) << int(core::ValueType::Int16);
    QTest::newRow("16-bit signed limits")
        << QVector<qint64>{-32768, 32767, 1} << int(core::ValueType::Int16) << int(core::ValueType::Int16);
    QTest::newRow("one above 16 bits")
        << QVector<qint64>{0, 65536, 1} << int(core::ValueType::Int32) << int(core::ValueType::Int32);
    QTest::newRow("16-bit unsigned and one below zero")
        << QVector<qint64>{65535, -1, 0} << int(core::ValueType::Int32) << int(core::ValueType::Int32);
    QTest::newRow("both 32-bit limits")
        << QVector<qint64>{lo32, hi32, -1} << int(core::ValueType::Int32) << int(core::ValueType::Int32);
    QTest::newRow("one above the range, last")
        << QVector<qint64>{1, 2, hi32 + 1} << int(core::ValueType::Int64) << int(core::ValueType::Int64);
    QTest::newRow("one below the range, first")
        << QVector<qint64>{lo32 - 1, 5, 6} << int(core::ValueType::Int64) << int(core::ValueType::Int64);
    QTest::newRow("64-bit limits") << QVector<qint64>{std::numeric_limits<qint64>::min(), 0,
                                                      std::numeric_limits<qint64>::max()}
                                   << int(core::ValueType::Int64) << int(core::ValueType::Int64);
}

// Values are held at the narrowest type that holds every one of them; however they arrive, they read back
// unchanged.
void TestLayerValues::valueWidth()
{
    QFETCH(QVector<qint64>, values);
    QFETCH(int, type);
    QFETCH(int, grown);
    const auto held = core::ValueType(type);
    const std::size_t n = std::size_t(values.size());

    core::LayerValues pushed;
    for (qint64 v : values)
        pushed.push_back(v);
    core::LayerValues set(n); // zeros, 1 byte each
    QCOMPARE(set.valueBytes(), std::size_t(1));
    for (std::size_t k = 0; k < n; ++k)
        set.set(k, values[int(k)]);
    const core::LayerValues listed{values[0], values[1], values[2]};
    core::LayerValues assigned(n, 0);
    assigned.assign(n, values.back());

    // Grown one value at a time, the type holds the values before and the new one: 8-bit unsigned and a
    // negative value give 16 bits.
    QCOMPARE(int(pushed.type()), grown);
    QCOMPARE(int(set.type()), grown);
    QCOMPARE(int(listed.type()), type);
    QCOMPARE(listed.valueBytes(), core::bytesOf(held));
    for (const core::LayerValues *v : std::array<const core::LayerValues *, 3>{&pushed, &set, &listed}) {
        QCOMPARE(QVector<qint64>(v->begin(), v->end()), values);
        for (std::size_t k = 0; k < n; ++k)
            QCOMPARE(v->value(k), values[int(k)]);
        QCOMPARE(v->visit([](const auto *p) {
            return core::valueTypeOf<std::remove_const_t<std::remove_pointer_t<decltype(p)>>>();
        }),
                 v->type());
    }
    QCOMPARE(assigned.type(), core::narrowestFor(values.back(), values.back()));
    QVERIFY(std::all_of(assigned.cbegin(), assigned.cend(), [&](qint64 x) { return x == values.back(); }));
}

void TestLayerValues::widthsCompareByValue()
{
    const std::size_t n = 3 * core::kHugePageBytes / sizeof(std::int32_t) + 3; // a mapped block
    core::LayerValues narrow(n, core::ValueType::Int32);
    for (std::size_t k = 0; k < n; k += 4099)
        narrow.set(k, -static_cast<std::int64_t>(k));
    QCOMPARE(narrow.type(), core::ValueType::Int32);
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
    // Unsigned 16 bits and signed 16 bits meet at 32 bits, each value unchanged.
    core::LayerValues u16{65535, 0};
    core::LayerValues i16{-32768, 1};
    QCOMPARE(u16.type(), core::ValueType::UInt16);
    QCOMPARE(i16.type(), core::ValueType::Int16);
    u16.widenTo(i16.type());
    QCOMPARE(u16.type(), core::ValueType::Int32);
    QCOMPARE(u16, (core::LayerValues{65535, 0}));
    u16.widenTo(core::ValueType::UInt8); // already holds every 8-bit value: unchanged
    QCOMPARE(u16.type(), core::ValueType::Int32);
}

// Layers from common blocks keep their values however they are changed later, and after the arena is
// gone; growing beyond the room or widening moves them out of the block.
void TestLayerValues::arenaLayersOutliveTheArena()
{
    const std::size_t n = core::kHugePageBytes / sizeof(std::uint16_t) / 3;
    std::vector<core::LayerValues> layers;
    {
        core::LayerArena arena;
        for (int l = 0; l < 200; ++l) { // more than one block
            core::LayerValues v = arena.take(n, core::ValueType::UInt16);
            QCOMPARE(v.size(), std::size_t(0));
            QCOMPARE(v.capacity(), n);
            QCOMPARE(v.type(), core::ValueType::UInt16);
            for (std::size_t k = 0; k < n; ++k)
                v.push_back(std::int64_t(l) * 100 + std::int64_t(k % 100));
            layers.push_back(std::move(v));
        }
    }
    core::LayerValues grown = layers[1];
    QVERIFY(grown == layers[1]); // a copy has its own block
    layers[1].push_back(-5);     // beyond the room and the type: moved out
    layers[2].set(0, std::int64_t(1) << 40);
    layers[3].resize(n / 2);
    for (int l = 0; l < 200; ++l) {
        const core::LayerValues &v = layers[std::size_t(l)];
        const std::size_t size = l == 1 ? n + 1 : l == 3 ? n / 2 : n;
        QCOMPARE(v.size(), size);
        for (std::size_t k = l == 2 ? 1 : 0; k < std::min(size, n); k += 97)
            QCOMPARE(v.value(k), std::int64_t(l) * 100 + std::int64_t(k % 100));
    }
    QCOMPARE(int(layers[1].type()), int(core::ValueType::Int32));
    QCOMPARE(layers[1].back(), std::int64_t(-5));
    QVERIFY(layers[2].isWide());
    QCOMPARE(layers[2].front(), std::int64_t(1) << 40);
    layers.erase(layers.begin(), layers.begin() + 100); // frees some blocks, keeps the others
    QCOMPARE(layers.back().value(n - 1), std::int64_t(199) * 100 + std::int64_t((n - 1) % 100));
}

// A stack of many tiny frames costs its values and the values' few bytes of bookkeeping: the frames lie one
// after another in the common blocks, whatever their type.
void TestLayerValues::smallLayersShareBlocks()
{
    core::LayerArena arena;
    std::vector<core::Layer> layers;
    for (int l = 0; l < 1000; ++l) {
        layers.push_back(core::Layer::forOverwrite(1, 1, core::ValueType::UInt8, &arena));
        layers.back().values.set(0, l % 256);
    }
    for (int l = 1; l < 1000; ++l)
        QCOMPARE(layers[std::size_t(l)].values.dataAs<std::uint8_t>(),
                 layers[std::size_t(l) - 1].values.dataAs<std::uint8_t>() + 1);
    for (int l = 0; l < 1000; ++l)
        QCOMPARE(layers[std::size_t(l)].at(0, 0), std::int64_t(l % 256));
    // Spectra of 3 unsigned 16-bit values: each two bytes apart from the last, at the values' alignment.
    core::LayerValues a = arena.take(3, core::ValueType::UInt16);
    core::LayerValues b = arena.take(3, core::ValueType::UInt16);
    QCOMPARE(reinterpret_cast<std::uintptr_t>(b.dataAs<std::uint16_t>()) -
                 reinterpret_cast<std::uintptr_t>(a.dataAs<std::uint16_t>()),
             std::uintptr_t(6));
    QCOMPARE(reinterpret_cast<std::uintptr_t>(a.dataAs<std::uint16_t>()) % 2, std::uintptr_t(0));
}

// The layers of a stack come out at one width; a stack whose layers differ is seen at their common width.
void TestLayerValues::oneWidthForAStack()
{
    core::ImageStack stack;
    stack.layers.emplace_back(1, 2);
    stack.layers.back().values = {255, 0};
    stack.layers.emplace_back(1, 2);
    stack.layers.back().values = {-1, 3};
    QCOMPARE(core::commonTypeOf(stack.layers), core::ValueType::Int16);
    core::ImageStack scratch;
    const core::ImageStack &same = core::oneWidth(stack, scratch);
    QVERIFY(&same == &scratch);
    for (const core::Layer &layer : same.layers)
        QCOMPARE(layer.values.type(), core::ValueType::Int16);
    QCOMPARE(same.layers[0].values, (core::LayerValues{255, 0}));
    QCOMPARE(same.layers[1].values, (core::LayerValues{-1, 3}));
    QVERIFY(&core::oneWidth(scratch, stack) == &scratch); // at one width already: no copy
}

QTEST_GUILESS_MAIN(TestLayerValues)
#include "tst_layervalues.moc"
