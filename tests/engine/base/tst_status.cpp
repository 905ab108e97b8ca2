// The user's sentence for a failure: written from the status's fields in one place, the file named
// once, a library's own words never in it. (The scanner's own statuses are tested with it.)
#include "engine/base/status.h"

#include <QtTest>

class TestStatus : public QObject
{
    Q_OBJECT

private slots:
    void sentence_data();
    void sentence();
};

Q_DECLARE_METATYPE(EngineStatus)

void TestStatus::sentence_data()
{
    QTest::addColumn<EngineStatus>("status");
    QTest::addColumn<QString>("expected");

    EngineStatus xml = EngineStatus::error(EngineStatus::MalformedXml, QStringLiteral("结束标签 </w:p> 与开始标签 <w:r> 不匹配"));
    xml.xmlError = XmlError::TagMismatch;
    xml.line = 1;
    xml.column = 17963;
    xml.offset = 17962;
    QTest::newRow("xml-fault-in-a-part")
        << EngineStatus(xml).during(EngineStatus::Action::Open).inFile(QStringLiteral("/docs/broken.docx")).inPart(QStringLiteral("word/document.xml"))
        << QStringLiteral("无法打开“/docs/broken.docx”：文件已损坏，其中的“word/document.xml”不是格式正确的 XML"
                          "（第 1 行第 17963 列：结束标签 </w:p> 与开始标签 <w:r> 不匹配）。");
    QTest::newRow("xml-fault-alone") << xml
                                     << QStringLiteral("XML 格式错误（第 1 行第 17963 列：结束标签 </w:p> 与开始标签 <w:r> 不匹配）。");

    // The closest layer's value stands: a later layer does not rename the file or the part.
    QTest::newRow("first-file-kept")
        << EngineStatus::error(EngineStatus::CorruptZip, QStringLiteral("无法解压"))
               .inPart(QStringLiteral("word/styles.xml"))
               .inFile(QStringLiteral("/a.docx"))
               .inFile(QStringLiteral("/b.docx"))
               .during(EngineStatus::Action::Open)
               .during(EngineStatus::Action::Save)
        << QStringLiteral("无法打开“/a.docx”：文件已损坏，其中的“word/styles.xml”无法解压。");

    QTest::newRow("library-words-kept-apart")
        << EngineStatus::error(EngineStatus::SaveFailed, QStringLiteral("磁盘空间不足"))
               .during(EngineStatus::Action::Save)
               .inFile(QStringLiteral("/a.docx"))
               .because(QStringLiteral("No space left on device"))
               .leavingFileUnchanged()
        << QStringLiteral("无法保存“/a.docx”：磁盘空间不足。原文件未作任何改动。");

    QTest::newRow("usual-fault-for-the-code")
        << EngineStatus::error(EngineStatus::FileMissing).during(EngineStatus::Action::Open).inFile(QStringLiteral("/x.docx"))
        << QStringLiteral("无法打开“/x.docx”：找不到这个文件。");

    EngineStatus root = EngineStatus::error(EngineStatus::MalformedXml, QStringLiteral("根元素是 <a:theme>，而不是 WordprocessingML 的 document"));
    root.xmlError = XmlError::WrongRoot;
    QTest::newRow("wrong-root")
        << root.during(EngineStatus::Action::InsertPicture).inPart(QStringLiteral("word/document.xml"))
        << QStringLiteral("无法插入图片：文件已损坏，其中“word/document.xml”的根元素是 <a:theme>，而不是 WordprocessingML 的 document。");

    QTest::newRow("copy")
        << [] {
               EngineStatus s = EngineStatus::error(EngineStatus::SaveFailed, QStringLiteral("没有权限"));
               s.during(EngineStatus::Action::SaveCopy).inFile(QStringLiteral("/a.docx"));
               s.target = QStringLiteral("/b.docx");
               return s;
           }()
        << QStringLiteral("无法写出文档“/a.docx”的副本“/b.docx”：没有权限。");
    QTest::newRow("sentence-given-whole") << EngineStatus::error(EngineStatus::InvalidArgument, QStringLiteral("查找内容为空。"))
                                          << QStringLiteral("查找内容为空。");
    QTest::newRow("ok") << EngineStatus::ok() << QString();
}

void TestStatus::sentence()
{
    QFETCH(EngineStatus, status);
    QFETCH(QString, expected);
    QCOMPARE(status.message(), QDir::toNativeSeparators(expected));
    if (!status.libraryReason.isEmpty())
        QVERIFY(!status.message().contains(status.libraryReason));
}

QTEST_GUILESS_MAIN(TestStatus)
#include "tst_status.moc"
