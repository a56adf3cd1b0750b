// The program's command line: at most one FILE, --help and --version, everything else refused.
#include "startup/CommandLine.h"

#include <QRegularExpression>
#include <QtTest>

using core::CommandLine;
using Action = CommandLine::Action;
// Registers the enum with Qt's meta type system, through which QTest stores the values of a data
// table and checks the type named in QFETCH.
Q_DECLARE_METATYPE(Action)

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void refusalIsOneLine_data();
    void refusalIsOneLine();
    void allFramesAndMeasure_data();
    void allFramesAndMeasure();
    void helpNamesTheKeysAndOptions();
};

// QTest pairs this with parse() by the _data suffix and runs parse() once per row, so renaming one
// means renaming both.
void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("text"); // a pattern the printed text must match

    // Fills the file column in rows without a file; parse() does not compare it there.
    const QString none;
    // Without the multiline option ^ and $ refer to the whole text, and the dot does not cross a
    // line break, so (.*\n)* skips whole lines. The pattern therefore asks for --help on an
    // earlier line than --version, with the --version line closing the text.
    const QString usage =
        QStringLiteral("^Usage: tarvex \\[FILE\\]\n(.*\n)*.*--help.*\n(.*\n)*.*--version.*\n$");
    // Accepts a version of three numbers, such as 1.2.3, so a new release does not need a change
    // here.
    const QString version = QStringLiteral("^Tarvex \\d+\\.\\d+\\.\\d+\n$");
    // The parser expects the program name as the first argument, so it is put in front here and
    // the rows list only what a user would type. The list is taken by value because it is
    // modified.
    const auto row = [](const char *name, QStringList args, Action a, bool hasFile, QString file, int code,
                        QString text) {
        args.prepend(QStringLiteral("tarvex"));
        QTest::newRow(name) << args << a << hasFile << file << code << text;
    };

    row("nothing", {}, Action::Start, false, none, 0, "^$");
    row("one file", {"samples/spots.tiff"}, Action::Start, true, "samples/spots.tiff", 0, "^$");
    row("file with blanks and accents", {"/data/Messung 1/Zelle ä.spe"}, Action::Start, true,
        "/data/Messung 1/Zelle ä.spe", 0, "^$");
    // An empty name must give an optional that holds an empty string, not an empty optional. This
    // is why hasFile is a column of its own.
    row("empty file name is still a file", {""}, Action::Start, true, "", 0, "^$");
    row("a lone dash is a file", {"-"}, Action::Start, true, "-", 0, "^$");
    row("after -- an option-like name is a file", {"--", "--help"}, Action::Start, true, "--help", 0, "^$");

    row("--help", {"--help"}, Action::Help, false, none, 0, usage);
    row("-h", {"-h"}, Action::Help, false, none, 0, usage);
    // A single dash before a long name must be read as that one option, not as the bundled letters
    // h, e, l and p.
    row("-help", {"-help"}, Action::Help, false, none, 0, usage);
    // A request for help drops the file: hasFile is false although a.tiff was given.
    row("help with a file", {"a.tiff", "--help"}, Action::Help, false, none, 0, usage);
    // The version option comes first here, so the result shows that precedence, not position,
    // decides.
    row("help wins over version", {"--version", "--help"}, Action::Help, false, none, 0, usage);
    row("--version", {"--version"}, Action::Version, false, none, 0, version);
    row("-v", {"-v"}, Action::Version, false, none, 0, version);

    // The general shape of a refusal: program name, reason, hint. As the dot stops at a line
    // break, the reason must fit on the same line.
    const QString refused = QStringLiteral("^tarvex: .* Try 'tarvex --help'\\.\n$");
    row("unknown long option", {"--bogus"}, Action::Refuse, false, none, 2,
        "^tarvex: Unknown option 'bogus'\\. Try 'tarvex --help'\\.\n$");
    row("unknown short option", {"-x"}, Action::Refuse, false, none, 2, refused);
    row("unknown option after a file", {"a.tiff", "--zoom=2"}, Action::Refuse, false, none, 2, refused);
    row("value given to a flag", {"--help=yes"}, Action::Refuse, false, none, 2, refused);
    // The parser must treat this like any other unknown option, even though Qt's GUI application
    // class knows -platform.
    row("Qt's own options are not taken", {"-platform", "offscreen"}, Action::Refuse, false, none, 2,
        refused);
    row("two files", {"a.tiff", "b.tiff"}, Action::Refuse, false, none, 2,
        "^tarvex: Too many files: Tarvex opens one FILE at a time\\. Try 'tarvex --help'\\.\n$");
    row("three files", {"a", "b", "c"}, Action::Refuse, false, none, 2, refused);
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(bool, hasFile);
    QFETCH(QString, file);
    QFETCH(int, exitCode);
    QFETCH(QString, text);

    const CommandLine c = core::parseCommandLine(arguments);
    QCOMPARE(c.action, action);
    QCOMPARE(c.file.has_value(), hasFile);
    // Dereferencing an empty optional is undefined behaviour, so the path is read only in rows
    // that expect one.
    if (hasFile)
        QCOMPARE(*c.file, file);
    QCOMPARE(c.exitCode, exitCode);
    // match() finds a pattern anywhere in the text, so the rows must bring their own ^ and $. For
    // a normal start the pattern is ^$, meaning that nothing is printed.
    const QRegularExpression pattern(text);
    QVERIFY2(pattern.match(c.text).hasMatch(), qPrintable(c.text));
}

void TestCommandLine::refusalIsOneLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Three bad options at once must still give a single message, not one line for each.
    QTest::newRow("unknown options") << QStringList{"tarvex", "--a", "--b", "-c"};
    QTest::newRow("too many files") << QStringList{"tarvex", "x", "y"};
    QTest::newRow("unexpected value") << QStringList{"tarvex", "--version=2"};
    QTest::newRow("measure without images") << QStringList{"tarvex", "measure", "--roi", "a.txt"};
    QTest::newRow("measure with an unknown option") << QStringList{"tarvex", "measure", "--zoom", "2"};
}

void TestCommandLine::refusalIsOneLine()
{
    QFETCH(QStringList, arguments);
    const CommandLine c = core::parseCommandLine(arguments);
    QCOMPARE(c.action, Action::Refuse);
    QCOMPARE(c.exitCode, 2);
    QVERIFY(c.text.endsWith(QLatin1Char('\n')));
    // Together with the check above, one line break in total means that it is the final character
    // and the message itself has none.
    QCOMPARE(c.text.count(QLatin1Char('\n')), 1);
}

void TestCommandLine::allFramesAndMeasure_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("allFrames");
    QTest::addColumn<QString>("file");       // the file to open; empty: none
    QTest::addColumn<QStringList>("images"); // the images to measure

    const auto row = [](const char *name, QStringList args, Action a, bool all, QString file,
                        QStringList images) {
        args.prepend(QStringLiteral("tarvex"));
        QTest::newRow(name) << args << a << all << file << images;
    };
    row("--all-frames with a file", {"--all-frames", "s.spe"}, Action::Start, true, "s.spe", {});
    row("--all-frames after the file", {"s.spe", "--all-frames"}, Action::Start, true, "s.spe", {});
    row("a file alone reads the first frame", {"s.spe"}, Action::Start, false, "s.spe", {});
    // The flag is kept even when there is no file to apply it to, and the program still starts.
    row("--all-frames alone", {"--all-frames"}, Action::Start, true, "", {});
    // The word measure in first place switches the mode. r.txt belongs to --roi and must not turn
    // up among the images, which keep their given order.
    row("measure", {"measure", "--roi", "r.txt", "a.spe", "b.spe"}, Action::Measure, false, "",
        {"a.spe", "b.spe"});
    // Help must work without the images that measure otherwise requires.
    row("measure --help", {"measure", "--help"}, Action::Help, false, "", {});
    // After the double dash the word is an ordinary file name, so the mode stays Start and the
    // image list stays empty.
    row("a file named measure, after --", {"--", "measure"}, Action::Start, false, "measure", {});
    row("a file named measure, with its folder", {"./measure"}, Action::Start, false, "./measure", {});
}

void TestCommandLine::allFramesAndMeasure()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(bool, allFrames);
    QFETCH(QString, file);
    QFETCH(QStringList, images);

    const CommandLine c = core::parseCommandLine(arguments);
    QCOMPARE(c.action, action);
    QCOMPARE(c.allFrames, allFrames);
    // value_or makes a missing file and an empty name look the same, so this test cannot tell them
    // apart; parse() does, through has_value().
    QCOMPARE(c.file.value_or(QString()), file);
    QCOMPARE(c.measure.images, images);
    // The table holds no refused command lines, so one fixed exit code fits every row.
    QCOMPARE(c.exitCode, 0);
    if (action == Action::Help)
        QVERIFY(c.text.startsWith(QStringLiteral("Usage: tarvex measure")));
}

void TestCommandLine::helpNamesTheKeysAndOptions()
{
    const QString help = core::parseCommandLine({"tarvex", "--help"}).text;
    // Passing the entry as the message makes a failure name the text that is missing from the
    // help.
    for (const char *entry : {"Ctrl+O", "Load Image", "Ctrl+M", "Results", "--all-frames", "tarvex measure"})
        QVERIFY2(help.contains(QLatin1String(entry)), entry);
}

// Runs with a QCoreApplication only, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
