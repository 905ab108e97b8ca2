// A status as it crosses the automation seam: a stable name for its code and each field beside it.
#include "engine/model/statusdetail.h"

#include <QtTest>

class TestStatusDetail : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip();
};

// Every code crosses the automation seam as a stable name with every field beside it, and comes
// back as the same status: the report words it as the engine would.
void TestStatusDetail::roundTrip()
{
    int codes = 0;
    for (int code = EngineStatus::Ok + 1; !statusCodeName(EngineStatus::Code(code)).isEmpty(); ++code) {
        ++codes;
        EngineStatus status = EngineStatus::error(EngineStatus::Code(code), QStringLiteral("某个原因"))
                                  .during(EngineStatus::Action::SaveCopy).inFile(QStringLiteral("/a.docx"))
                                  .inPart(QStringLiteral("word/styles.xml")).because(QStringLiteral("library words"))
                                  .leavingFileUnchanged();
        status.target = QStringLiteral("/b.docx");
        status.line = 3;
        status.column = 9;
        status.offset = 120;
        status.xmlError = XmlError::BadAttribute;
        const QVariantMap detail = statusDetail(status);
        QCOMPARE(detail.value(QStringLiteral("code")).toString(), statusCodeName(status.code));
        const EngineStatus back = statusFromDetail(detail);
        QCOMPARE(int(back.code), code);
        QCOMPARE(back.action, status.action);
        QCOMPARE(back.file, status.file);
        QCOMPARE(back.part, status.part);
        QCOMPARE(back.target, status.target);
        QCOMPARE(back.line, status.line);
        QCOMPARE(back.column, status.column);
        QCOMPARE(back.offset, status.offset);
        QCOMPARE(back.xmlError, status.xmlError);
        QCOMPARE(back.fault, status.fault);
        QCOMPARE(back.libraryReason, status.libraryReason);
        QCOMPARE(back.fileUnchanged, status.fileUnchanged);
        QCOMPARE(back.message(), status.message());
    }
    // Every code up to the last one has its name.
    QCOMPARE(codes, int(EngineStatus::InterruptedSave));
    QVERIFY(statusDetail(EngineStatus::ok()).isEmpty());
    QCOMPARE(int(statusFromDetail({{QStringLiteral("code"), QStringLiteral("NoSuchCode")}}).code), int(EngineStatus::Ok));
    QCOMPARE(int(statusFromDetail(QVariantMap()).code), int(EngineStatus::Ok));
}

QTEST_GUILESS_MAIN(TestStatusDetail)
#include "tst_statusdetail.moc"
