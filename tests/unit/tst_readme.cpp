// The documentation (README.md and the guides under docs/) lists every sentence the program can write into
// its error line or status.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

/// The text of one or more adjacent C string literals starting at `at` (at their first quote), escapes
/// resolved; `at` moves past them.
QString literalAt(const QString &code, int &at)
{
    QString out;
    static const QRegularExpression literal(QStringLiteral(R"re(\G\s*"((?:[^"\\]|\\.)*)")re"));
    for (;;) {
        const QRegularExpressionMatch m = literal.match(code, at);
        if (!m.hasMatch())
            return out;
        QString part = m.captured(1);
        part.replace(QStringLiteral("\\\""), QStringLiteral("\""));
        part.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        out += part;
        at = m.capturedEnd();
    }
}

/// Every sentence of the sources: a translated text that ends a sentence, and the named message texts.
QStringList sentences()
{
    QStringList out;
    QDirIterator it(QStringLiteral(TARVEX_SOURCE_DIR "/src"),
                    {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    static const QRegularExpression start(
        QStringLiteral(R"(\bT\(\s*(?=")|constexpr const char \*\w+ = (?="))"));
    while (it.hasNext()) {
        const QString code = readText(it.next());
        QRegularExpressionMatchIterator m = start.globalMatch(code);
        while (m.hasNext()) {
            int at = m.next().capturedEnd();
            const QString text = literalAt(code, at);
            // Window titles, labels and file filters are not sentences; texts with a placeholder vary.
            static const QRegularExpression sentence(QStringLiteral(R"(^[A-Z].* .*([.!] ?$|! ))"));
            if (sentence.match(text).hasMatch() && !text.contains(QLatin1Char('%')))
                out << text;
        }
    }
    out.removeDuplicates();
    out.sort();
    return out;
}

} // namespace

class TestReadme : public QObject {
    Q_OBJECT

private slots:
    void listsEveryMessage();
};

void TestReadme::listsEveryMessage()
{
    // The documents wrap their lines: every run of white space counts as one blank.
    QString readme = readText(QStringLiteral(TARVEX_SOURCE_DIR "/README.md"));
    QVERIFY(!readme.isEmpty());
    QDirIterator docs(QStringLiteral(TARVEX_SOURCE_DIR "/docs"), {QStringLiteral("*.md")}, QDir::Files);
    int guides = 0;
    while (docs.hasNext()) {
        readme += QLatin1Char('\n') + readText(docs.next());
        ++guides;
    }
    QVERIFY(guides > 0);
    readme.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    const QStringList all = sentences();
    QVERIFY(all.contains(QStringLiteral("Invalid file, please try again!"))); // the scan finds them
    QStringList missing;
    for (const QString &s : all)
        if (!readme.contains(QLatin1Char('"') + s + QLatin1Char('"')) &&
            !readme.contains(QLatin1Char('`') + s + QLatin1Char('`')))
            missing << s;
    for (const QString &s : missing)
        qWarning().noquote() << "not in the documentation:" << s;
    QVERIFY2(missing.isEmpty(), "the documentation misses the messages above");
}

QTEST_GUILESS_MAIN(TestReadme)
#include "tst_readme.moc"
