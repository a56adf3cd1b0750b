// SPE reader: header dimensions, first-frame layout, and every kind of broken file.

#include "image/ImageReader.h"
#include "image/read_spe2.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#ifdef __linux__
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// Largest single allocation made while tracking is on: shows that a header promising a huge image
// is rejected before its size is allocated. Large blocks are mapped straight from the system, so the
// mappings are watched as well as operator new.
namespace {
std::atomic<bool> trackAllocations{false};
std::atomic<std::size_t> largestAllocation{0};

void noteAllocation(std::size_t n)
{
    if (!trackAllocations.load(std::memory_order_relaxed))
        return;
    std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
    while (n > seen && !largestAllocation.compare_exchange_weak(seen, n)) {
    }
}
} // namespace

void *operator new(std::size_t n)
{
    noteAllocation(n);
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

#ifdef __linux__
extern "C" void *mmap(void *addr, std::size_t length, int prot, int flags, int fd, off_t offset) noexcept
{
    noteAllocation(length);
    return reinterpret_cast<void *>(syscall(SYS_mmap, addr, length, prot, flags, fd, offset));
}
#endif

namespace {

struct AllocationProbe {
    AllocationProbe()
    {
        largestAllocation = 0;
        trackAllocations = true;
    }
    ~AllocationProbe() { trackAllocations = false; }
    std::size_t largest() const { return largestAllocation.load(); }
};

void putLE16(QByteArray &bytes, int at, quint16 v)
{
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>(v >> 8);
}

// Pixel k of frame f: spreads over the whole unsigned range, so a signed read or a byte swap shows.
quint16 pixel(int frame, int k)
{
    return static_cast<quint16>(k * 2503 + frame * 7919 + 17);
}

QByteArray speHeader(qint16 xdim, qint16 ydim, quint16 dataType = 3)
{
    QByteArray bytes(4100, '\0');
    putLE16(bytes, 42, static_cast<quint16>(xdim));
    putLE16(bytes, 108, dataType);
    putLE16(bytes, 656, static_cast<quint16>(ydim));
    putLE16(bytes, 4098, 0x5555);
    return bytes;
}

QByteArray speFile(qint16 xdim, qint16 ydim, int frames, quint16 dataType = 3)
{
    QByteArray bytes = speHeader(xdim, ydim, dataType);
    for (int f = 0; f < frames; ++f)
        for (int k = 0; k < xdim * ydim; ++k) {
            const quint16 v = pixel(f, k);
            bytes.append(static_cast<char>(v & 0xFF));
            bytes.append(static_cast<char>(v >> 8));
        }
    return bytes;
}

int openDescriptors()
{
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

} // namespace

class TestSpeReader : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void firstFrame_data();
    void firstFrame();
    void readAtStopsAtTheEnd();
    void brokenFiles_data();
    void brokenFiles();
    void hugeHeaderFailsWithoutAllocating();
    void unopenablePaths();
};

void TestSpeReader::firstFrame_data()
{
    QTest::addColumn<int>("xdim");
    QTest::addColumn<int>("ydim");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("dataType");

    QTest::newRow("100 x 50, one frame") << 100 << 50 << 1 << 3;
    QTest::newRow("three frames give the first") << 100 << 50 << 3 << 3;
    QTest::newRow("declared float data still uint16") << 7 << 5 << 1 << 0;
    QTest::newRow("declared int32 data still uint16") << 7 << 5 << 2 << 1;
    QTest::newRow("single pixel") << 1 << 1 << 1 << 3;
    QTest::newRow("largest positive dimension") << 32767 << 1 << 1 << 3;
}

void TestSpeReader::firstFrame()
{
    QFETCH(int, xdim);
    QFETCH(int, ydim);
    QFETCH(int, frames);
    QFETCH(int, dataType);

    const QString path =
        write(QStringLiteral("frame.spe"), speFile(static_cast<qint16>(xdim), static_cast<qint16>(ydim),
                                                   frames, static_cast<quint16>(dataType)));
    const core::Layer layer = read_spe2::load(path);
    QCOMPARE(layer.rows, ydim);
    QCOMPARE(layer.cols, xdim);
    QCOMPARE(layer.values.size(), std::size_t(xdim) * std::size_t(ydim));
    for (int k = 0; k < xdim * ydim; ++k) {
        if (layer.at(k / xdim, k % xdim) != pixel(0, k))
            QFAIL(qPrintable(QStringLiteral("value %1 at row %2, column %3 is %4, expected %5")
                                 .arg(k)
                                 .arg(k / xdim)
                                 .arg(k % xdim)
                                 .arg(layer.at(k / xdim, k % xdim))
                                 .arg(pixel(0, k))));
    }

    const core::ImageStack stack = core::readImageFile(path);
    QCOMPARE(stack.count(), std::size_t(1));
    QVERIFY(stack.kind == core::SampleKind::UInt16);
    QCOMPARE(stack.layers.front().values, layer.values);
}

void TestSpeReader::readAtStopsAtTheEnd()
{
    QByteArray bytes = speHeader(2, 2);
    bytes.append("\x01\x02\x03\x04\x05", 5); // two whole values and one stray byte
    const QString path = write(QStringLiteral("short.spe"), bytes);

    read_spe2::File file(path);
    QCOMPARE(file.xdim, std::int64_t(2));
    QCOMPARE(file.ydim, std::int64_t(2));
    QCOMPARE(file.read_at(4100, 10), (core::LargeVector<std::uint16_t>{0x0201, 0x0403}));
    QCOMPARE(file.read_at(4101, 2), (core::LargeVector<std::uint16_t>{0x0302, 0x0504}));
    QVERIFY(file.read_at(4104, 1).empty());
    QVERIFY(file.read_at(1 << 20, 4).empty());
    {
        AllocationProbe probe;
        QCOMPARE(file.read_at(4100, std::int64_t(1) << 40).size(), std::size_t(2));
        QVERIFY(probe.largest() < 4096);
    }
    QVERIFY_EXCEPTION_THROWN(file.load_img(), core::ReadError);
    file.close();
    QVERIFY(!file.fid.isOpen());
}

void TestSpeReader::brokenFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("cut before xdim") << speHeader(10, 10).left(43);
    QTest::newRow("cut between xdim and ydim") << speHeader(10, 10).left(600);
    QTest::newRow("cut inside ydim") << speHeader(10, 10).left(657);
    QTest::newRow("header without frame") << speHeader(10, 10);
    QTest::newRow("cut inside the first frame") << speFile(10, 10, 1).chopped(2);
    QTest::newRow("odd byte short of the first frame") << speFile(10, 10, 1).chopped(1);
    QTest::newRow("xdim 0") << speFile(0, 10, 1);
    QTest::newRow("ydim 0") << speHeader(10, 0) + QByteArray(200, '\1');
    QTest::newRow("xdim 2^15 reads negative")
        << speHeader(static_cast<qint16>(0x8000), 1) + QByteArray(1 << 17, '\1');
    QTest::newRow("ydim 0xFFFF reads -1") << speHeader(1, -1) + QByteArray(1 << 17, '\1');
    QTest::newRow("huge dims, short file") << speHeader(32767, 32767) + QByteArray(1000, '\1');

    std::mt19937 rng(1234);
    QByteArray noise(10 * 1024, '\0');
    for (char &c : noise)
        c = static_cast<char>(rng() & 0xFF);
    QTest::newRow("random 10 kB") << noise;
}

void TestSpeReader::brokenFiles()
{
    QFETCH(QByteArray, bytes);
    const QString path = write(QStringLiteral("broken.spe"), bytes);
    const int before = openDescriptors();
    QVERIFY_EXCEPTION_THROWN(read_spe2::load(path), core::ReadError);
    QVERIFY_EXCEPTION_THROWN(core::readImageFile(path), core::ReadError);
    QCOMPARE(openDescriptors(), before); // closed also on failure
}

void TestSpeReader::hugeHeaderFailsWithoutAllocating()
{
    const QString path = write(QStringLiteral("huge.spe"), speHeader(32767, 32767) + QByteArray(4096, '\1'));
    AllocationProbe probe;
    QVERIFY_EXCEPTION_THROWN(read_spe2::load(path), core::ReadError);
    QVERIFY2(probe.largest() < (1 << 20), qPrintable(QString::number(probe.largest())));
}

void TestSpeReader::unopenablePaths()
{
    QVERIFY_EXCEPTION_THROWN(read_spe2::load(dir.filePath(QStringLiteral("missing.spe"))), core::ReadError);
    QVERIFY_EXCEPTION_THROWN(read_spe2::load(dir.path()), core::ReadError);
}

QTEST_GUILESS_MAIN(TestSpeReader)
#include "tst_readers_spe.moc"
