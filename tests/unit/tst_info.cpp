// `tarvex info`: its arguments, the readable lines and the JSON of an SPE 3.0 and an SPE 2.x file, files it
// refuses, and that it reads no frame.

#include "AllocationProbe.h"
#include "Spe3Builder.h"
#include "TestFiles.h"
#include "model/InfoCommand.h"
#include "startup/CommandLine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

using Action = core::InfoCommandLine::Action;

// What runInfo writes to its two streams, and its status.
struct Run {
    // The value before runInfo has returned; it differs from the statuses 0 and 1 that the tests
    // expect, so a status that was never set can't pass for a real one.
    int status = -1;
    QString out;
    QString err;
};

// Reads everything written to f and then closes it. The caller gives the stream up here and must
// not use or close it afterwards; a tmpfile() stream also loses its file on closing.
QString contentOf(std::FILE *f)
{
    // The writes left the position at the end, so without this the read would find nothing. C also
    // requires a repositioning or a flush between writing to a stream and reading from it.
    std::rewind(f);
    QByteArray bytes;
    char buffer[4096];
    // fread returns 0 at the end of the file, which ends the loop; a short last block is appended
    // with just the n bytes it has.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, int(n));
    std::fclose(f);
    return QString::fromLocal8Bit(bytes);
}

// Runs the command in-process on two temporary files in place of stdout and stderr, so that a test
// can check each stream by itself. The streams are read only after runInfo has returned.
Run run(const QString &file, bool json = false)
{
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    Run r;
    r.status = core::runInfo(core::InfoOptions{file, json}, out, err);
    r.out = contentOf(out);
    r.err = contentOf(err);
    return r;
}

// A 4 x 1 spectrum of three frames, each followed by its two time stamps and its tracking number, with a
// wavelength for each column.
harness::Spe3Builder spectrum()
{
    harness::Spe3Builder b;
    // 4 columns x 1 row x 2 bytes make the 8 bytes a frame that the tests expect.
    b.width = 4;
    b.height = 1;
    // Three values follow each frame and take 24 bytes, so frames start 8 + 24 = 32 bytes apart,
    // the frame_stride of the JSON.
    b.stampFields = 3;
    b.calibrations = "  <Calibrations><WavelengthMapping><Wavelength>500,500.5,501,501.5</Wavelength>"
                     "</WavelengthMapping></Calibrations>\n";
    return b;
}

// A SPE 2.x file of 1024 x 1 values, version 2.5, one frame, whose x calibration is linear.
QByteArray linear2x()
{
    QByteArray b = harness::speBytes(1024, 1, [](int, int c) { return quint16(c); });
    harness::putLE(b, 1992, 2.5f);
    harness::putLE(b, 1446, qint32(1));
    b[3098] = 1;
    b[3101] = 1;
    // The two coefficients are doubles, eight bytes apart: 400.0 is the constant term and 0.5 the
    // step per column.
    harness::putLE(b, 3263, 400.0);
    harness::putLE(b, 3271, 0.5);
    harness::putLE(b, 3311, 532.0);
    return b;
}

} // namespace

// The temporary directory belongs to the test object, so files stay until all tests have run.
// Tests share it: a name used twice is written to the same path.
class TestInfo : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Returns the full path, as the tests compare it with the path that the command prints.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        harness::writeBytes(path, bytes);
        return path;
    }

private slots:
    void arguments_data();
    void arguments();
    void spe3Lines();
    void spe3Json();
    void spe2Lines();
    void refused();
    void readsNoFrame();
};

void TestInfo::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    // The enum travels as an int, which a test table can hold without the enum being registered as
    // a meta type.
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("json");
    QTest::addColumn<QString>("text"); // a part of the text printed

    const int run = int(Action::Run);
    const int refuse = int(Action::Refuse);
    QTest::newRow("a file") << QStringList{"a.spe"} << run << "a.spe" << false << "";
    QTest::newRow("--json before") << QStringList{"--json", "a.spe"} << run << "a.spe" << true << "";
    QTest::newRow("--json after") << QStringList{"a.spe", "--json"} << run << "a.spe" << true << "";
    // After "--" the parser takes "--json" as the file name, so the json flag stays false.
    QTest::newRow("after -- an option-like name is a file")
        << QStringList{"--", "--json"} << run << "--json" << false << "";
    // Help wins even though a file is given as well.
    QTest::newRow("help") << QStringList{"a.spe", "--help"} << int(Action::Help) << "" << false
                          << "Usage: tarvex info [--json] FILE";
    QTest::newRow("no file") << QStringList{} << refuse << "" << false
                             << "tarvex info: No FILE given. Try 'tarvex info --help'.\n";
    QTest::newRow("two files") << QStringList{"a.spe", "b.spe"} << refuse << "" << false << "Too many files";
    QTest::newRow("unknown option") << QStringList{"--frames", "a.spe"} << refuse << "" << false
                                    << "Unknown option '--frames'";
}

void TestInfo::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QFETCH(QString, file);
    QFETCH(bool, json);
    QFETCH(QString, text);

    const core::InfoCommandLine c = core::parseInfoArguments(args);
    QCOMPARE(int(c.action), action);
    QVERIFY2(c.text.contains(text), qPrintable(c.text));
    // The file and json columns count only for a command that is to run; for help and refusals the
    // text and the action are what is checked.
    if (c.action == Action::Run) {
        QCOMPARE(c.options.file, file);
        QCOMPARE(c.options.json, json);
    }
    // The program's command line hands them over as they are.
    const core::CommandLine program = core::parseCommandLine(QStringList{"tarvex", "info"} + args);
    // The two parsers have separate Action enums, so the expected value is translated; what is
    // neither Run nor Refuse counts as Help.
    const core::CommandLine::Action expected = c.action == Action::Run ? core::CommandLine::Action::Info
                                               : c.action == Action::Refuse
                                                   ? core::CommandLine::Action::Refuse
                                                   : core::CommandLine::Action::Help;
    QCOMPARE(program.action, expected);
    QCOMPARE(program.info.file, c.options.file);
    QCOMPARE(program.text, c.text);
    // A wrong command line exits with 2, apart from the 1 that runInfo returns for a file it
    // refuses.
    QCOMPARE(program.exitCode, c.action == Action::Refuse ? 2 : 0);
}

void TestInfo::spe3Lines()
{
    const harness::Spe3Builder b = spectrum();
    const QByteArray bytes = b.bytes();
    const QString path = write(QStringLiteral("spectrum.spe"), bytes);
    const Run r = run(path);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.err, QString());
    // The whole output is compared, so a change to wording, order or line breaks fails here. The
    // footer and file sizes come from the builder, not from fixed numbers.
    QCOMPARE(r.out,
             QStringLiteral("file: %1\n"
                            "size: 4 x 1 (columns x rows), 8 bytes a frame\n"
                            "frames: 3\n"
                            "data type: uint16 (MonochromeUnsigned16)\n"
                            "version: SPE 3.0 with an XML footer of %2 bytes\n"
                            "exposure: 0.25 s\n"
                            "timestamps: yes, ExposureStarted at 1000000 ticks per second, ExposureEnded at "
                            "1000000 ticks per second\n"
                            "frame values: ExposureStarted, ExposureEnded, FrameTrackingNumber (24 bytes "
                            "after each frame)\n"
                            "calibration: wavelength list of the XML footer, 500.0 to 501.5 nm\n"
                            "regions: 1\n"
                            "file size: %3 bytes\n")
                 .arg(path)
                 .arg(b.footerXml().size())
                 .arg(bytes.size()));
}

void TestInfo::spe3Json()
{
    const harness::Spe3Builder b = spectrum();
    const QString path = write(QStringLiteral("spectrum.spe"), b.bytes());
    const Run r = run(path, true);
    QCOMPARE(r.status, 0);
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
    // A failed parse gives an empty object; this check comes before the fields so that the failure
    // shows as a parse error.
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(o.value("file").toString(), path);
    QCOMPARE(o.value("format").toString(), QStringLiteral("SPE"));
    QCOMPARE(o.value("version").toDouble(), 3.0);
    QCOMPARE(o.value("xml_footer").toBool(), true);
    QCOMPARE(o.value("columns").toInt(), 4);
    QCOMPARE(o.value("rows").toInt(), 1);
    QCOMPARE(o.value("frames").toInt(), 3);
    QCOMPARE(o.value("data_type").toString(), QStringLiteral("uint16"));
    QCOMPARE(o.value("pixel_format").toString(), QStringLiteral("MonochromeUnsigned16"));
    QCOMPARE(o.value("frame_bytes").toInt(), 8);
    QCOMPARE(o.value("frame_stride").toInt(), 32);
    QCOMPARE(o.value("exposure_s").toDouble(), 0.25);
    QCOMPARE(o.value("timestamps").toBool(), true);
    QCOMPARE(o.value("time_resolution").toInt(), 1000000);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(o.value("frame_values").toArray(),
             (QJsonArray{"ExposureStarted", "ExposureEnded", "FrameTrackingNumber"}));
    QCOMPARE(o.value("regions").toInt(), 1);
    const QJsonObject cal = o.value("calibration").toObject();
    QCOMPARE(cal.value("kind").toString(), QStringLiteral("wavelengths"));
    QCOMPARE(cal.value("wavelengths").toArray(), (QJsonArray{500, 500.5, 501, 501.5}));
    // A missing key would be undefined, not null, so this also requires that the key is written.
    QVERIFY(cal.value("laser_nm").isNull());
    QVERIFY(cal.value("unusable").isNull());
}

void TestInfo::spe2Lines()
{
    const QByteArray bytes = linear2x();
    const QString path = write(QStringLiteral("raman.spe"), bytes);
    const Run r = run(path);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QStringLiteral(
                        "file: %1\n"
                        "size: 1024 x 1 (columns x rows), 2048 bytes a frame\n"
                        "frames: 1\n"
                        "data type: uint16\n"
                        "version: SPE 2.5\n"
                        "exposure: not given\n"
                        "timestamps: no\n"
                        "calibration: polynomial of order 1 (coefficients 400.0, 0.5), 400.5 to 912.0 nm; "
                        "laser line 532.0 nm\n"
                        "regions: 1\n"
                        "file size: %2 bytes\n")
                        .arg(path)
                        .arg(bytes.size()));
    const QJsonObject cal =
        QJsonDocument::fromJson(run(path, true).out.toUtf8()).object().value("calibration").toObject();
    QCOMPARE(cal.value("kind").toString(), QStringLiteral("polynomial"));
    QCOMPARE(cal.value("coefficients").toArray(), (QJsonArray{400, 0.5}));
    QCOMPARE(cal.value("laser_nm").toDouble(), 532.0);
    const QJsonArray axis = cal.value("wavelengths").toArray();
    QCOMPARE(axis.size(), 1024);
    // Columns count from 1 in the polynomial: the first is 400 + 0.5 x 1 = 400.5 and the last, at
    // index 1023, 400 + 0.5 x 1024 = 912.
    QCOMPARE(axis.at(0).toDouble(), 400.5);
    QCOMPARE(axis.at(1023).toDouble(), 912.0);
}

void TestInfo::refused()
{
    const Run missing = run(dir.filePath(QStringLiteral("missing.spe")));
    QCOMPARE(missing.status, 1);
    QCOMPARE(missing.out, QString());
    QVERIFY2(
        missing.err.startsWith(QStringLiteral("tarvex info: ") + dir.filePath(QStringLiteral("missing.spe"))),
        qPrintable(missing.err));

    // The length is given because the fourth byte is a NUL, at which a plain C string would end.
    const Run tiff = run(write(QStringLiteral("image.tiff"), QByteArray("II*\0", 4)));
    QCOMPARE(tiff.status, 1);
    QVERIFY2(tiff.err.contains(QStringLiteral("not an SPE file")), qPrintable(tiff.err));

    harness::Spe3Builder two = spectrum();
    two.extraRegions =
        "<DataBlock type=\"Region\" pixelFormat=\"MonochromeUnsigned16\" width=\"2\" height=\"1\"/>";
    const Run regions = run(write(QStringLiteral("regions.spe"), two.bytes()));
    QCOMPARE(regions.status, 1);
    QVERIFY2(regions.err.contains(QStringLiteral("the frames hold 2 regions")), qPrintable(regions.err));
    // A refusal is a single line, ended by its one line break.
    QCOMPARE(regions.err.count(QLatin1Char('\n')), 1);
}

void TestInfo::readsNoFrame()
{
    // Frames of 2 MB each: the facts come from the header and the footer alone.
    harness::Spe3Builder b;
    b.width = 1024;
    b.height = 1024;
    b.stampFields = 2;
    const QString path = write(QStringLiteral("large.spe"), b.bytes());
    // Set up after the file is written, so that building its three 2 MB frames doesn't count.
    harness::AllocationProbe probe;
    const Run r = run(path);
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.contains(QStringLiteral("frames: 3\n")), qPrintable(r.out));
    // The limit is 1 MiB, half of a 1024 x 1024 x 2 byte frame, so a buffer for even one whole
    // frame would fail.
    QVERIFY2(probe.largest() < (std::size_t(1) << 20), qPrintable(QString::number(probe.largest())));
}

// The test needs no GUI application. The moc file is included below because the Q_OBJECT class is
// defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestInfo)
#include "tst_info.moc"
