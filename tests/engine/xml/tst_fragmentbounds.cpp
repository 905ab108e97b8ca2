// The scanner reads a fragment (an element cut from a checked part) in place, inside the part's
// buffer: it must never read a byte past the fragment's end. Each fragment here ends right at the
// end of a readable page, with an unreadable page after it, so a read past the end stops the test.
// The cases are the shapes the scanner fuzz target found worth a look: a name or text ending in a
// multi-byte character, references and CDATA at the very end.
#include "engine/xml/xmlscanner.h"

#include <QtTest>

#include <sys/mman.h>
#include <unistd.h>

class TestFragmentBounds : public QObject
{
    Q_OBJECT

private slots:
    void fragmentEndsAtPageEnd_data();
    void fragmentEndsAtPageEnd();
    void damagedFragmentEndsAtPageEnd_data();
    void damagedFragmentEndsAtPageEnd();

private:
    // Scans `fragment` placed right before an unreadable page; the last token and how many came.
    static xml::Scanner::Token scanAtPageEnd(const QByteArray &fragment, int *count, QString *message);
};

void TestFragmentBounds::fragmentEndsAtPageEnd_data()
{
    QTest::addColumn<QByteArray>("fragment");
    QTest::addColumn<int>("tokens");  // before EndOfInput
    QTest::newRow("paragraph") << QByteArray("<w:p><w:r><w:t>x</w:t></w:r></w:p>") << 7;
    QTest::newRow("empty-element") << QByteArray("<w:p/>") << 2;
    QTest::newRow("multibyte-name") << QByteArray("<w:p><w:中文/></w:p>") << 4;
    QTest::newRow("multibyte-text") << QByteArray("<w:t>中文字</w:t>") << 3;
    QTest::newRow("reference-last") << QByteArray("<w:t>a&#x4E2D;</w:t>") << 3;
    QTest::newRow("cdata") << QByteArray("<w:t><![CDATA[中]]></w:t>") << 3;
    QTest::newRow("attribute-multibyte") << QByteArray("<w:p w:x=\"中\"/>") << 2;
}

xml::Scanner::Token TestFragmentBounds::scanAtPageEnd(const QByteArray &fragment, int *count, QString *message)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    void *pages = ::mmap(nullptr, size_t(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED || fragment.size() >= page)
        return xml::Scanner::Error;
    char *guard = static_cast<char *>(pages) + page;
    ::mprotect(guard, size_t(page), PROT_NONE);
    char *start = guard - fragment.size();
    memcpy(start, fragment.constData(), size_t(fragment.size()));

    const xml::Bindings inScope{{QByteArray("w"), xml::Ns::Word}};
    xml::Scanner scanner(start, fragment.size(), inScope, false);
    *count = 0;
    xml::Scanner::Token token;
    do {
        token = scanner.next();
        ++*count;
    } while (token != xml::Scanner::EndOfInput && token != xml::Scanner::Error && *count < 100);
    *message = scanner.status().message();
    ::munmap(pages, size_t(2 * page));
    return token;
}

void TestFragmentBounds::fragmentEndsAtPageEnd()
{
    QFETCH(QByteArray, fragment);
    QFETCH(int, tokens);
    int count = 0;
    QString message;
    QCOMPARE(scanAtPageEnd(fragment, &count, &message), xml::Scanner::EndOfInput);
    QCOMPARE(count - 1, tokens);
}

void TestFragmentBounds::damagedFragmentEndsAtPageEnd_data()
{
    QTest::addColumn<QByteArray>("fragment");
    // The fuzz target's find: a name cut off by lead bytes of two-byte characters with no
    // continuation, up to the fragment's last byte.
    QTest::newRow("name-of-lead-bytes") << QByteArray("<w:p><w:r><w") + QByteArray(19, '\xD2');
    QTest::newRow("name-ends-in-lead-byte") << QByteArray("<w:p><w:\xE4");
    QTest::newRow("text-ends-in-lead-byte") << QByteArray("<w:t>a\xE4\xB8");
    QTest::newRow("attribute-cut") << QByteArray("<w:p w:x=\"\xD2");
    QTest::newRow("reference-cut") << QByteArray("<w:t>&#x4E");
}

// Damaged bytes are refused, still without a read past the fragment's end.
void TestFragmentBounds::damagedFragmentEndsAtPageEnd()
{
    QFETCH(QByteArray, fragment);
    int count = 0;
    QString message;
    QCOMPARE(scanAtPageEnd(fragment, &count, &message), xml::Scanner::Error);
    QVERIFY(!message.isEmpty());
}

QTEST_APPLESS_MAIN(TestFragmentBounds)
#include "tst_fragmentbounds.moc"
