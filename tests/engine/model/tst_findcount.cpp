// What the built-in engine's Find.Execute answers: the number of replacements for a replace-all,
// whether it found the text otherwise; as a truth value, what Word's own callers test.
#include "automation/automationobject.h"
#include "engine/model/engine.h"

#include "support/docxfixture.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

const char *const executePrototype =
    "Execute(string,bool,bool,bool,bool,bool,bool,int,bool,string,int,bool,bool,bool,bool)";

// Bold "甲", plain "方": a keyword split over two formatting runs.
QByteArray splitRun()
{
    return QByteArrayLiteral("<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>甲</w:t></w:r><w:r><w:t>方在这里</w:t></w:r></w:p>");
}

} // namespace

class TestFindCount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerWordEngine(); }
    void execute_data();
    void execute();
};

void TestFindCount::execute_data()
{
    QTest::addColumn<QString>("find");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<int>("replace");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QString>("textAfter");

    // Body: "甲方与甲方", "甲方甲方甲方", split "甲|方在这里", "Abc abc".
    QTest::newRow("replace-all-counts") << QStringLiteral("甲方") << true << 2 << QVariant(6)
                                        << QStringLiteral("乙与乙\r乙乙乙\r乙在这里\rAbc abc\r");
    QTest::newRow("none-found") << QStringLiteral("丁方") << true << 2 << QVariant(0)
                                << QStringLiteral("甲方与甲方\r甲方甲方甲方\r甲方在这里\rAbc abc\r");
    QTest::newRow("case-sensitive") << QStringLiteral("abc") << true << 2 << QVariant(1)
                                    << QStringLiteral("甲方与甲方\r甲方甲方甲方\r甲方在这里\rAbc 乙\r");
    QTest::newRow("ignoring-case") << QStringLiteral("abc") << false << 2 << QVariant(2)
                                   << QStringLiteral("甲方与甲方\r甲方甲方甲方\r甲方在这里\r乙 乙\r");
    // Matches across paragraph marks take the joining path, which counts them as well.
    QTest::newRow("across-paragraph-marks") << QStringLiteral("方^p甲") << true << 2 << QVariant(2)
                                            << QStringLiteral("甲方与甲乙方甲方甲乙方在这里\rAbc abc\r");
    // Replacing one or finding only answers found (1) or not (0), as Word's true and false.
    QTest::newRow("replace-one") << QStringLiteral("甲方") << true << 1 << QVariant(1)
                                 << QStringLiteral("乙与甲方\r甲方甲方甲方\r甲方在这里\rAbc abc\r");
    QTest::newRow("find-only") << QStringLiteral("甲方") << true << 0 << QVariant(1)
                               << QStringLiteral("甲方与甲方\r甲方甲方甲方\r甲方在这里\rAbc abc\r");
}

void TestFindCount::execute()
{
    QFETCH(QString, find);
    QFETCH(bool, matchCase);
    QFETCH(int, replace);
    QFETCH(QVariant, result);
    QFETCH(QString, textAfter);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("计数.docx"));
    QVERIFY(DocxFixture::write(path, {{QStringLiteral("word/document.xml"),
                                       DocxFixture::document(DocxFixture::paragraph(QStringLiteral("甲方与甲方"))
                                                             + DocxFixture::paragraph(QStringLiteral("甲方甲方甲方"))
                                                             + splitRun()
                                                             + DocxFixture::paragraph(QStringLiteral("Abc abc")))}}));
    AutomationObject app(QStringLiteral("Word.Application"));
    AutomationObject *document = app.querySubObject("Documents")->querySubObject("Open(QString)", path);
    QVERIFY(document);
    AutomationObject *findObject = document->querySubObject("Content")->querySubObject("Find");
    QList<QVariant> args{find, matchCase, false, false, false, false, true, 1, false, QStringLiteral("乙"), replace,
                         false, false, false, false};
    const QVariant answer = findObject->dynamicCall(executePrototype, args);
    QCOMPARE(answer, result);
    QCOMPARE(answer.userType(), int(QMetaType::Int));
    QCOMPARE(answer.toBool(), result.toInt() != 0);
    QCOMPARE(document->querySubObject("Content")->property("Text").toString(), textAfter);
    app.dynamicCall("Quit(bool)", false);
}

QTEST_GUILESS_MAIN(TestFindCount)
#include "tst_findcount.moc"
