// `tarvex measure` as a process, run as scripts and clusters run it: every way a run can end, and what is
// on disk afterwards (the old --out file byte for byte, or the new one whole, and no temporary file); long
// file lists; names that are not UTF-8; the processors and the memory it is given.
#include "TestFiles.h"
#include "base/FileNames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVEX_RUNS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARVEX_RUNS_SANITIZED 1
#endif
#endif

namespace {

const QString kBinary = QStringLiteral(TARVEX_BINARY);
constexpr int kFiles = 20000;

/// How a process ended, as a shell shows it: the exit status, or 128 + the signal that ended it.
struct Ended {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Ended wait(QProcess &p, int ms = 120000)
{
    Ended e;
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        return e;
    }
    e.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 128 + p.exitCode();
    e.out = p.readAllStandardOutput();
    e.err = p.readAllStandardError();
    return e;
}

QProcessEnvironment environment(const QMap<QString, QString> &more = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    for (auto it = more.begin(); it != more.end(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

/// A shell script run to its end; $B is the program, the other variables come in `vars`.
Ended shell(const QString &script, const QMap<QString, QString> &vars, int ms = 120000)
{
    QProcess p;
    QMap<QString, QString> all = vars;
    all.insert(QStringLiteral("B"), kBinary);
    p.setProcessEnvironment(environment(all));
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    return wait(p, ms);
}

/// Every name in `folder`, hidden ones included.
QStringList namesIn(const QString &folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

/// Whether process `pid` holds a file below `folder` other than `except` that has some bytes in it: the
/// rows written so far, in a temporary file (named, or unnamed until it is put in place).
bool writesBelow(qint64 pid, const QString &folder, const QString &except)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char link[4096];
        const ssize_t n =
            ::readlink(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(), link, sizeof link);
        const QString target = n > 0 ? QFile::decodeName(QByteArray(link, int(n))) : QString();
        if (!target.startsWith(folder + QLatin1Char('/')) || target == except)
            continue;
        struct stat st {};
        if (::stat(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(), &st) == 0 &&
            S_ISREG(st.st_mode) && st.st_size > 0)
            return true;
    }
    return false;
}

/// The number of threads of process `pid`.
int threadsOf(qint64 pid)
{
    return QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

bool mayRunOn(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_ISSET(cpu, &set);
}

/// The rows' files, in order (the first field of every line after the header).
QStringList filesOf(const QByteArray &csv)
{
    QStringList files;
    const QList<QByteArray> lines = csv.split('\n');
    for (int i = 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            files << QString::fromUtf8(lines[i].left(lines[i].indexOf(',')));
    return files;
}

/// Whether `csv` is a whole output: a header, and rows of 16 fields that each end with CR LF.
bool whole(const QByteArray &csv)
{
    if (!csv.startsWith("file,layer,roi,") || !csv.endsWith("\r\n"))
        return false;
    for (const QByteArray &line : csv.split('\n'))
        if (!line.isEmpty() && (line.count(',') != 15 || !line.endsWith('\r')))
            return false;
    return true;
}

} // namespace

class TestMeasureRuns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void endings_data();
    void endings();
    void stopsInTheMiddleOfALargeRun_data();
    void stopsInTheMiddleOfALargeRun();
    void closedPipe_data();
    void closedPipe();
    void fullDisk();
    void twoRunsOnOneOutput();
    void folderThatTakesNoNewFiles();
    void twentyThousandFilesFromALists();
    void namesThatAreNotUtf8();
    void workersFollowTheAllowedProcessors();
    void workersThatCannotStart();
    void manyJobsInALimitedAddressSpace();

private:
    /// Lets other users reach the test's files, for runs as another user.
    void letOthersIn() const
    {
        QVERIFY(QFile::setPermissions(tmp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                      QFileDevice::ExeOther));
    }
    QString data(const QString &name) const { return tmp.filePath(QStringLiteral("data/") + name); }
    /// A fresh folder for the output, holding out.csv with the old results.
    QString freshOutput(const QString &name);
    QMap<QString, QString> vars(const QString &outFolder) const
    {
        return {{QStringLiteral("D"), tmp.filePath(QStringLiteral("data"))},
                {QStringLiteral("O"), outFolder}};
    }

    QTemporaryDir tmp;
    QStringList files;    ///< kFiles small images, paths of about 100 bytes
    QByteArray old;       ///< what every out.csv holds before a run
    QByteArray reference; ///< the output of the whole list, one ROI
};

void TestMeasureRuns::initTestCase()
{
    core::keepFileNameBytes();
    // A signal that whoever started the tests ignores would stay ignored in the program.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(s, SIG_DFL);
    QVERIFY(tmp.isValid());
    QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("data/") + QString(60, QLatin1Char('x'))));
    for (int k = 0; k < 10; ++k)
        harness::writeBytes(
            data(QStringLiteral("src%1.spe").arg(k)),
            harness::speBytes(8, 6, [k](int r, int c) { return quint16(100 * k + 10 * r + c); }));
    harness::writeBytes(data(QStringLiteral("roi.txt")), "Rectangle\n1 , 1\n4 , 3\n");
    // Links to ten files: twenty thousand names at the cost of ten.
    QByteArray list;
    for (int i = 0; i < kFiles; ++i) {
        const QString name =
            data(QString(60, QLatin1Char('x')) + QStringLiteral("/f%1.spe").arg(i, 5, 10, QLatin1Char('0')));
        QCOMPARE(::link(QFile::encodeName(data(QStringLiteral("src%1.spe").arg(i % 10))).constData(),
                        QFile::encodeName(name).constData()),
                 0);
        files << name;
        list += QFile::encodeName(name) + '\n';
    }
    QVERIFY(files.front().size() >= 100);
    harness::writeBytes(data(QStringLiteral("all.txt")), list);
    // The middle of a large run: a pipe that no one writes to stands among the files and holds the run there.
    QByteArray stalled;
    for (int i = 0; i < 3000; ++i) {
        if (i == 1500)
            stalled += QFile::encodeName(data(QStringLiteral("stall.spe"))) + '\n';
        stalled += QFile::encodeName(files[i]) + '\n';
    }
    harness::writeBytes(data(QStringLiteral("stalled.txt")), stalled);
    QCOMPARE(::mkfifo(QFile::encodeName(data(QStringLiteral("stall.spe"))).constData(), 0600), 0);
    for (int k = 0; k < 3; ++k)
        QCOMPARE(::mkfifo(QFile::encodeName(data(QStringLiteral("wait%1.spe").arg(k))).constData(), 0600), 0);

    old = "file,layer,roi\r\nresults of last week,1,0\r\n";
    const Ended ref = shell(QStringLiteral("\"$B\" measure --roi \"$D/roi.txt\" --files-from \"$D/all.txt\""),
                            vars(QString()));
    QCOMPARE(ref.status, 0);
    reference = ref.out;
    QCOMPARE(reference.count('\n'), kFiles + 1);
}

QString TestMeasureRuns::freshOutput(const QString &name)
{
    const QString folder = tmp.filePath(QStringLiteral("out ") + name);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    harness::writeBytes(folder + QStringLiteral("/out.csv"), old);
    return folder;
}

void TestMeasureRuns::endings_data()
{
    QTest::addColumn<QString>("arguments"); // after "measure", for sh; $D: the data, $O: the output folder
    QTest::addColumn<QString>("before");    // sh run first (limits), may be empty
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("line"); // standard error, a pattern
    QTest::addColumn<bool>(
        "replaced"); // false: out.csv is the old file byte for byte; true: the new one whole

    const QString out = QStringLiteral("--out \"$O/out.csv\" ");
    const QString roi = QStringLiteral("--roi \"$D/roi.txt\" ");
    QTest::newRow("usage error") << out + roi + "--jobs 0 \"$D/src0.spe\""
                                 << "" << 2 << "^tarvex measure: --jobs takes [^\n]*\n$" << false;
    QTest::newRow("typo in --roi")
        << out + "--roi \"$D/rio.txt\" \"$D/src0.spe\""
        << "" << 1
        << "^[^\n]*rio\\.txt: the ROI file cannot be opened: No such file or directory\n"
           "tarvex measure: no ROI file gives an ROI; nothing was measured or written\\.\n$"
        << false;
    QTest::newRow("file list missing")
        << out + roi + "--files-from \"$D/nolist.txt\""
        << "" << 2
        << "^tarvex measure: [^\n]*nolist\\.txt: the file list cannot be opened: "
           "No such file or directory\n$"
        << false;
    QTest::newRow("--out is the ROI file")
        << "--out \"$D/roi.txt\" " + roi + "\"$D/src0.spe\""
        << "" << 2 << "^tarvex measure: --out [^\n]* is the ROI file [^\n]*\n$" << false;
    QTest::newRow("file size limit: a failed write")
        << out + roi + "--files-from \"$D/all.txt\""
        << "ulimit -f 64" << 1 << "^[^\n]*out\\.csv: cannot be written: File too large\n$" << false;
    QTest::newRow("a file that cannot be read")
        << out + roi + "--files-from \"$D/all.txt\" \"$D/missing.spe\""
        << "" << 1 << "^[^\n]*missing\\.spe: [^\n]+\n$" << true;
    QTest::newRow("all files read") << out + roi + "--files-from \"$D/all.txt\""
                                    << "" << 0 << "^$" << true;
}

void TestMeasureRuns::endings()
{
    QFETCH(QString, arguments);
    QFETCH(QString, before);
    QFETCH(int, status);
    QFETCH(QString, line);
    QFETCH(bool, replaced);
    const QString folder = freshOutput(QString::fromLatin1(QTest::currentDataTag()));
    QString script = QStringLiteral("\"$B\" measure ") + arguments;
    if (!before.isEmpty())
        script = before + QStringLiteral("; ") + script;
    const Ended e = shell(script, vars(folder));
    QCOMPARE(e.status, status);
    QVERIFY2(QRegularExpression(line).match(QString::fromUtf8(e.err)).hasMatch(), e.err.constData());
    const QByteArray now = harness::readBytes(folder + QStringLiteral("/out.csv"));
    if (replaced) {
        // The rows of the files that were read, all of them.
        QVERIFY(whole(now));
        QCOMPARE(now, reference);
    } else {
        QCOMPARE(now, old);
    }
    QCOMPARE(namesIn(folder), QStringList{QStringLiteral("out.csv")});
}

void TestMeasureRuns::stopsInTheMiddleOfALargeRun_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("line");
    QTest::newRow("SIGINT (Ctrl+C)")
        << int(SIGINT) << "^tarvex measure: stopped by SIGINT; [^\n]*out\\.csv is left as it was\\.\n$";
    QTest::newRow("SIGTERM (a cluster's time limit)")
        << int(SIGTERM) << "^tarvex measure: stopped by SIGTERM; [^\n]*out\\.csv is left as it was\\.\n$";
    QTest::newRow("SIGHUP (the terminal closed)")
        << int(SIGHUP) << "^tarvex measure: stopped by SIGHUP; [^\n]*out\\.csv is left as it was\\.\n$";
    QTest::newRow("SIGKILL") << int(SIGKILL) << "^$";
}

void TestMeasureRuns::stopsInTheMiddleOfALargeRun()
{
    QFETCH(int, signal);
    QFETCH(QString, line);
    const QString folder = freshOutput(QStringLiteral("signal %1").arg(signal));
    const QString out = folder + QStringLiteral("/out.csv");
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(kBinary, {QStringLiteral("measure"), QStringLiteral("--roi"), data(QStringLiteral("roi.txt")),
                      QStringLiteral("--files-from"), data(QStringLiteral("stalled.txt")),
                      QStringLiteral("--out"), out});
    QVERIFY(p.waitForStarted());
    // Rows are written, and the run waits at the pipe among its files.
    QElapsedTimer waited;
    waited.start();
    while (!writesBelow(p.processId(), folder, out) && waited.elapsed() < 60000)
        QTest::qWait(10);
    QVERIFY(writesBelow(p.processId(), folder, out));
    QCOMPARE(p.state(), QProcess::Running);
    QCOMPARE(::kill(pid_t(p.processId()), signal), 0);
    const Ended e = wait(p);
    QCOMPARE(e.status, 128 + signal);
    QVERIFY2(QRegularExpression(line).match(QString::fromUtf8(e.err)).hasMatch(), e.err.constData());
    // The old file byte for byte, and nothing beside it; even SIGKILL leaves no temporary file where the
    // file system makes unnamed ones (Linux: every local file system).
    QCOMPARE(harness::readBytes(out), old);
    QCOMPARE(namesIn(folder), QStringList{QStringLiteral("out.csv")});
}

void TestMeasureRuns::closedPipe_data()
{
    QTest::addColumn<QString>("sigpipe"); // the shell's trap for SIGPIPE before the run
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("line");
    QTest::newRow("SIGPIPE as the system sets it")
        << "-" << 128 + SIGPIPE
        << "^tarvex measure: stopped by SIGPIPE: the output pipe was "
           "closed\\.\n$";
    QTest::newRow("SIGPIPE ignored") << "''" << 1 << "^standard output: cannot be written: Broken pipe\n$";
}

void TestMeasureRuns::closedPipe()
{
    QFETCH(QString, sigpipe);
    QFETCH(int, status);
    QFETCH(QString, line);
    // The reader takes one byte and goes. The pipe among the files comes long after that: a run that went on
    // would wait there until the test gives up.
    const QString folder = freshOutput(QStringLiteral("pipe"));
    const Ended e =
        shell(QStringLiteral("trap %1 PIPE; { \"$B\" measure --jobs 1 --roi \"$D/roi.txt\" --files-from "
                             "\"$D/stalled.txt\" 2> \"$O/err\"; echo $? > \"$O/status\"; } | head -c 1 "
                             "> /dev/null; cat \"$O/status\" \"$O/err\"")
                  .arg(sigpipe),
              vars(folder), 60000);
    QCOMPARE(e.status, 0);
    const int newline = e.out.indexOf('\n');
    QCOMPARE(e.out.left(newline).toInt(), status);
    const QByteArray err = e.out.mid(newline + 1);
    QVERIFY2(QRegularExpression(line).match(QString::fromUtf8(err)).hasMatch(), err.constData());
}

void TestMeasureRuns::fullDisk()
{
    // A file system of 64 kB of its own, in a mount namespace of this test's.
    const QString folder = freshOutput(QStringLiteral("full"));
    const Ended probe =
        shell(QStringLiteral("unshare -rm sh -c 'mount -t tmpfs -o size=64k none \"$O\"'"), vars(folder));
    if (probe.status != 0)
        QSKIP("No mount namespace for a small file system here (unshare -rm).");
    const Ended e =
        shell(QStringLiteral("unshare -rm sh -c 'mount -t tmpfs -o size=64k none \"$O\" && "
                             "printf \"%s\" \"$OLD\" > \"$O/out.csv\" && "
                             "\"$B\" measure --roi \"$D/roi.txt\" --files-from \"$D/all.txt\" "
                             "--out \"$O/out.csv\"; echo \"status $?\"; cat \"$O/out.csv\"; ls -A \"$O\"'"),
              {{QStringLiteral("D"), tmp.filePath(QStringLiteral("data"))},
               {QStringLiteral("O"), folder},
               {QStringLiteral("OLD"), QString::fromLatin1(old)}});
    QCOMPARE(e.status, 0);
    QVERIFY2(
        QRegularExpression(QStringLiteral("^[^\n]*out\\.csv: cannot be written: No space left on device\n$"))
            .match(QString::fromUtf8(e.err))
            .hasMatch(),
        e.err.constData());
    // The old file byte for byte, alone in the folder.
    QCOMPARE(e.out, QByteArray("status 1\n") + old + "out.csv\n");
}

void TestMeasureRuns::twoRunsOnOneOutput()
{
    // Two runs over the whole list at once, with different backgrounds: each writes a whole file, and the
    // one that ends last is what stays.
    const QString folder = freshOutput(QStringLiteral("two runs"));
    const QString out = folder + QStringLiteral("/out.csv");
    QByteArray expected[2];
    QProcess runs[2];
    for (int k = 0; k < 2; ++k) {
        const QStringList arguments{
            QStringLiteral("measure"),      QStringLiteral("--background"),  QString::number(k),
            QStringLiteral("--roi"),        data(QStringLiteral("roi.txt")), QStringLiteral("--files-from"),
            data(QStringLiteral("all.txt"))};
        QProcess ref;
        ref.setProcessEnvironment(environment());
        ref.start(kBinary, arguments);
        const Ended e = wait(ref);
        QCOMPARE(e.status, 0);
        expected[k] = e.out;
        runs[k].setProcessEnvironment(environment());
        runs[k].setProgram(kBinary);
        runs[k].setArguments(arguments + QStringList{QStringLiteral("--out"), out});
    }
    QVERIFY(expected[0] != expected[1]);
    runs[0].start();
    runs[1].start();
    const Ended first = wait(runs[0]);
    const Ended second = wait(runs[1]);
    QCOMPARE(first.status, 0);
    QCOMPARE(second.status, 0);
    const QByteArray now = harness::readBytes(out);
    QVERIFY(now == expected[0] || now == expected[1]);
    QCOMPARE(namesIn(folder), QStringList{QStringLiteral("out.csv")});
}

void TestMeasureRuns::folderThatTakesNoNewFiles()
{
    // A folder of another user where only the file itself may be written: no temporary file can be made
    // beside it, so the rows are gathered elsewhere and written into the file at the end.
    const QString folder = freshOutput(QStringLiteral("locked"));
    const QString out = folder + QStringLiteral("/out.csv");
    QString run = QStringLiteral(
        "\"$B\" measure --roi \"$D/roi.txt\" --files-from \"$D/all.txt\" --out \"$O/out.csv\"");
    if (::geteuid() == 0) {
        // The superuser writes anywhere: the program runs as nobody, who owns the file but not the folder.
        letOthersIn();
        QCOMPARE(::chown(QFile::encodeName(out).constData(), 65534, 65534), 0);
        run = QStringLiteral("setpriv --reuid=65534 --regid=65534 --clear-groups ") + run;
        const Ended probe =
            shell(QStringLiteral("setpriv --reuid=65534 --regid=65534 --clear-groups \"$B\" --version"),
                  vars(folder));
        if (probe.status != 0)
            QSKIP("The program cannot be run as another user here (setpriv).");
    }
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const Ended e = shell(run, vars(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QCOMPARE(e.status, 0);
    QVERIFY2(e.err.isEmpty(), e.err.constData());
    QCOMPARE(harness::readBytes(out), reference);
    QCOMPARE(namesIn(folder), QStringList{QStringLiteral("out.csv")});
}

void TestMeasureRuns::twentyThousandFilesFromALists()
{
    // Far beyond what one command line takes (about 2 MB of names), in one run, rows in the list's order.
    const QStringList rows = filesOf(reference);
    QCOMPARE(rows.size(), kFiles);
    QCOMPARE(rows, files);
    // The same from standard input, NUL-ended, after an IMAGE argument.
    QByteArray nul;
    for (const QString &f : files)
        nul += QFile::encodeName(f) + '\0';
    harness::writeBytes(data(QStringLiteral("all.nul")), nul);
    const Ended e =
        shell(QStringLiteral("\"$B\" measure --roi \"$D/roi.txt\" \"$D/src3.spe\" --null --files-from - < "
                             "\"$D/all.nul\""),
              vars(QString()));
    QCOMPARE(e.status, 0);
    const QStringList fromInput = filesOf(e.out);
    QCOMPARE(fromInput.size(), kFiles + 1);
    QCOMPARE(fromInput.front(), data(QStringLiteral("src3.spe")));
    QCOMPARE(e.out.mid(e.out.indexOf('\n') + 1).mid(e.out.mid(e.out.indexOf('\n') + 1).indexOf('\n') + 1),
             reference.mid(reference.indexOf('\n') + 1));
}

void TestMeasureRuns::namesThatAreNotUtf8()
{
    // Named on the command line as the bytes the file system holds; the CSV shows \xe9, which reads back.
    const QByteArray name = QFile::encodeName(data(QString())) + "lat1\xe9.spe";
    QCOMPARE(::link(QFile::encodeName(data(QStringLiteral("src1.spe"))).constData(), name.constData()), 0);
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(kBinary, {QStringLiteral("measure"), QStringLiteral("--roi"), data(QStringLiteral("roi.txt")),
                      QFile::decodeName(name), QFile::decodeName(name + "-missing")});
    const Ended e = wait(p);
    QCOMPARE(e.status, 1);
    const QStringList rows = filesOf(e.out);
    QCOMPARE(rows, QStringList{data(QStringLiteral("lat1\\xe9.spe"))});
    QByteArray back = rows.front().toUtf8();
    back.replace("\\xe9", "\xe9");
    QCOMPARE(back, name);
    QVERIFY2(e.err.startsWith(QFile::encodeName(data(QStringLiteral("lat1\\xe9.spe-missing: ")))),
             e.err.constData());
}

void TestMeasureRuns::workersFollowTheAllowedProcessors()
{
    if (!mayRunOn(0) || !mayRunOn(1))
        QSKIP("Processors 0 and 1 are not both given to this test.");
    // Every worker waits at a pipe of its own among three: the threads then are the workers and the writer.
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral("taskset"),
            {QStringLiteral("-c"), QStringLiteral("0,1"), kBinary, QStringLiteral("measure"),
             QStringLiteral("--roi"), data(QStringLiteral("roi.txt")), data(QStringLiteral("wait0.spe")),
             data(QStringLiteral("wait1.spe")), data(QStringLiteral("wait2.spe"))});
    QVERIFY(p.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (threadsOf(p.processId()) < 3 && waited.elapsed() < 30000)
        QTest::qWait(10);
    QTest::qWait(300);
    const int threads = threadsOf(p.processId());
    ::kill(pid_t(p.processId()), SIGTERM);
    const Ended e = wait(p);
    if (e.status == 127 || e.err.contains("taskset"))
        QSKIP("taskset cannot run the program here.");
    QCOMPARE(threads, 3);
    QCOMPARE(e.status, 128 + SIGTERM);
}

void TestMeasureRuns::workersThatCannotStart()
{
    // No thread can be started (a limit of one process for the user): the run measures in its one thread.
#ifdef TARVEX_RUNS_SANITIZED
    QSKIP("A sanitizer's leak check at the end needs a thread of its own.");
#endif
    if (::geteuid() != 0)
        QSKIP("Needs another user of its own to limit (run as the superuser).");
    letOthersIn();
    const Ended e =
        shell(QStringLiteral("exec setpriv --reuid=65534 --regid=65534 --clear-groups prlimit --nproc=1 "
                             "\"$B\" measure --jobs 8 --roi \"$D/roi.txt\" --files-from \"$D/all.txt\""),
              vars(QString()));
    QCOMPARE(e.status, 0);
    QVERIFY2(e.err.isEmpty(), e.err.constData());
    QCOMPARE(e.out, reference);
}

void TestMeasureRuns::manyJobsInALimitedAddressSpace()
{
#ifdef TARVEX_RUNS_SANITIZED
    QSKIP("A sanitizer's shadow memory does not fit a limited address space.");
#endif
    // 1024 jobs and 200 ROIs in 4 GB of address space: fewer jobs, each with room, and the same rows.
    QStringList rois;
    for (int k = 0; k < 200; ++k) {
        const QString roi = data(QStringLiteral("many%1.txt").arg(k));
        const int x = (k * 37) % 150, y = (k * 53) % 150;
        harness::writeBytes(roi, QStringLiteral("Rectangle\n%1 , %2\n%3 , %4\n")
                                     .arg(x)
                                     .arg(y)
                                     .arg(x + 100)
                                     .arg(y + 100)
                                     .toLatin1());
        rois << QStringLiteral("--roi \"%1\"").arg(roi);
    }
    for (int k = 0; k < 4; ++k)
        harness::writeBytes(
            data(QStringLiteral("big%1.spe").arg(k)),
            harness::speBytes(256, 256, [k](int r, int c) { return quint16(k + r * 3 + c); }));
    QString images;
    for (int i = 0; i < 64; ++i)
        images += QStringLiteral(" \"$D/big%1.spe\"").arg(i % 4);
    const QString measure = QStringLiteral("\"$B\" measure %1%2").arg(rois.join(QLatin1Char(' ')), images);
    const Ended one = shell(measure + QStringLiteral(" --jobs 1"), vars(QString()));
    QCOMPARE(one.status, 0);
    const QString folder = freshOutput(QStringLiteral("limited"));
    const Ended many = shell(QStringLiteral("ulimit -v 4194304 && ") + measure +
                                 QStringLiteral(" --jobs 1024 --out \"$O/out.csv\""),
                             vars(folder));
    QCOMPARE(many.status, 0);
    QVERIFY2(many.err.isEmpty(), many.err.constData());
    QCOMPARE(harness::readBytes(folder + QStringLiteral("/out.csv")), one.out);
}

QTEST_GUILESS_MAIN(TestMeasureRuns)
#include "tst_measure_runs.moc"
