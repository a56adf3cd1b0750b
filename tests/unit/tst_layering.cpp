// The core library stays free of widgets: no source of tarvex_core includes a header of QtWidgets (widgets,
// graphics view, application), of the print or 3-D modules, a generated form (ui_*.h), the plot library or
// OpenCV's window module, neither directly nor through one of our own headers; and the built library names
// no widget class in any symbol.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

const QString kSourceRoot = QStringLiteral(TARVEX_SOURCE_ROOT);

// Qt modules whose headers the core must not include.
const QStringList kForbiddenModules = {QStringLiteral("QtWidgets"), QStringLiteral("QtPrintSupport"),
                                       QStringLiteral("QtDataVisualization"), QStringLiteral("QtOpenGL")};

// Every header name of the forbidden modules as installed ("QWidget", "qwidget.h", "QGraphicsView", ...).
const QSet<QString> &forbiddenHeaderNames()
{
    static const QSet<QString> names = [] {
        QSet<QString> out;
        for (const QString &module : kForbiddenModules) {
            const QDir dir(QStringLiteral(TARVEX_QT_INCLUDE_BASE) + QLatin1Char('/') + module);
            for (const QString &name : dir.entryList(QDir::Files))
                out.insert(name);
        }
        return out;
    }();
    return names;
}

// The classes of QtWidgets: its header names that are class names ("QWidget", "QLabel", ...).
const QSet<QString> &widgetClassNames()
{
    static const QSet<QString> names = [] {
        QSet<QString> out;
        const QDir dir(QStringLiteral(TARVEX_QT_INCLUDE_BASE) + QStringLiteral("/QtWidgets"));
        static const QRegularExpression className(QStringLiteral("^Q[A-Z][A-Za-z0-9]*$"));
        for (const QString &name : dir.entryList(QDir::Files))
            if (className.match(name).hasMatch() && !name.startsWith(QLatin1String("QtWidgets")))
                out.insert(name);
        return out;
    }();
    return names;
}

/// Why the include path @p include (as written between <> or "") is not for the core; empty when it is.
QString forbiddenReason(const QString &include)
{
    const QString name = include.mid(include.lastIndexOf(QLatin1Char('/')) + 1);
    for (const QString &module : kForbiddenModules)
        if (include.startsWith(module + QLatin1Char('/')) || include == module)
            return module + QStringLiteral(" header");
    if (!include.contains(QLatin1Char('/')) && forbiddenHeaderNames().contains(include))
        return QStringLiteral("widget-module header");
    if (name.startsWith(QLatin1String("ui_")) && name.endsWith(QLatin1String(".h")))
        return QStringLiteral("generated form");
    if (include.startsWith(QLatin1String("opencv2/highgui")))
        return QStringLiteral("OpenCV window module");
    if (name.compare(QLatin1String("qcustomplot.h"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("plot library");
    return QString();
}

// The file an include names when it is one of ours: next to the including file or under the source root.
QString ownHeader(const QString &includingFile, const QString &include)
{
    const QStringList candidates = {QFileInfo(includingFile).absolutePath() + QLatin1Char('/') + include,
                                    kSourceRoot + QLatin1Char('/') + include};
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() &&
            info.canonicalFilePath().startsWith(QDir(kSourceRoot).canonicalPath() + QLatin1Char('/')))
            return info.canonicalFilePath();
    }
    return QString();
}

QStringList includesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    static const QRegularExpression directive(QStringLiteral("^\\s*#\\s*include\\s*[<\"]([^>\"]+)[>\"]"),
                                              QRegularExpression::MultilineOption);
    QStringList out;
    auto it = directive.globalMatch(QString::fromUtf8(file.readAll()));
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}

QString relative(const QString &path)
{
    return QDir(kSourceRoot).relativeFilePath(path);
}

// Walks the includes of @p path and of our own headers it reaches; each forbidden one is reported with the
// chain of files that leads to it.
void scan(const QString &path, const QStringList &chain, QSet<QString> &seen, QStringList &violations)
{
    if (seen.contains(path))
        return;
    seen.insert(path);
    const QStringList here = chain + QStringList{relative(path)};
    for (const QString &include : includesOf(path)) {
        const QString own = ownHeader(path, include);
        if (!own.isEmpty()) {
            scan(own, here, seen, violations);
            continue;
        }
        const QString reason = forbiddenReason(include);
        if (!reason.isEmpty())
            violations << here.join(QStringLiteral(" includes ")) + QStringLiteral(" includes <") + include +
                              QStringLiteral("> (") + reason + QLatin1Char(')');
    }
}

// The core library's sources that live in the source tree (generated files are skipped).
QStringList coreSources()
{
    QFile list(QStringLiteral(TARVEX_CORE_SOURCES));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList out;
    for (const QByteArray &line : list.readAll().split('\n')) {
        QString path = QString::fromUtf8(line.trimmed());
        if (path.isEmpty())
            continue;
        if (QFileInfo(path).isRelative())
            path = kSourceRoot + QLatin1Char('/') + path;
        if (QDir::cleanPath(path).startsWith(kSourceRoot + QLatin1Char('/')))
            out << QDir::cleanPath(path);
    }
    return out;
}

} // namespace

class TestLayering : public QObject {
    Q_OBJECT

private slots:
    void classifiesIncludes_data();
    void classifiesIncludes();
    void coreSourcesIncludeNoWidgetHeaders();
    void coreLibraryNamesNoWidgetClass();
};

void TestLayering::classifiesIncludes_data()
{
    QTest::addColumn<QString>("include");
    QTest::addColumn<bool>("forbidden");
    QTest::newRow("widget class") << "QWidget" << true;
    QTest::newRow("graphics view") << "QGraphicsView" << true;
    QTest::newRow("graphics item") << "QGraphicsPolygonItem" << true;
    QTest::newRow("application") << "QApplication" << true;
    QTest::newRow("label") << "QLabel" << true;
    QTest::newRow("module-qualified") << "QtWidgets/QMainWindow" << true;
    QTest::newRow("whole module") << "QtWidgets" << true;
    QTest::newRow("lower-case header") << "qgraphicsscene.h" << true;
    QTest::newRow("print support") << "QPrinter" << true;
    QTest::newRow("3-D module") << "QtDataVisualization/Q3DSurface" << true;
    QTest::newRow("generated form") << "ui_Tarvex.h" << true;
    QTest::newRow("OpenCV windows") << "opencv2/highgui.hpp" << true;
    QTest::newRow("OpenCV window module header") << "opencv2/highgui/highgui.hpp" << true;
    QTest::newRow("plot library") << "qcustomplot.h" << true;
    QTest::newRow("image") << "QImage" << false;
    QTest::newRow("gui-qualified") << "QtGui/QPainterPath" << false;
    QTest::newRow("gui application") << "QGuiApplication" << false;
    QTest::newRow("concurrent") << "QtConcurrent/QtConcurrentMap" << false;
    QTest::newRow("OpenCV image processing") << "opencv2/imgproc.hpp" << false;
    QTest::newRow("libtiff") << "tiffio.h" << false;
    QTest::newRow("standard") << "vector" << false;
}

void TestLayering::classifiesIncludes()
{
    QFETCH(QString, include);
    QFETCH(bool, forbidden);
    QCOMPARE(!forbiddenReason(include).isEmpty(), forbidden);
}

void TestLayering::coreSourcesIncludeNoWidgetHeaders()
{
    const QStringList sources = coreSources();
    QVERIFY2(sources.size() > 10, "the core library's source list is missing or nearly empty");
    QStringList violations;
    for (const QString &source : sources) {
        QVERIFY2(QFileInfo::exists(source), qPrintable(source + QStringLiteral(" does not exist")));
        QSet<QString> seen;
        scan(QFileInfo(source).canonicalFilePath(), {}, seen, violations);
    }
    violations.removeDuplicates();
    QVERIFY2(violations.isEmpty(), qPrintable(violations.join(QLatin1Char('\n'))));
}

void TestLayering::coreLibraryNamesNoWidgetClass()
{
    QVERIFY2(widgetClassNames().contains(QStringLiteral("QWidget")), "QtWidgets headers not found");
    QProcess nm;
    nm.start(QStringLiteral(TARVEX_NM), {QStringLiteral("-C"), QStringLiteral(TARVEX_CORE_LIBRARY)});
    QVERIFY2(nm.waitForFinished(120000) && nm.exitStatus() == QProcess::NormalExit && nm.exitCode() == 0,
             qPrintable(QString::fromLocal8Bit(nm.readAllStandardError())));
    const QString symbols = QString::fromLocal8Bit(nm.readAllStandardOutput());
    QVERIFY2(symbols.contains(QLatin1String("core::renderLayer")), "nm did not list the core library");

    static const QRegularExpression qtName(QStringLiteral("\\bQ[A-Z][A-Za-z0-9]*\\b"));
    QStringList violations;
    for (const QString &line : symbols.split(QLatin1Char('\n'))) {
        auto it = qtName.globalMatch(line);
        while (it.hasNext()) {
            if (widgetClassNames().contains(it.next().captured(0))) {
                violations << line.trimmed();
                break;
            }
        }
    }
    violations.removeDuplicates();
    QVERIFY2(violations.isEmpty(), qPrintable(violations.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestLayering)
#include "tst_layering.moc"
