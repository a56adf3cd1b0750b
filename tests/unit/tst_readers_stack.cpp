// Stack source files: what the parser accepts, what it rejects, and reading from disk.

#include "image/ImageReader.h"
#include "image/StackFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

namespace {

// Layers as text: values joined by ',', rows by ';', layers by '|'.
QString dump(const std::vector<core::Layer> &layers)
{
    QStringList out;
    for (const core::Layer &layer : layers) {
        // The size check comes first because at(r, c) would otherwise index values the layer does
        // not hold; a mismatch returns a text that equals no expected dump.
        if (layer.values.size() != std::size_t(layer.rows) * std::size_t(layer.cols))
            return QStringLiteral("size mismatch");
        QStringList rows;
        for (int r = 0; r < layer.rows; ++r) {
            QStringList row;
            for (int c = 0; c < layer.cols; ++c)
                row << QString::number(layer.at(r, c));
            rows << row.join(QLatin1Char(','));
        }
        out << rows.join(QLatin1Char(';'));
    }
    return out.join(QLatin1Char('|'));
}

std::vector<core::Layer> parse(const QByteArray &text)
{
    return core::parseStackText(text.constData(), text.size());
}

/// A text of `layers` layers of 256 x 256 values, large enough to be parsed in pieces; `between` stands
/// between consecutive layers, after their comma.
QByteArray largeStack(int layers, const QByteArray &between, std::uint32_t range = 70000)
{
    // The seed is fixed and `between` does not advance the generator, so two calls with the same
    // range hold the same values whatever stands between the layers. largeText_data() relies on
    // this to compare a text with comments against the plain one. Values above 65535 need 4 bytes,
    // while a range of 65536 keeps them in 2.
    QByteArray text("stack = [\n");
    std::uint32_t state = 7;
    for (int l = 0; l < layers; ++l) {
        text += '[';
        for (int r = 0; r < 256; ++r) {
            text += '[';
            for (int c = 0; c < 256; ++c) {
                // Unsigned arithmetic wraps modulo 2^32 by definition, which makes the sequence
                // the same on every platform. The first step gives 7 * 1664525 + 1013904223 =
                // 1025555898; shifted right by 8 that is 4006077, and modulo 70000 the first value
                // is 16077.
                state = state * 1664525u + 1013904223u;
                text += QByteArray::number((state >> 8) % range) + (c + 1 < 256 ? ", " : "");
            }
            // Rows are joined by "],\n[" and layers, when `between` is empty, by "]],\n[[", so a
            // search for the first text also hits a layer boundary. The edits in largeText_data()
            // depend on these separators.
            text += r + 1 < 256 ? "],\n" : "]";
        }
        text += l + 1 < layers ? "],\n" + between : "]\n";
    }
    return text + "]\n";
}

} // namespace

// Small texts are parsed from memory; readsFromDisk() and largeFileInWindows() go through files.
// The large tests check that cutting the input into pieces or windows changes neither the layers
// nor a message.
class TestStackFile : public QObject {
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void rejected_data();
    void rejected();
    void readsFromDisk();
    void valueWidthOfTheFile_data();
    void valueWidthOfTheFile();
    void largeText_data();
    void largeText();
    void largeFileInWindows_data();
    void largeFileInWindows();
};

void TestStackFile::accepted_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("layers");

    QTest::newRow("minimal") << QByteArray("stack=[[[1]]]") << "1";
    QTest::newRow("two layers of 2 x 2")
        << QByteArray("stack = [[[1, 2], [3, 4]], [[5, 6], [7, 8]]]\n") << "1,2;3,4|5,6;7,8";
    QTest::newRow("one row of three, two layers")
        << QByteArray("stack = [[[1, 2, 3]], [[4, 5, 6]]]") << "1,2,3|4,5,6";
    QTest::newRow("comments and blank lines")
        << QByteArray("# made by hand\n\n   # indented comment\nstack = [  # layers\n  [  # layer 1\n"
                      "    [1, 2],  # row 1\n\n    [3, 4]  # row 2\n  ]  # end\n]\n\n# trailing comment\n")
        << "1,2;3,4";
    QTest::newRow("trailing commas at each level")
        << QByteArray("stack = [[[1, 2,], [3, 4,],], [[5, 6], [7, 8]],]") << "1,2;3,4|5,6;7,8";
    QTest::newRow("signs") << QByteArray("stack = [[[+1, -2, -0, +0, 3]]]") << "1,-2,0,0,3";
    QTest::newRow("line breaks everywhere")
        << QByteArray("stack\n=\n[\n[\n[\n1\n,\n-2\n]\n,\n]\n]") << "1,-2";
    QTest::newRow("tabs, CRLF, form feed")
        << QByteArray("stack\t=\t[[[1,\t2],\r\n[3,\f4]]]\r\n") << "1,2;3,4";
    // A lone carriage return has to end a comment, or the first one would swallow the binding
    // after it.
    QTest::newRow("old Mac line ends end comments") << QByteArray("# c\rstack = [[[1]]] # c\r") << "1";
    QTest::newRow("comment at end of file without newline") << QByteArray("stack = [[[7]]] # done") << "7";
    // The magnitude 2^63 of the lower limit does not fit a positive int64, so negating after the
    // parse would overflow; the sign has to take part in the range check.
    QTest::newRow("int64 limits") << QByteArray("stack = [[[-9223372036854775808, 9223372036854775807]]]")
                                  << "-9223372036854775808,9223372036854775807";
    // Overflow is a matter of value and not of digit count: the second number has more digits than
    // the 19 of the int64 maximum and is still 42.
    QTest::newRow("leading zeros") << QByteArray("stack = [[[007, 0000000000000000000000042, 00]]]")
                                   << "7,42,0";
    QTest::newRow("UTF-8 byte order mark") << QByteArray("\xEF\xBB\xBFstack = [[[1]]]") << "1";
    QTest::newRow("non-ASCII text in comments") << QByteArray("# Pixel \xC2\xB5m\nstack = [[[1]]]") << "1";
}

void TestStackFile::accepted()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, layers);
    QCOMPARE(dump(parse(text)), layers);
}

// Layers of one file share a value width, the smallest that holds every value in the file: 1 byte
// for 0 to 255, 2 for 0 to 65535 or small negative values, then 4 and 8. A wide value found late
// therefore widens the layers before it.
void TestStackFile::valueWidthOfTheFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("widths"); // per layer: bytes a value

    QTest::newRow("8-bit values") << QByteArray("stack = [[[0, 255]], [[1, 2]]]") << "1,1";
    QTest::newRow("a negative value among 8-bit values")
        << QByteArray("stack = [[[0, 255]], [[1, -2]]]") << "2,2";
    QTest::newRow("16-bit camera values in a later layer")
        << QByteArray("stack = [[[0, 1]], [[7, 65535]], [[2, 3]]]") << "2,2,2";
    QTest::newRow("32-bit limits") << QByteArray("stack = [[[-2147483648, 2147483647]], [[0, 1]]]") << "4,4";
    QTest::newRow("one larger value widens every layer")
        << QByteArray("stack = [[[1, 2]], [[3, 2147483648]], [[5, 6]]]") << "8,8,8";
    QTest::newRow("a smaller value in the last row")
        << QByteArray("stack = [[[1, 2], [3, -2147483649]]]") << "8";
}

void TestStackFile::valueWidthOfTheFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, widths);
    const std::vector<core::Layer> layers = parse(text);
    QStringList got;
    for (const core::Layer &layer : layers)
        got << QString::number(layer.values.valueBytes());
    QCOMPARE(got.join(','), widths);
}

// The format takes one binding named stack to a list of three levels holding decimal integers. The
// rows cover syntax around it, shapes that are not rectangular, values outside int64 and bytes
// that are no text.
void TestStackFile::rejected_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("only a comment") << QByteArray("# nothing here\n");
    QTest::newRow("missing binding") << QByteArray("[[[1]]]");
    QTest::newRow("other name") << QByteArray("data = [[[1]]]");
    QTest::newRow("longer name") << QByteArray("stacks = [[[1]]]");
    QTest::newRow("name with digit") << QByteArray("stack2 = [[[1]]]");
    QTest::newRow("comparison") << QByteArray("stack == [[[1]]]");
    QTest::newRow("annotation") << QByteArray("stack: list = [[[1]]]");
    QTest::newRow("import before") << QByteArray("import os\nstack = [[[1]]]");
    QTest::newRow("statement after") << QByteArray("stack = [[[1]]]\nimport os\n");
    QTest::newRow("second binding") << QByteArray("stack = [[[1]]]\nstack = [[[2]]]");
    QTest::newRow("semicolon") << QByteArray("stack = [[[1]]];");
    QTest::newRow("stray name after the list") << QByteArray("stack = [[[1]]]\n  x");
    QTest::newRow("float") << QByteArray("stack = [[[1.5]]]");
    QTest::newRow("float without fraction") << QByteArray("stack = [[[1.]]]");
    QTest::newRow("exponent") << QByteArray("stack = [[[1e3]]]");
    QTest::newRow("hexadecimal") << QByteArray("stack = [[[0x10]]]");
    QTest::newRow("underscore digits") << QByteArray("stack = [[[1_000]]]");
    QTest::newRow("string") << QByteArray("stack = [[['1']]]");
    QTest::newRow("name as value") << QByteArray("stack = [[[True]]]");
    QTest::newRow("tuple") << QByteArray("stack = (((1,),),)");
    QTest::newRow("sign without digits") << QByteArray("stack = [[[-]]]");
    QTest::newRow("double sign") << QByteArray("stack = [[[--1]]]");
    QTest::newRow("blank after sign") << QByteArray("stack = [[[- 1]]]");
    QTest::newRow("missing comma") << QByteArray("stack = [[[1 2]]]");
    QTest::newRow("double comma") << QByteArray("stack = [[[1,, 2]]]");
    QTest::newRow("leading comma") << QByteArray("stack = [[[, 1]]]");
    QTest::newRow("lone comma list") << QByteArray("stack = [,]");
    QTest::newRow("ragged rows") << QByteArray("stack = [[[1, 2], [3]]]");
    QTest::newRow("layers of different widths") << QByteArray("stack = [[[1, 2]], [[1, 2, 3]]]");
    QTest::newRow("layers of different heights") << QByteArray("stack = [[[1, 2]], [[1, 2], [3, 4]]]");
    QTest::newRow("empty stack") << QByteArray("stack = []");
    QTest::newRow("empty layer") << QByteArray("stack = [[]]");
    QTest::newRow("empty second layer") << QByteArray("stack = [[[1]], []]");
    QTest::newRow("empty row") << QByteArray("stack = [[[]]]");
    QTest::newRow("empty row after a full one") << QByteArray("stack = [[[1], []]]");
    QTest::newRow("int64 max + 1") << QByteArray("stack = [[[9223372036854775808]]]");
    QTest::newRow("int64 min - 1") << QByteArray("stack = [[[-9223372036854775809]]]");
    // As many digits as the int64 maximum 9223372036854775807 but a larger value, so counting
    // digits is not enough.
    QTest::newRow("19 nines") << QByteArray("stack = [[[9999999999999999999]]]");
    // Accumulated in 64 unsigned bits this wraps to 1, which looks valid afterwards, so overflow
    // has to be detected while the digits are read.
    QTest::newRow("2^64 + 1") << QByteArray("stack = [[[18446744073709551617]]]");
    QTest::newRow("30 digits") << QByteArray("stack = [[[123456789012345678901234567890]]]");
    QTest::newRow("unclosed") << QByteArray("stack = [[[1]]");
    QTest::newRow("unclosed row at end") << QByteArray("stack = [[[1, 2");
    QTest::newRow("extra closing bracket") << QByteArray("stack = [[[1]]]]");
    QTest::newRow("two levels") << QByteArray("stack = [[1, 2]]");
    QTest::newRow("one level") << QByteArray("stack = [1]");
    QTest::newRow("four levels") << QByteArray("stack = [[[[1]]]]");
    QTest::newRow("value beside a row") << QByteArray("stack = [[[1], 2]]");
    // A parser that recursed once per bracket could exhaust the stack here; the depth has to be
    // refused instead.
    QTest::newRow("100,000 nested brackets")
        << QByteArray("stack = ") + QByteArray(100000, '[') + QByteArray(100000, ']');
    // The length 16 is explicit, 15 characters plus the NUL, because a QByteArray built from a C
    // string would stop before the NUL and the row would test a valid text.
    QTest::newRow("NUL byte") << QByteArray("stack = [[[1]]]\0", 16);
    QTest::newRow("line continuation") << QByteArray("stack = \\\n[[[1]]]");

    // The standard fixes the output of mt19937 for a given seed, so the noise is the same in every
    // run and a failure can be repeated.
    std::mt19937 rng(99);
    QByteArray noise(10 * 1024, '\0');
    for (char &c : noise)
        c = static_cast<char>(rng() & 0xFF);
    QTest::newRow("random bytes") << noise;
    QTest::newRow("binding then random bytes") << QByteArray("stack = [[[1]]]\n") + noise;
}

void TestStackFile::rejected()
{
    QFETCH(QByteArray, text);
    QVERIFY_EXCEPTION_THROWN(parse(text), core::ReadError);
}

void TestStackFile::readsFromDisk()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.7.py"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("# two layers\nstack = [\n  [[1, -2, 3], [4, 5, 6]],\n  [[-9223372036854775808, 0, 0], [0, 0, "
            "9223372036854775807]],\n]\n");
    f.close();

    const core::ImageStack stack = core::readStackFile(path);
    QVERIFY(stack.kind == core::SampleKind::Int64);
    QCOMPARE(dump(stack.layers),
             QStringLiteral("1,-2,3;4,5,6|-9223372036854775808,0,0;0,0,9223372036854775807"));
    // The name ends at the first dot of the file name, so run.7.py gives run and not run.7.
    QCOMPARE(core::stackNameOf(path), QStringLiteral("run"));

    const core::ImageStack viaDispatch = core::readImageFile(path);
    QVERIFY(viaDispatch.kind == core::SampleKind::Int64);
    QCOMPARE(dump(viaDispatch.layers), dump(stack.layers));

    QVERIFY_EXCEPTION_THROWN(core::readStackFile(dir.filePath(QStringLiteral("missing.py"))),
                             core::ReadError);
    QVERIFY_EXCEPTION_THROWN(core::readStackFile(dir.path()), core::ReadError);
}

// Texts of several megabytes are parsed in pieces on the worker pool; the result and every message must be
// those of a parse in one piece.
void TestStackFile::largeText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>(
        "reference");                     // the same layers in a text parsed in one piece; empty: refused
    QTest::addColumn<QString>("message"); // the refusal's message
    QTest::addColumn<int>("bytes");       // bytes a value of every layer

    const QByteArray plain = largeStack(40, "");
    // Guards the premise of these rows: the 2,621,440 values must make a text long enough to be
    // split.
    QVERIFY(plain.size() > 12 * 1024 * 1024);
    QTest::newRow("plain") << plain << plain << QString() << 4;
    // Comments that look like layer starts stand where the pieces are cut.
    QTest::newRow("comments that open layers")
        << largeStack(40, "# [[1, 2]], [[3]] [[\n  # ]], [[\n") << plain << QString() << 4;
    const QByteArray camera = largeStack(40, "", 65536);
    QTest::newRow("16-bit values") << camera << camera << QString() << 2;
    // The pieces before the last read 16-bit layers; one value of the last widens them all.
    QByteArray lastWider = camera;
    // Finds the start of the very last value and replaces it up to its closing bracket. A set that
    // holds both -1 and values above 32767 fits no 2-byte type, hence 4 bytes per value in all 40
    // layers.
    const int last = lastWider.lastIndexOf(", ") + 2;
    lastWider.replace(last, lastWider.indexOf(']', last) - last, "-1");
    QTest::newRow("16-bit values and a negative one in the last layer")
        << lastWider << lastWider << QString() << 4;

    QByteArray missingComma = plain;
    // Blanking the last comma leaves two blanks between the final two values. The parser can tell
    // that the comma is missing when it meets the last value, two bytes after the comma's place,
    // hence fault + 2.
    const int fault = missingComma.lastIndexOf(", ");
    missingComma[fault] = ' ';
    QTest::newRow("a fault in the last layer")
        << missingComma << QByteArray()
        << QStringLiteral("stack file: ',' or ']' expected after a value at byte %1").arg(fault + 2) << 0;

    // The second of two rows of one layer, past the middle, is one value longer.
    QByteArray tooWide = plain;
    // The + 3 steps over "],\n" to the opening bracket of what follows.
    int second = tooWide.indexOf("],\n[", tooWide.size() / 2) + 3;
    // A layer's first row has no earlier row of its own layer to differ from, so lengthening it
    // would not give the message expected here at that bracket. The loop goes on until the bracket
    // opens a later row.
    while (tooWide[second + 1] == '[') // a layer's start: its first row follows
        second = tooWide.indexOf("],\n[", second) + 3;
    // The extra value goes in behind `second`, so the offset expected in the message stays right;
    // the row now has 257 values against 256.
    tooWide.insert(tooWide.indexOf(']', second), ", 5");
    QTest::newRow("a row of another length in the middle")
        << tooWide << QByteArray()
        << QStringLiteral("stack file: rows of different lengths at byte %1").arg(second) << 0;

    QTest::newRow("text after the list")
        << plain + "x" << QByteArray()
        << QStringLiteral("stack file: unexpected text after the stack list at byte %1").arg(plain.size())
        << 0;
}

void TestStackFile::largeText()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, reference);
    QFETCH(QString, message);
    QFETCH(int, bytes);
    if (!reference.isEmpty()) {
        const std::vector<core::Layer> got = parse(text);
        const std::vector<core::Layer> want = parse(reference);
        QCOMPARE(got.size(), std::size_t(40));
        QCOMPARE(got.size(), want.size());
        for (std::size_t l = 0; l < got.size(); ++l) {
            QCOMPARE(got[l].rows, 256);
            QCOMPARE(got[l].cols, 256);
            QCOMPARE(int(got[l].values.valueBytes()), bytes);
            QVERIFY(std::equal(got[l].values.begin(), got[l].values.end(), want[l].values.begin(),
                               want[l].values.end()));
        }
        return;
    }
    try {
        parse(text);
        QFAIL("accepted");
    } catch (const core::ReadError &e) {
        QCOMPARE(QString::fromLatin1(e.what()), message);
    }
}

// A large file is read a window at a time; layers cross the windows' edges, and are longer than a window
// or several to one. The layers and every message must be those of the whole text, named by the file.
void TestStackFile::largeFileInWindows_data()
{
    // Takes over the columns and rows of the in-memory test, so both readers face the same texts
    // and messages.
    largeText_data();
    const QByteArray one = largeStack(1, "");
    QTest::newRow("one layer, several windows long") << one << one << QString() << 4;
}

void TestStackFile::largeFileInWindows()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, reference);
    QFETCH(QString, message);
    QFETCH(int, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.py"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(text), qint64(text.size()));
    f.close();
    const std::vector<core::Layer> want = reference.isEmpty() ? std::vector<core::Layer>() : parse(reference);
    // A layer of 65,536 values at nearly 7 bytes each takes about 450 KB: it spans several windows
    // of 64 KB, while windows of 1 MB and 3 MB hold more than one. Messages must count bytes from
    // the start of the file and not of the window.
    for (const std::size_t window : {std::size_t(64) << 10, std::size_t(1) << 20, std::size_t(3) << 20}) {
        const QByteArray where = QByteArray::number(qulonglong(window));
        try {
            const core::ImageStack got = core::readStackFile(path, window);
            // Getting here means the read was accepted, which is wrong for a row without a
            // reference; `where` names the window size in the failure.
            QVERIFY2(!reference.isEmpty(), where.constData());
            QCOMPARE(got.layers.size(), want.size());
            for (std::size_t l = 0; l < want.size(); ++l) {
                QCOMPARE(got.layers[l].rows, want[l].rows);
                QCOMPARE(got.layers[l].cols, want[l].cols);
                QCOMPARE(got.layers[l].values, want[l].values);
                QCOMPARE(int(got.layers[l].values.valueBytes()), bytes);
            }
        } catch (const core::ReadError &e) {
            QVERIFY2(reference.isEmpty(), where.constData());
            // The file's path stands where the parser of a text says "stack file".
            QCOMPARE(QString::fromUtf8(e.what()),
                     QString(message).replace(QStringLiteral("stack file"), path));
        }
    }
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestStackFile)
#include "tst_readers_stack.moc"
