// The core library stays free of widgets: no source of tarvex_core includes a header of QtWidgets (widgets,
// graphics view, application), of the print or 3-D modules, a generated form (ui_*.h), the plot library or
// OpenCV's window module, neither directly nor through one of our own headers; and the built library names
// no widget class in any symbol.
//
// The folders under src/ form layers, each the part of one library (kFolders): a file includes headers of
// its own folder and of the folders below it only, every file is built into its folder's library and no
// other, and no widget class is defined in a core folder.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QVector>
#include <QtTest>

#include <algorithm>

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

const QString kCore = QStringLiteral("tarvex_core");
const QString kUi = QStringLiteral("tarvex_ui");

struct Folder {
    QString name;
    QString library; ///< the library its files are built into
};

// The folders under src/, lowest first, and the library of each. A file may include headers of its own
// folder and of the folders before it; a new folder has to be placed here before it can hold code. The core
// folders come first, so that no core file can include a header of the UI library.
const QVector<Folder> kFolders = {
    {QStringLiteral("base"), kCore},         {QStringLiteral("stats"), kCore},
    {QStringLiteral("image"), kCore},        {QStringLiteral("roi"), kCore},
    {QStringLiteral("crosssection"), kCore}, {QStringLiteral("model"), kCore},
    {QStringLiteral("startup"), kCore},      {QStringLiteral("pointer"), kCore},
    {QStringLiteral("scalebar"), kCore},     {QStringLiteral("stack3d"), kCore},
    {QStringLiteral("scene"), kUi},          {QStringLiteral("plots"), kUi},
    {QStringLiteral("views3d"), kUi},        {QStringLiteral("app"), kUi},
};

/// The names of the folders of @p library, lowest first; of all folders for an empty @p library.
QStringList folderNames(const QString &library = QString())
{
    QStringList out;
    for (const Folder &f : kFolders)
        if (library.isEmpty() || f.library == library)
            out << f.name;
    return out;
}

const QStringList kFolderOrder = folderNames();

// The folders of core code: no widget class is defined in them. The views are the rest.
const QStringList kCoreFolders = folderNames(kCore);

/// The library of the files of @p folder; empty for a folder not in the table.
QString libraryOf(const QString &folder)
{
    for (const Folder &f : kFolders)
        if (f.name == folder)
            return f.library;
    return QString();
}

// Files of core folders allowed to define widget classes, each entry standing for its header and its
// source ("roi/ROI" for roi/ROI.h and roi/ROI.cpp). None: keep it empty.
const QStringList kWidgetClassAllowList = {};

/// A path relative to the source root without its suffix ("roi/ROI.h" -> "roi/ROI").
QString withoutSuffix(const QString &relativePath)
{
    const int dot = relativePath.lastIndexOf(QLatin1Char('.'));
    return dot > relativePath.lastIndexOf(QLatin1Char('/')) ? relativePath.left(dot) : relativePath;
}

/// Why a file in folder @p from may not include a header of folder @p to; empty when it may.
QString layerViolation(const QString &from, const QString &to)
{
    if (!kFolderOrder.contains(from))
        return QStringLiteral("folder \"%1\" is not in the folder order").arg(from);
    if (!kFolderOrder.contains(to))
        return QStringLiteral("folder \"%1\" is not in the folder order").arg(to);
    if (kFolderOrder.indexOf(to) > kFolderOrder.indexOf(from))
        return QStringLiteral("%1 lies above %2 in the folder order").arg(to, from);
    return QString();
}

/// The folder of a path relative to the source root ("roi/ROI.h" -> "roi"); empty for a file at the root.
QString folderOf(const QString &relativePath)
{
    const int slash = relativePath.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relativePath.left(slash);
}

// Every file under the source root that holds C++ code or a form (whose custom widgets name headers).
QStringList sourceTree()
{
    QStringList out;
    QDirIterator it(kSourceRoot,
                    {QStringLiteral("*.h"), QStringLiteral("*.hpp"), QStringLiteral("*.cpp"),
                     QStringLiteral("*.cc"), QStringLiteral("*.ui")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

struct Include {
    int line = 0;
    QString name; ///< as written between <> or "", or in a form's <header>
};

// The includes of a source file with their line numbers; for a form, the headers of its custom widgets.
QVector<Include> numberedIncludesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    static const QRegularExpression directive(QStringLiteral("^\\s*#\\s*include\\s*[<\"]([^>\"]+)[>\"]"));
    static const QRegularExpression formHeader(QStringLiteral("<header>\\s*([^<\\s]+)\\s*</header>"));
    const QRegularExpression &pattern = path.endsWith(QLatin1String(".ui")) ? formHeader : directive;
    QVector<Include> out;
    int number = 0;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        ++number;
        const QRegularExpressionMatch m = pattern.match(line);
        if (m.hasMatch())
            out.append({number, m.captured(1)});
    }
    return out;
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

// The sources that a target's list, as the build writes it, names in the source tree (generated files are
// skipped).
QStringList listedSources(const QString &listFile)
{
    QFile list(listFile);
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

QStringList coreSources()
{
    return listedSources(QStringLiteral(TARVEX_CORE_SOURCES));
}

/// The path of @p path relative to the source root, both taken without symbolic links.
QString relativeToRoot(const QString &path)
{
    return QDir(QDir(kSourceRoot).canonicalPath()).relativeFilePath(QFileInfo(path).canonicalFilePath());
}

/// The folder under the source root whose header @p include names; empty for a header from elsewhere.
QString includedFolder(const QString &includingFile, const QString &include)
{
    const QString own = ownHeader(includingFile, include);
    if (!own.isEmpty())
        return folderOf(relativeToRoot(own));
    // A header of ours that does not exist (yet) still names its folder.
    const QString first = folderOf(include);
    if (!first.isEmpty() && QFileInfo(kSourceRoot + QLatin1Char('/') + first).isDir())
        return first;
    return QString();
}

/// @p text with comments removed and the contents of string and character literals blanked, line breaks
/// kept.
QString codeOnly(const QString &text)
{
    enum class State { Code, LineComment, BlockComment, String, Character };
    State state = State::Code;
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        switch (state) {
        case State::Code:
            if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
                state = State::LineComment;
                ++i;
            } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                state = State::BlockComment;
                out += QLatin1Char(' ');
                ++i;
            } else {
                out += c;
                // A quote between two digits is a digit separator (1'000), not a character literal.
                const bool separator = c == QLatin1Char('\'') && i > 0 && text.at(i - 1).isLetterOrNumber() &&
                                       next.isLetterOrNumber();
                if (c == QLatin1Char('"'))
                    state = State::String;
                else if (c == QLatin1Char('\'') && !separator)
                    state = State::Character;
            }
            break;
        case State::LineComment:
            if (c == QLatin1Char('\n')) {
                out += c;
                state = State::Code;
            }
            break;
        case State::BlockComment:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                state = State::Code;
                ++i;
            } else if (c == QLatin1Char('\n')) {
                out += c;
            }
            break;
        case State::String:
        case State::Character:
            if (c == QLatin1Char('\\')) {
                ++i;
            } else if (c == QLatin1Char(state == State::String ? '"' : '\'')) {
                out += c;
                state = State::Code;
            } else if (c == QLatin1Char('\n')) {
                out += c;
            }
            break;
        }
    }
    return out;
}

struct ClassDefinition {
    QString name;
    QString text; ///< its base clause and its body
    bool nested = false;
};

/// The classes and structs that @p code (comments and literals removed) defines, nested ones included.
QVector<ClassDefinition> classDefinitions(const QString &code)
{
    static const QRegularExpression head(
        QStringLiteral("(?<![\\w:])(?:class|struct)\\s+([A-Za-z_]\\w*)\\s*(?:final\\s*)?(:[^;{}()]*)?\\{"));
    static const QRegularExpression enumBefore(QStringLiteral("\\benum\\s*$"));
    QVector<ClassDefinition> out;
    QVector<int> ends; // where the body of each definition found so far ends
    auto it = head.globalMatch(code);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (enumBefore.match(code.left(m.capturedStart())).hasMatch())
            continue;
        const int open = m.capturedEnd() - 1;
        int depth = 0;
        int close = open;
        for (; close < code.size(); ++close) {
            if (code.at(close) == QLatin1Char('{'))
                ++depth;
            else if (code.at(close) == QLatin1Char('}') && --depth == 0)
                break;
        }
        ClassDefinition d;
        d.name = m.captured(1);
        d.text = m.captured(2) + code.mid(open, close - open + 1);
        d.nested = std::any_of(ends.begin(), ends.end(), [&](int end) { return end > open; });
        out.append(d);
        ends.append(close);
    }
    return out;
}

/// The first name in @p text that makes a class a widget class: a class of QtWidgets or of the other modules
/// the core must not use, a generated form, the plot library, or one of @p ownWidgetClasses. Empty when
/// there is none.
QString widgetNameIn(const QString &text, const QSet<QString> &ownWidgetClasses)
{
    static const QRegularExpression identifier(QStringLiteral("\\b[A-Za-z_]\\w*\\b"));
    static const QRegularExpression qtClass(QStringLiteral("^Q[A-Z0-9][A-Za-z0-9]*$"));
    auto it = identifier.globalMatch(text);
    while (it.hasNext()) {
        const QString name = it.next().captured(0);
        if (widgetClassNames().contains(name) || ownWidgetClasses.contains(name) ||
            (qtClass.match(name).hasMatch() && forbiddenHeaderNames().contains(name)) ||
            name.startsWith(QLatin1String("Ui_")) || name == QLatin1String("Ui") ||
            name == QLatin1String("QCustomPlot") || name.startsWith(QLatin1String("QCP")))
            return name;
    }
    return QString();
}

/// The widget classes that @p text defines (each with the name that makes it one), given the widget
/// classes of our own already known.
QStringList widgetClassesIn(const QString &text, const QSet<QString> &ownWidgetClasses)
{
    QStringList out;
    for (const ClassDefinition &d : classDefinitions(codeOnly(text)))
        if (!widgetNameIn(d.text, ownWidgetClasses).isEmpty())
            out << d.name;
    return out;
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestLayering : public QObject {
    Q_OBJECT

private slots:
    void classifiesIncludes_data();
    void classifiesIncludes();
    void coreSourcesIncludeNoWidgetHeaders();
    void coreLibraryNamesNoWidgetClass();
    void judgesFolderPairs_data();
    void judgesFolderPairs();
    void sourceIncludesFollowFolderOrder();
    void coreFoldersLieBelowViews();
    void filesBelongToTheirFolderLibrary();
    void findsWidgetClasses_data();
    void findsWidgetClasses();
    void coreFoldersDefineNoWidgetClass();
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

void TestLayering::judgesFolderPairs_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("own folder") << "roi"
                                << "roi" << true;
    QTest::newRow("lowest from highest") << "app"
                                         << "stats" << true;
    QTest::newRow("next one down") << "image"
                                   << "stats" << true;
    QTest::newRow("views from the model") << "scene"
                                          << "model" << true;
    QTest::newRow("next one up") << "stats"
                                 << "image" << false;
    QTest::newRow("core from a view") << "model"
                                      << "scene" << false;
    QTest::newRow("3-D views from the main window") << "views3d"
                                                    << "app" << false;
    QTest::newRow("lowest from highest, reversed") << "stats"
                                                   << "app" << false;
    QTest::newRow("folder not in the order") << "widgets"
                                             << "stats" << false;
    QTest::newRow("header of a folder not in the order") << "app"
                                                         << "widgets" << false;
}

void TestLayering::judgesFolderPairs()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, allowed);
    QCOMPARE(layerViolation(from, to).isEmpty(), allowed);
}

void TestLayering::sourceIncludesFollowFolderOrder()
{
    const QStringList files = sourceTree();
    QVERIFY2(files.size() > 50, "the source tree is missing or nearly empty");
    for (const QString &folder : kFolderOrder)
        QVERIFY2(QFileInfo(kSourceRoot + QLatin1Char('/') + folder).isDir(),
                 qPrintable(QStringLiteral("src/%1 of the folder order does not exist").arg(folder)));
    QStringList violations;
    int checked = 0;
    for (const QString &file : files) {
        const QString path = relativeToRoot(file);
        const QString from = folderOf(path);
        if (!kFolderOrder.contains(from)) {
            violations << QStringLiteral("src/%1: %2").arg(path, layerViolation(from, from));
            continue;
        }
        for (const Include &include : numberedIncludesOf(file)) {
            const QString to = includedFolder(file, include.name);
            if (to.isEmpty())
                continue;
            ++checked;
            const QString reason = layerViolation(from, to);
            if (!reason.isEmpty())
                violations << QStringLiteral("src/%1:%2: %3 includes \"%4\" of %5: %6")
                                  .arg(path)
                                  .arg(include.line)
                                  .arg(from, include.name, to, reason);
        }
    }
    QVERIFY2(checked > 100, "hardly any include of our own headers was found");
    QVERIFY2(violations.isEmpty(), qPrintable(violations.join(QLatin1Char('\n'))));
}

void TestLayering::coreFoldersLieBelowViews()
{
    QVERIFY(!kCoreFolders.isEmpty());
    for (const Folder &f : kFolders) {
        QVERIFY2(
            f.library == kCore || f.library == kUi,
            qPrintable(QStringLiteral("src/%1 belongs to no library of ours: %2").arg(f.name, f.library)));
        QVERIFY2(f.library == kUi || kFolderOrder.indexOf(f.name) < kCoreFolders.size(),
                 qPrintable(QStringLiteral("the core folder %1 lies above a UI folder").arg(f.name)));
    }
    QCOMPARE(QSet<QString>(kFolderOrder.begin(), kFolderOrder.end()).size(), kFolderOrder.size());
}

void TestLayering::filesBelongToTheirFolderLibrary()
{
    // The program is main() alone, on top of the UI library: its file counts as one of the UI library's.
    const QHash<QString, QStringList> listed = {
        {kCore, coreSources()},
        {kUi, listedSources(QStringLiteral(TARVEX_UI_SOURCES)) +
                  listedSources(QStringLiteral(TARVEX_PROGRAM_SOURCES))}};
    QHash<QString, QStringList> librariesOfFile; // path relative to the source root -> libraries listing it
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        QVERIFY2(it.value().size() > 10,
                 qPrintable(it.key() + QStringLiteral("'s source list is missing or nearly empty")));
        for (const QString &source : it.value())
            librariesOfFile[relativeToRoot(source)] << it.key();
    }
    const QStringList files = sourceTree();
    QVERIFY2(files.size() > 50, "the source tree is missing or nearly empty");
    QStringList violations;
    for (const QString &file : files) {
        const QString path = relativeToRoot(file);
        const QString folder = folderOf(path);
        const QString library = libraryOf(folder);
        QStringList in = librariesOfFile.value(path);
        in.removeDuplicates();
        if (library.isEmpty())
            violations
                << QStringLiteral("src/%1: folder \"%2\" is not in the folder table").arg(path, folder);
        else if (in != QStringList{library})
            violations << QStringLiteral("src/%1: built into %2, but its folder %3 belongs to %4")
                              .arg(path,
                                   in.isEmpty() ? QStringLiteral("no library")
                                                : in.join(QStringLiteral(" and ")),
                                   folder, library);
    }
    QVERIFY2(violations.isEmpty(), qPrintable(violations.join(QLatin1Char('\n'))));
}

void TestLayering::findsWidgetClasses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("own"); // widget classes of ours already known
    QTest::addColumn<QStringList>("widgetClasses");
    const QStringList none;
    QTest::newRow("derives from a widget")
        << "class A : public QTableView {\n    Q_OBJECT\n};" << none << QStringList{"A"};
    QTest::newRow("holds a graphics item")
        << "class B {\n    QGraphicsRectItem *item = nullptr;\n};" << none << QStringList{"B"};
    QTest::newRow("final, graphics scene base")
        << "class B2 final : public QGraphicsScene {};" << none << QStringList{"B2"};
    QTest::newRow("plain core types")
        << "struct C {\n    QSize size;\n    QImage picture;\n};" << none << none;
    QTest::newRow("enum class") << "enum class D { QWidget, QLabel };" << none << none;
    QTest::newRow("forward declarations") << "class QWidget;\nclass E;\nvoid f(QWidget *w);" << none << none;
    QTest::newRow("widget named in a comment")
        << "class F {\n    int x; // not a QWidget\n    /* nor a QLabel */\n};" << none << none;
    QTest::newRow("widget named in a string")
        << "struct G {\n    const char *t = \"QWidget {\";\n};" << none << none;
    QTest::newRow("digit separator before a widget")
        << "struct G2 {\n    int n = 1'000;\n    QWidget *w;\n};" << none << QStringList{"G2"};
    QTest::newRow("derives from a widget class of ours")
        << "class H : public DataTable {};" << QStringList{"DataTable"} << QStringList{"H"};
    QTest::newRow("same name, not known as a widget") << "class H2 : public DataTable {};" << none << none;
    QTest::newRow("generated form") << "class I {\n    std::unique_ptr<Ui_MainWindow> ui;\n};" << none
                                    << QStringList{"I"};
    QTest::newRow("plot library") << "struct J {\n    QCustomPlot *plot;\n};" << none << QStringList{"J"};
    QTest::newRow("3-D module") << "struct K {\n    QtDataVisualization::Q3DSurface *s;\n};" << none
                                << QStringList{"K"};
    QTest::newRow("nested widget class")
        << "class L {\n    struct M {\n        QLabel *label;\n    };\n};" << none << QStringList{"L", "M"};
    QTest::newRow("widget after the body") << "class N {\n    int x;\n};\nQWidget *w;" << none << none;
}

void TestLayering::findsWidgetClasses()
{
    QFETCH(QString, text);
    QFETCH(QStringList, own);
    QFETCH(QStringList, widgetClasses);
    QCOMPARE(widgetClassesIn(text, QSet<QString>(own.begin(), own.end())), widgetClasses);
}

void TestLayering::coreFoldersDefineNoWidgetClass()
{
    QVERIFY2(widgetClassNames().contains(QStringLiteral("QWidget")), "QtWidgets headers not found");
    struct Defined {
        QString file;
        ClassDefinition definition;
    };
    QVector<Defined> classes;
    for (const QString &file : sourceTree())
        if (!file.endsWith(QLatin1String(".ui")))
            for (const ClassDefinition &d : classDefinitions(codeOnly(readAll(file))))
                classes.append({relativeToRoot(file), d});

    // A class that derives from or holds one of our widget classes is one too: follow them until no new one
    // turns up. Nested classes are left out of that, their names are not unique.
    QSet<QString> ownWidgetClasses;
    QHash<int, QString> why; // index into classes -> the name that makes it a widget class
    for (bool grew = true; grew;) {
        grew = false;
        for (int i = 0; i < classes.size(); ++i) {
            if (why.contains(i))
                continue;
            const QString name = widgetNameIn(classes[i].definition.text, ownWidgetClasses);
            if (name.isEmpty())
                continue;
            why.insert(i, name);
            if (!classes[i].definition.nested)
                ownWidgetClasses.insert(classes[i].definition.name);
            grew = true;
        }
    }
    QVERIFY2(ownWidgetClasses.contains(QStringLiteral("Tarvex")),
             "the main window was not found as a widget class");

    QStringList violations;
    QSet<QString> allowedAndNeeded;
    for (auto it = why.cbegin(); it != why.cend(); ++it) {
        const Defined &c = classes[it.key()];
        if (!kCoreFolders.contains(folderOf(c.file)))
            continue;
        if (kWidgetClassAllowList.contains(withoutSuffix(c.file))) {
            allowedAndNeeded.insert(withoutSuffix(c.file));
            continue;
        }
        violations << QStringLiteral("src/%1: class %2 (uses %3) is a widget class in the core folder %4")
                          .arg(c.file, c.definition.name, it.value(), folderOf(c.file));
    }
    for (const QString &entry : kWidgetClassAllowList)
        if (!allowedAndNeeded.contains(entry))
            qWarning().noquote() << "src/" + entry +
                                        ".* define no widget class any more: take it out of the allow-list";
    violations.sort();
    QVERIFY2(violations.isEmpty(), qPrintable(violations.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestLayering)
#include "tst_layering.moc"
