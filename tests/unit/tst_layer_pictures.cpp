// The pictures of a stack's layers, made on demand and kept within a bounded cache.

#include "image/LayerPictures.h"
#include "image/Render.h"

#include <QThreadPool>
#include <QtTest>

#include <memory>

namespace {

/// `layers` layers of rows x cols, each with its own values, so that every layer has its own pictures.
std::shared_ptr<const core::ImageStack> stackOf(int layers, int rows, int cols)
{
    auto stack = std::make_shared<core::ImageStack>();
    for (int l = 0; l < layers; ++l) {
        core::Layer layer(rows, cols);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                layer.at(r, c) = (r * 7 + c * 13 + l * 31) % (50 + l % 17) - 20;
        stack->layers.push_back(std::move(layer));
    }
    return stack;
}

/// A layer's worth in the cache while browsing in colour: its colour picture. The grey one joins it when
/// it is asked for.
std::size_t layerBytes(const core::ImageStack &stack)
{
    return std::size_t(core::renderColor(stack.layers.front()).sizeInBytes());
}

} // namespace

class TestLayerPictures : public QObject {
    Q_OBJECT

private slots:
    void picturesAreTheRenderedOnes();
    void thresholdFollowsItsLimit();
    void boundHoldsWhileSteppingThrough();
    void oneLayerAlwaysFits();
    void prefetchMakesTheNeighboursThatFit_data();
    void prefetchMakesTheNeighboursThatFit();
};

void TestLayerPictures::picturesAreTheRenderedOnes()
{
    const auto stack = stackOf(5, 30, 41);
    const auto pictures = core::LayerPictures::create(stack);
    QCOMPARE(pictures->count(), 5);
    QCOMPARE(pictures->bytes(), std::size_t(0)); // nothing is made before it is asked for
    for (int i : {3, 0, 4, 3}) {
        const core::RenderedLayer want = core::renderLayer(stack->layers[std::size_t(i)]);
        QCOMPARE(pictures->color(i), want.color);
        QCOMPARE(pictures->gray(i), want.gray);
    }
    QVERIFY(pictures->holds(3));
    QVERIFY(!pictures->holds(1));
    // Kept, not made again: the same picture.
    QCOMPARE(pictures->color(3).cacheKey(), pictures->color(3).cacheKey());
    QVERIFY_EXCEPTION_THROWN(pictures->color(5), std::out_of_range);
}

void TestLayerPictures::thresholdFollowsItsLimit()
{
    const auto stack = stackOf(3, 20, 20);
    const auto pictures = core::LayerPictures::create(stack);
    QVERIFY(pictures->thresholded(1).isNull()); // no limit, no threshold pictures
    pictures->setThreshold(90);
    QCOMPARE(pictures->thresholded(1), core::thresholdImage(pictures->color(1), 90));
    const std::size_t withThreshold = pictures->bytes();
    pictures->setThreshold(140);
    QVERIFY(pictures->bytes() < withThreshold); // the pictures of the old limit go
    QCOMPARE(pictures->thresholded(1), core::thresholdImage(pictures->color(1), 140));
    pictures->setThreshold(std::nullopt);
    QVERIFY(!pictures->threshold());
    QVERIFY(pictures->thresholded(1).isNull());
}

void TestLayerPictures::boundHoldsWhileSteppingThrough()
{
    const auto stack = stackOf(2000, 24, 32);
    const std::size_t bound = layerBytes(*stack) * 6 + layerBytes(*stack) / 2;
    const auto pictures = core::LayerPictures::create(stack, bound);
    pictures->setThreshold(100);
    for (int i = 0; i < pictures->count(); ++i) {
        QVERIFY(!pictures->color(i).isNull());
        if (i % 3 == 0)
            QVERIFY(!pictures->thresholded(i).isNull());
        pictures->prefetchAround(i);
        QVERIFY2(pictures->bytes() <= pictures->bound(), qPrintable(QString::number(i)));
    }
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(pictures->bytes() <= bound);
    QCOMPARE(pictures->bound(), bound);
    QVERIFY(pictures->holds(pictures->count() - 1));
    QVERIFY(!pictures->holds(0));
}

void TestLayerPictures::oneLayerAlwaysFits()
{
    const auto stack = stackOf(4, 40, 40);
    const auto pictures = core::LayerPictures::create(stack, 100);
    QVERIFY(!pictures->color(2).isNull());
    QCOMPARE(pictures->bound(), layerBytes(*stack)); // the bound grows to one layer
    QVERIFY(!pictures->gray(1).isNull());
    QCOMPARE(pictures->bound(),
             layerBytes(*stack) + std::size_t(core::renderGray(stack->layers[1]).sizeInBytes()));
    QVERIFY(pictures->holds(1));
    QVERIFY(!pictures->holds(2));
    pictures->prefetchAround(1); // no room beside it: nothing is made
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(!pictures->holds(0) && !pictures->holds(2));
}

void TestLayerPictures::prefetchMakesTheNeighboursThatFit_data()
{
    QTest::addColumn<int>("layers"); // the bound, in layers' worth
    QTest::addColumn<int>("shown");
    QTest::addColumn<QList<int>>("made");
    QTest::newRow("room for all four") << 10 << 5 << QList<int>{3, 4, 6, 7};
    QTest::newRow("room for the next one") << 2 << 5 << QList<int>{6};
    QTest::newRow("room for three") << 4 << 5 << QList<int>{4, 6, 7};
    QTest::newRow("at the first layer") << 10 << 0 << QList<int>{1, 2};
    QTest::newRow("at the last layer") << 10 << 9 << QList<int>{7, 8};
}

void TestLayerPictures::prefetchMakesTheNeighboursThatFit()
{
    QFETCH(int, layers);
    QFETCH(int, shown);
    QFETCH(QList<int>, made);
    const auto stack = stackOf(10, 16, 16);
    const auto pictures = core::LayerPictures::create(stack, layerBytes(*stack) * std::size_t(layers));
    pictures->color(shown);
    pictures->prefetchAround(shown);
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < pictures->count(); ++i)
        QVERIFY2(pictures->holds(i) == (i == shown || made.contains(i)), qPrintable(QString::number(i)));
}

QTEST_GUILESS_MAIN(TestLayerPictures)
#include "tst_layer_pictures.moc"
