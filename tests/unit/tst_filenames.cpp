// File names as bytes: every name the file system may hold comes back from a QString as its own bytes, and
// the text form of a name turns back into those bytes as the measuring guide says.
#include "TestFiles.h"
#include "base/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <random>

namespace {

/// The reading back the guide gives for shownName's form: \\ is a backslash, \xHH the byte HH.
QByteArray fromShown(const QString &shown)
{
    const QByteArray text = shown.toUtf8();
    QByteArray bytes;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            bytes += '\\';
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            bytes += char(text.mid(i + 2, 2).toInt(nullptr, 16));
            i += 3;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

} // namespace

class TestFileNames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { core::keepFileNameBytes(); }
    void shownForm_data();
    void shownForm();
    void everyByteStringComesBack();
    void namesInPiecesDecodeAsWhole();
    void filesOpenByTheirBytes();
};

void TestFileNames::shownForm_data()
{
    QTest::addColumn<QByteArray>("name"); // the bytes
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QByteArray("run1/f0001.spe") << "run1/f0001.spe";
    QTest::newRow("UTF-8 is shown as it is")
        << QByteArray("Messung_\xc3\xa4\xe2\x82\xac\xf0\x9f\x94\xac.spe")
        << QString::fromUtf8("Messung_\xc3\xa4\xe2\x82\xac\xf0\x9f\x94\xac.spe");
    QTest::newRow("Latin-1") << QByteArray("lat1\xe9.spe") << "lat1\\xe9.spe";
    QTest::newRow("backslash") << QByteArray("a\\xe9.spe") << "a\\\\xe9.spe";
    QTest::newRow("line break and tab") << QByteArray("a\nb\tc") << "a\\x0ab\\x09c";
    QTest::newRow("DEL") << QByteArray("a\x7f") << "a\\x7f";
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf") << "a\\xc0\\xaf";
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << "\\xed\\xa0\\x80";
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << "\\xf4\\x90\\x80\\x80";
    QTest::newRow("cut short at the end") << QByteArray("x\xe2\x82") << "x\\xe2\\x82";
    QTest::newRow("cut short before ASCII") << QByteArray("\xe2\x82x") << "\\xe2\\x82x";
    QTest::newRow("stray continuation") << QByteArray("\x80\xbf") << "\\x80\\xbf";
    QTest::newRow("never a first byte") << QByteArray("\xf5\xff") << "\\xf5\\xff";
}

void TestFileNames::shownForm()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    const QString path = QFile::decodeName(name);
    QCOMPARE(QFile::encodeName(path), name);
    QCOMPARE(core::shownName(path), shown);
    QCOMPARE(QString::fromStdString(core::shownNameText(path)), shown);
    QCOMPARE(fromShown(shown), name);
}

void TestFileNames::everyByteStringComesBack()
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(1, 255); // a name holds no NUL
    std::uniform_int_distribution<int> length(1, 24);
    for (int n = 0; n < 20000; ++n) {
        QByteArray name;
        const int size = length(random);
        for (int i = 0; i < size; ++i)
            name += char(byte(random));
        const QString path = QFile::decodeName(name);
        QCOMPARE(QFile::encodeName(path), name);
        QCOMPARE(path.toLocal8Bit(), name);
        QCOMPARE(fromShown(core::shownName(path)), name);
    }
}

void TestFileNames::namesInPiecesDecodeAsWhole()
{
    // A decoder that is handed the bytes in pieces (as a stream reads them) keeps a character that a piece
    // cuts, and gives what the whole gives.
    const QByteArray text("\xc3\xa4\xe2\x82\xac\xf0\x9f\x94\xac\xe9"
                          "x\xe2\x82\xed\xa0\x80"
                          "end");
    const QString whole = QFile::decodeName(text);
    for (int piece = 1; piece <= 4; ++piece) {
        std::unique_ptr<QTextDecoder> decoder(QTextCodec::codecForLocale()->makeDecoder());
        QString joined;
        for (int at = 0; at < text.size(); at += piece)
            joined += decoder->toUnicode(text.constData() + at, std::min(piece, text.size() - at));
        QCOMPARE(joined, whole);
        std::unique_ptr<QTextEncoder> encoder(QTextCodec::codecForLocale()->makeEncoder());
        QByteArray bytes;
        for (int at = 0; at < whole.size(); at += piece)
            bytes += encoder->fromUnicode(whole.constData() + at, std::min(piece, whole.size() - at));
        QCOMPARE(bytes, text);
    }
}

void TestFileNames::filesOpenByTheirBytes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray name = QFile::encodeName(dir.path()) + "/lat1\xe9.spe";
    harness::writeBytes(QFile::decodeName(name), "bytes");
    // The name as the file system holds it, found by a listing and opened again from it.
    const QStringList listed = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(QFile::encodeName(listed.front()), QByteArray("lat1\xe9.spe"));
    QVERIFY(QFileInfo::exists(dir.filePath(listed.front())));
    QCOMPARE(harness::readBytes(QFile::decodeName(name)), QByteArray("bytes"));
    // Another name that Qt's own UTF-8 would read the same way is another file.
    QVERIFY(!QFileInfo::exists(QFile::decodeName(QFile::encodeName(dir.path()) + "/lat1\xe8.spe")));
}

QTEST_GUILESS_MAIN(TestFileNames)
#include "tst_filenames.moc"
