// The user's sentence for a failure: written from the status's fields in one place, the file named
// once, a library's own words never in it. (The scanner's own statuses are tested with it.)
#include "engine/base/status.h"

#include <QtTest>

// Checks the sentences EngineStatus builds for the user from its code, action, file, part and
// error position. Statuses are put together by chained calls or by setting fields, and sentence()
// compares message() with the complete expected text for one table row at a time, so a changed
// word or full stop fails like a missing part. sentenceWithoutFile() does the same for
// messageWithoutFile(), the variant that leaves the file out.
class TestStatus : public QObject
{
    Q_OBJECT

private slots:
    void sentence_data();
    void sentence();
    void sentenceWithoutFile();
};

// QTest::addColumn and QFETCH carry the status through the meta-type system, which needs this
// declaration at global scope, after the type is complete and before its first use below.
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
    // The chained calls change the object they are called on, as the "copy" row relies on, so this
    // row works on a copy and the next one still gets xml without file or part.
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

    // The English text given to because() is missing from the expected sentence, while
    // leavingFileUnchanged() accounts for its last part.
    QTest::newRow("library-words-kept-apart")
        << EngineStatus::error(EngineStatus::SaveFailed, QStringLiteral("磁盘空间不足"))
               .during(EngineStatus::Action::Save)
               .inFile(QStringLiteral("/a.docx"))
               .because(QStringLiteral("No space left on device"))
               .leavingFileUnchanged()
        << QStringLiteral("无法保存“/a.docx”：磁盘空间不足。原文件未作任何改动。");

    // With no detail given, the error code alone supplies the reason.
    QTest::newRow("usual-fault-for-the-code")
        << EngineStatus::error(EngineStatus::FileMissing).during(EngineStatus::Action::Open).inFile(QStringLiteral("/x.docx"))
        << QStringLiteral("无法打开“/x.docx”：找不到这个文件。");

    // For a wrong root the detail is worked into the sentence after the part's name, with no
    // position in brackets.
    EngineStatus root = EngineStatus::error(EngineStatus::MalformedXml, QStringLiteral("根元素是 <a:theme>，而不是 WordprocessingML 的 document"));
    root.xmlError = XmlError::WrongRoot;
    QTest::newRow("wrong-root")
        << root.during(EngineStatus::Action::InsertPicture).inPart(QStringLiteral("word/document.xml"))
        << QStringLiteral("无法插入图片：文件已损坏，其中“word/document.xml”的根元素是 <a:theme>，而不是 WordprocessingML 的 document。");

    QTest::newRow("copy")
        << [] {
               // The chain's result is dropped here: the calls have already changed s. The target
               // is set as a plain field.
               EngineStatus s = EngineStatus::error(EngineStatus::SaveFailed, QStringLiteral("没有权限"));
               s.during(EngineStatus::Action::SaveCopy).inFile(QStringLiteral("/a.docx"));
               s.target = QStringLiteral("/b.docx");
               return s;
           }()
        << QStringLiteral("无法写出文档“/a.docx”的副本“/b.docx”：没有权限。");
    // A detail that ends in a full stop does not get a second one; the "model-refusal" detail has
    // none and gets one.
    QTest::newRow("sentence-given-whole") << EngineStatus::error(EngineStatus::InvalidArgument, QStringLiteral("查找内容为空。"))
                                          << QStringLiteral("查找内容为空。");
    // An open document is known by its name; without one the sentence still says what is closed.
    QTest::newRow("closed-document") << EngineStatus::error(EngineStatus::DocumentClosed).inFile(QStringLiteral("a.docx"))
                                     << QStringLiteral("文档“a.docx”已关闭。");
    QTest::newRow("closed-document-unnamed") << EngineStatus::error(EngineStatus::DocumentClosed)
                                             << QStringLiteral("文档已关闭。");
    QTest::newRow("model-refusal")
        << EngineStatus::error(EngineStatus::NoSuchMember, QStringLiteral("集合所要求的成员不存在（第 3 个文档，共有 2 个）"))
        << QStringLiteral("集合所要求的成员不存在（第 3 个文档，共有 2 个）。");
    QTest::newRow("interrupted-save-restored")
        << EngineStatus::error(EngineStatus::InterruptedSave).during(EngineStatus::Action::Open).inFile(QStringLiteral("/a.docx"))
        << QStringLiteral("无法打开“/a.docx”：上次保存这个文件时程序被中断，文件已恢复为那次保存之前的完整内容；本次未作修改，请再处理一次。");
    QTest::newRow("ok") << EngineStatus::ok() << QString();
}

void TestStatus::sentence()
{
    QFETCH(EngineStatus, status);
    QFETCH(QString, expected);
    QCOMPARE(status.message(), QDir::toNativeSeparators(expected));
    // An empty reason has to be left out, since contains() of an empty string is true for every
    // text.
    if (!status.libraryReason.isEmpty())
        QVERIFY(!status.message().contains(status.libraryReason));
}

// A place that names the file already (a row of the result report) gets the sentence without it.
void TestStatus::sentenceWithoutFile()
{
    EngineStatus status = EngineStatus::error(EngineStatus::MalformedXml, QStringLiteral("标签不匹配"))
                              .during(EngineStatus::Action::Open).inFile(QStringLiteral("/文档/合同.docx"))
                              .inPart(QStringLiteral("word/document.xml"));
    // These fields are filled after the chain and not before it, as in the table; the sentence
    // comes out in the same form either way.
    status.xmlError = XmlError::TagMismatch;
    status.line = 2;
    status.column = 5;
    QCOMPARE(status.messageWithoutFile(), QStringLiteral("无法打开文档：文件已损坏，其中的“word/document.xml”不是格式正确的 XML"
                                                         "（第 2 行第 5 列：标签不匹配）。"));
    QVERIFY(status.message().contains(QStringLiteral("合同.docx")));
    QCOMPARE(EngineStatus::ok().messageWithoutFile(), QString());
}

QTEST_GUILESS_MAIN(TestStatus)
#include "tst_status.moc"
