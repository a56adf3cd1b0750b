// `tarvex measure`: its arguments, its rows in the order of the files whatever the jobs, and the files
// and ROIs it cannot measure.
#include "TestFiles.h"
#include "model/Measure.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using core::MeasureCommandLine;
using Action = MeasureCommandLine::Action;
Q_DECLARE_METATYPE(Action)

namespace {

/// Everything written to a temporary FILE.
QByteArray contentOf(std::FILE *f)
{
    std::fflush(f);
    std::rewind(f);
    QByteArray bytes;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, int(n));
    return bytes;
}

struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const core::MeasureOptions &options)
{
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    Run r;
    r.status = core::runMeasure(options, out, err);
    r.out = contentOf(out);
    r.err = contentOf(err);
    std::fclose(out);
    std::fclose(err);
    return r;
}

/// An SPE file of `frames` frames of cols x rows, value 1000 x frame + 10 x row + column.
QByteArray speFrames(int cols, int rows, int frames)
{
    std::vector<quint16> values;
    for (int f = 0; f < frames; ++f)
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                values.push_back(quint16(1000 * f + 10 * r + c));
    QByteArray bytes = harness::speBytes(cols, rows, values);
    bytes[1446] = char(frames & 0xff);
    bytes[1447] = char((frames >> 8) & 0xff);
    return bytes;
}

/// The field `column` of every line after the header (lines end in CR LF).
QStringList column(const QByteArray &csv, int column)
{
    QStringList values;
    const QList<QByteArray> lines = csv.split('\n');
    for (int i = 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            values << QString::fromUtf8(lines[i].trimmed().split(',').value(column));
    return values;
}

} // namespace

class TestMeasure : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void parseEveryOption();
    void refusals_data();
    void refusals();
    void rowsFollowTheArgumentsWhateverTheJobs();
    void failuresAreNamedAndTheRestMeasured();
    void roisReachTheLastColumnAndRow_data();
    void roisReachTheLastColumnAndRow();
    void layersAndAllFrames_data();
    void layersAndAllFrames();
    void pixelsAndNoHeader();
    void outputFile();

private:
    QString file(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    core::MeasureOptions options(const QStringList &images) const
    {
        core::MeasureOptions o;
        o.roiFiles = QStringList{file("rect.txt"), file("poly.txt")};
        o.images = images;
        return o;
    }

    QTemporaryDir dir;
};

void TestMeasure::initTestCase()
{
    QVERIFY(dir.isValid());
    harness::writeBytes(file("rect.txt"), "Rectangle\n1 , 1\n4 , 3\n");
    harness::writeBytes(file("poly.txt"), "Polygon\n0,0\n5,0\n5,4\n");
    harness::writeBytes(file("far.txt"), "Rectangle\n500 , 100\n520 , 130\n");
    harness::writeBytes(file("broken.txt"), "Rectangle\n1 ; 1\n4 , 3\n");
    harness::writeBytes(file("small.spe"), speFrames(8, 6, 1));
    harness::writeBytes(file("frames.spe"), speFrames(8, 6, 3));
    harness::writeBytes(file("large.spe"), speFrames(400, 300, 1));
}

void TestMeasure::parseEveryOption()
{
    const MeasureCommandLine c = core::parseMeasureArguments(
        {"--roi", "a.txt", "--roi=b.txt", "--background", "-7", "--all-frames", "--layers", "2-5", "--pixels",
         "--jobs", "3", "--no-header", "--out", "r.csv", "x.spe", "y.tiff", "--", "--odd.spe"});
    QCOMPARE(c.action, Action::Run);
    const core::MeasureOptions &o = c.options;
    QCOMPARE(o.roiFiles, QStringList({"a.txt", "b.txt"}));
    QCOMPARE(o.background, std::int64_t(-7));
    QVERIFY(o.allFrames);
    QCOMPARE(o.firstLayer, 2);
    QCOMPARE(o.lastLayer, 5);
    QVERIFY(o.pixels);
    QCOMPARE(o.jobs, 3);
    QVERIFY(!o.header);
    QCOMPARE(o.out, QStringLiteral("r.csv"));
    QCOMPARE(o.images, QStringList({"x.spe", "y.tiff", "--odd.spe"}));

    const MeasureCommandLine defaults = core::parseMeasureArguments({"--roi", "a.txt", "x.spe"});
    QCOMPARE(defaults.action, Action::Run);
    QCOMPARE(defaults.options.background, std::int64_t(100));
    QVERIFY(!defaults.options.allFrames && !defaults.options.pixels && defaults.options.header);
    QCOMPARE(defaults.options.jobs, 0);
    QCOMPARE(defaults.options.firstLayer, 1);
    QVERIFY(defaults.options.out.isEmpty());

    const MeasureCommandLine one = core::parseMeasureArguments({"--roi", "a", "--layers", "4", "x"});
    QCOMPARE(one.options.firstLayer, 4);
    QCOMPARE(one.options.lastLayer, 4);

    const MeasureCommandLine help = core::parseMeasureArguments({"--roi", "a", "--help"});
    QCOMPARE(help.action, Action::Help);
    QVERIFY(help.text.startsWith(QStringLiteral("Usage: tarvex measure")));
}

void TestMeasure::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("no ROI file") << QStringList{"x.spe"};
    QTest::newRow("no image") << QStringList{"--roi", "a.txt"};
    QTest::newRow("unknown option") << QStringList{"--roi", "a", "--zoom", "x"};
    QTest::newRow("option without its value") << QStringList{"x", "--roi"};
    QTest::newRow("background not whole") << QStringList{"--roi", "a", "--background", "99.5", "x"};
    QTest::newRow("background twice")
        << QStringList{"--roi", "a", "--background", "1", "--background", "2", "x"};
    QTest::newRow("layers from 0") << QStringList{"--roi", "a", "--layers", "0-2", "x"};
    QTest::newRow("layers backwards") << QStringList{"--roi", "a", "--layers", "5-2", "x"};
    QTest::newRow("layers open") << QStringList{"--roi", "a", "--layers", "2-", "x"};
    QTest::newRow("jobs 0") << QStringList{"--roi", "a", "--jobs", "0", "x"};
    QTest::newRow("jobs not a number") << QStringList{"--roi", "a", "--jobs", "many", "x"};
    QTest::newRow("empty output name") << QStringList{"--roi", "a", "--out", "", "x"};
}

void TestMeasure::refusals()
{
    QFETCH(QStringList, arguments);
    const MeasureCommandLine c = core::parseMeasureArguments(arguments);
    QCOMPARE(c.action, Action::Refuse);
    QVERIFY2(QRegularExpression(QStringLiteral("^tarvex measure: [^\n]+ Try 'tarvex measure --help'\\.\n$"))
                 .match(c.text)
                 .hasMatch(),
             qPrintable(c.text));
}

void TestMeasure::rowsFollowTheArgumentsWhateverTheJobs()
{
    // Large and small files alternate, so that a job on a small file finishes before the large one ahead.
    QStringList images;
    for (int i = 0; i < 12; ++i)
        images << file(i % 3 == 0 ? "large.spe" : "small.spe");
    core::MeasureOptions o = options(images);
    o.jobs = 1;
    const Run one = run(o);
    QCOMPARE(one.status, 0);
    QVERIFY(one.err.isEmpty());
    QStringList expected;
    for (const QString &image : images)
        expected << image << image; // two ROIs each
    QCOMPARE(column(one.out, 0), expected);
    for (int jobs : {2, 5, 16}) {
        o.jobs = jobs;
        QCOMPARE(run(o).out, one.out);
    }
    o.jobs = 0; // one per core
    QCOMPARE(run(o).out, one.out);

    // The rectangle on the small file: 11, 21, 12, 22, 13, 23 in columns 1 to 3 of rows 1 and 2.
    QVERIFY(one.out.endsWith("\r\n"));
    QCOMPARE(one.out.count('\n'), one.out.count("\r\n"));
    const QList<QByteArray> lines = one.out.split('\n');
    QCOMPARE(lines[0].trimmed(),
             QByteArray("file,layer,roi,kind,area,min,mean,sd,max,sum,centroid_x,centroid_y,weighted_x,"
                        "weighted_y,background,mean_minus_background"));
    const QByteArray small = lines[3].trimmed();
    QVERIFY2(small.endsWith(",1,0,Rectangle,6,11,17.0,5.549774770204643,23,102,2.5,2.0,2.5392156862745097,"
                            "2.1470588235294117,100,-83.0"),
             small.constData());
}

void TestMeasure::failuresAreNamedAndTheRestMeasured()
{
    core::MeasureOptions o = options({file("small.spe"), file("missing.spe"), file("large.spe")});
    o.roiFiles = QStringList{file("rect.txt"), file("broken.txt"), file("far.txt")};
    const Run r = run(o);
    QCOMPARE(r.status, 1);
    // The rectangle on both readable files; the broken ROI file and the far ROI make no rows.
    QCOMPARE(column(r.out, 0), QStringList({file("small.spe"), file("large.spe")}));
    QCOMPARE(column(r.out, 2), QStringList({"0", "0"}));
    const QStringList errors = QString::fromLocal8Bit(r.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(errors.size(), 4);
    QVERIFY(errors[0].startsWith(file("broken.txt") + QStringLiteral(": ")));
    QVERIFY(errors[1].startsWith(file("small.spe") + QStringLiteral(": ROI 2 (") + file("far.txt")));
    QVERIFY(errors[2].startsWith(file("missing.spe") + QStringLiteral(": ")));
    QVERIFY(errors[3].startsWith(file("large.spe") + QStringLiteral(": ROI 2 (")));
}

void TestMeasure::roisReachTheLastColumnAndRow_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::newRow("1024 x 1 spectrum") << 1024 << 1;
    QTest::newRow("1340 x 100 CCD frame") << 1340 << 100;
    QTest::newRow("4000 x 10 strip") << 4000 << 10;
}

void TestMeasure::roisReachTheLastColumnAndRow()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    // ROIs are placed on the layer's columns and rows, the size of its picture too: a second corner on the
    // last column and row is on the image, one column further is not.
    const QString image = file("wide.spe");
    harness::writeBytes(image, speFrames(cols, rows, 1));
    const QString last = file("last.txt");
    const QString beyond = file("beyond.txt");
    harness::writeBytes(last,
                        QStringLiteral("Rectangle\n0 , 0\n%1 , %2\n").arg(cols - 1).arg(rows - 1).toLatin1());
    harness::writeBytes(beyond,
                        QStringLiteral("Rectangle\n0 , 0\n%1 , %2\n").arg(cols).arg(rows - 1).toLatin1());
    core::MeasureOptions o;
    o.roiFiles = QStringList{last, beyond};
    o.images = QStringList{image};
    const Run r = run(o);
    QCOMPARE(r.status, 1);
    QCOMPARE(column(r.out, 2), QStringList{QStringLiteral("0")});
    QCOMPARE(column(r.out, 4), QStringList{QString::number(qint64(cols - 1) * (rows - 1))});
    const QStringList errors = QString::fromLocal8Bit(r.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].startsWith(image + QStringLiteral(": ROI 1 (") + beyond), qPrintable(errors[0]));
}

void TestMeasure::layersAndAllFrames_data()
{
    QTest::addColumn<bool>("allFrames");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QStringList>("layers"); // the layer column; empty: the file is named as failed

    QTest::newRow("first frame only") << false << 1 << 1000 << QStringList{"1", "1"};
    QTest::newRow("every frame") << true << 1 << 1000 << QStringList{"1", "1", "2", "2", "3", "3"};
    QTest::newRow("frames 2 to 3") << true << 2 << 3 << QStringList{"2", "2", "3", "3"};
    QTest::newRow("range beyond the last frame") << true << 3 << 9 << QStringList{"3", "3"};
    QTest::newRow("no frame in the range") << true << 4 << 9 << QStringList{};
}

void TestMeasure::layersAndAllFrames()
{
    QFETCH(bool, allFrames);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QStringList, layers);

    core::MeasureOptions o = options({file("frames.spe")});
    o.allFrames = allFrames;
    o.firstLayer = first;
    o.lastLayer = last;
    const Run r = run(o);
    QCOMPARE(r.status, layers.isEmpty() ? 1 : 0);
    QCOMPARE(column(r.out, 1), layers);
    QCOMPARE(r.err.isEmpty(), !layers.isEmpty());
    // Frame f adds 1000 to every value: the minimum of the rectangle (11) tells the frame.
    const QStringList mins = column(r.out, 5);
    for (int i = 0; i < mins.size(); i += 2)
        QCOMPARE(mins[i].toInt(), 11 + 1000 * (layers[i].toInt() - 1));
}

void TestMeasure::pixelsAndNoHeader()
{
    core::MeasureOptions o = options({file("small.spe")});
    o.roiFiles = QStringList{file("rect.txt")};
    o.pixels = true;
    o.background = 22;
    const Run r = run(o);
    QCOMPARE(r.status, 0);
    const QString path = file("small.spe");
    QCOMPARE(QString::fromUtf8(r.out),
             QStringLiteral("file,layer,roi,x,y,value,contrast,delta\r\n") + path +
                 QStringLiteral(",1,0,1,1,11,2.0,11\r\n") + path + QStringLiteral(",1,0,1,2,21,1.048,1\r\n") +
                 path + QStringLiteral(",1,0,2,1,12,1.833,10\r\n") + path +
                 QStringLiteral(",1,0,2,2,22,1.0,0\r\n") + path + QStringLiteral(",1,0,3,1,13,1.692,9\r\n") +
                 path + QStringLiteral(",1,0,3,2,23,0.957,1\r\n"));
    o.header = false;
    const Run bare = run(o);
    QCOMPARE(bare.out, r.out.mid(r.out.indexOf('\n') + 1));
}

void TestMeasure::outputFile()
{
    core::MeasureOptions o = options({file("small.spe")});
    o.out = file("out.csv");
    const Run r = run(o);
    QCOMPARE(r.status, 0);
    QVERIFY(r.out.isEmpty());
    o.out.clear();
    QCOMPARE(harness::readBytes(file("out.csv")), run(o).out);

    o.out = file("no such folder/out.csv");
    const Run failed = run(o);
    QCOMPARE(failed.status, 1);
    QVERIFY(failed.err.startsWith(o.out.toLocal8Bit() + ": "));
}

QTEST_GUILESS_MAIN(TestMeasure)
#include "tst_measure.moc"
