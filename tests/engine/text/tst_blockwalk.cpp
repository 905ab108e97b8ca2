// The main text and the tables must agree on what the body holds: every reader walks the blocks
// the same way, through every kind of container, around paragraphs, tables, rows and cells.
#include "engine/text/maintext.h"
#include "engine/text/tablelayout.h"

#include <QtTest>

class TestBlockWalk : public QObject
{
    Q_OBJECT

private slots:
    void readersAgree_data();
    void readersAgree();
    void wrongRootIsNamed();
};

namespace {

QByteArray doc(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
           + body + "<w:sectPr/></w:body></w:document>";
}

QByteArray para(const QByteArray &text)
{
    return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

QByteArray cell(const QByteArray &text, const QByteArray &properties = "<w:tcPr><w:tcW w:w=\"100\"/></w:tcPr>")
{
    return "<w:tc>" + properties + para(text) + "</w:tc>";
}

QByteArray row(const QByteArray &cells)
{
    return "<w:tr><w:trPr/>" + cells + "</w:tr>";
}

QByteArray table(const QByteArray &rows, int gridColumns = 2)
{
    QByteArray grid = "<w:tblGrid>";
    for (int i = 0; i < gridColumns; ++i)
        grid += "<w:gridCol w:w=\"100\"/>";
    return "<w:tbl><w:tblPr/>" + grid + "</w:tblGrid>" + rows + "</w:tbl>";
}

// Each element that holds blocks without being one.
QList<QPair<QByteArray, QByteArray>> containers()
{
    return {
        {"content-control", "<w:sdt><w:sdtPr><w:alias w:val=\"a\"/></w:sdtPr><w:sdtContent>%</w:sdtContent></w:sdt>"},
        {"custom-xml", "<w:customXml w:element=\"e\"><w:customXmlPr/>%</w:customXml>"},
        {"smart-tag", "<w:smartTag w:element=\"s\">%</w:smartTag>"},
        {"insertion", "<w:ins w:id=\"1\" w:author=\"a\">%</w:ins>"},
        {"move-to", "<w:moveTo w:id=\"2\" w:author=\"a\">%</w:moveTo>"},
    };
}

QByteArray wrapped(const QByteArray &container, const QByteArray &inner)
{
    return QByteArray(container).replace("%", inner);
}

// "rows x cells" of each top-level table, e.g. "2:2,2" for two rows of two cells.
QString shapeOf(const QVector<TableLayout> &tables)
{
    QStringList shapes;
    for (const TableLayout &t : tables) {
        QStringList rows;
        for (const auto &r : t.rows)
            rows << QString::number(r.size());
        shapes << QStringLiteral("%1:%2").arg(t.columns).arg(rows.join(QLatin1Char(',')));
    }
    return shapes.join(QLatin1Char(' '));
}

} // namespace

void TestBlockWalk::readersAgree_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");    // the main text, paragraphs joined by '\n'
    QTest::addColumn<int>("allTables");   // at any depth
    QTest::addColumn<QString>("shape");   // the top-level tables: grid columns, then cells per row
    QTest::addColumn<QString>("lastCell"); // the last cell of the first table, as Range.Text gives it

    const QByteArray plainTable = table(row(cell("a") + cell("b")) + row(cell("c") + cell("d")));
    QTest::newRow("plain") << doc(para("x") + plainTable + para("y")) << "x\na\nb\nc\nd\ny" << 1 << "2:2,2"
                           << "d\r\a";
    for (const auto &c : containers()) {
        const QByteArray name = c.first;
        QTest::newRow(name + "-around-paragraph")
            << doc(wrapped(c.second, para("x") + para("y"))) << "x\ny" << 0 << "" << "";
        QTest::newRow(name + "-around-table")
            << doc(wrapped(c.second, plainTable)) << "a\nb\nc\nd" << 1 << "2:2,2" << "d\r\a";
        QTest::newRow(name + "-around-row")
            << doc(table(row(cell("a") + cell("b")) + wrapped(c.second, row(cell("c") + cell("d")))))
            << "a\nb\nc\nd" << 1 << "2:2,2" << "d\r\a";
        QTest::newRow(name + "-around-cell")
            << doc(table(row(cell("a") + wrapped(c.second, cell("b")))))
            << "a\nb" << 1 << "2:2" << "b\r\a";
        QTest::newRow(name + "-inside-cell")
            << doc(table(row(cell("a") + "<w:tc><w:tcPr/>" + wrapped(c.second, para("b") + para("c")) + "</w:tc>")))
            << "a\nb\nc" << 1 << "2:2" << "b\rc\r\a";
    }
    // A table in a cell is part of that cell, not a table of the document; its rows end in "\r\a".
    QTest::newRow("nested-table")
        << doc(table(row(cell("a") + "<w:tc><w:tcPr/>" + table(row(cell("n1") + cell("n2")), 2) + para("b") + "</w:tc>"), 2))
        << "a\nn1\nn2\nb" << 2 << "2:2" << "n1\r\an2\r\a\r\ab\r\a";
    // Without a grid the widest row gives the columns; a table of no rows has none.
    QTest::newRow("no-grid")
        << doc("<w:tbl>" + row(cell("a")) + row(cell("b") + cell("c") + cell("d")) + "</w:tbl><w:tbl/>")
        << "a\nb\nc\nd" << 2 << "3:1,3 0:" << "d\r\a";
    // Deleted blocks, section properties and text boxes are no part of the main text.
    QTest::newRow("skipped")
        << doc("<w:del w:id=\"3\" w:author=\"a\">" + para("gone") + "</w:del>" + para("kept")
               + "<w:p><w:pPr><w:sectPr/></w:pPr></w:p>")
        << "kept\n" << 0 << "" << "";
    // Several bodies are read one after the other.
    QTest::newRow("two-bodies") << QByteArray(doc(para("one")).replace("</w:document>", "<w:body>" + para("two") + "</w:body></w:document>"))
                                << "one\ntwo" << 0 << "" << "";
}

void TestBlockWalk::readersAgree()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QFETCH(int, allTables);
    QFETCH(QString, shape);
    QFETCH(QString, lastCell);

    MainText main;
    const EngineStatus parsed = MainText::parse(body, &main);
    QVERIFY2(parsed, qPrintable(parsed.message()));
    QCOMPARE(main.plainText(), text);
    QCOMPARE(main.tableCount(), allTables);

    QVector<TableLayout> tables;
    const EngineStatus read = TableLayout::read(body, &tables);
    QVERIFY2(read, qPrintable(read.message()));
    QCOMPARE(shapeOf(tables), shape);
    if (tables.isEmpty() || tables.first().rows.isEmpty())
        return;
    const TableLayout &first = tables.first();
    const auto &lastRow = first.rows.last();
    QCOMPARE(TableLayout::cellText(body, lastRow.last()), lastCell);
    CellAddress address;
    address.row = first.rows.size();
    address.column = lastRow.size();
    QString viaAddress;
    QVERIFY(TableLayout::cellText(body, address, &viaAddress));
    QCOMPARE(viaAddress, lastCell);
}

// A well-formed part of another vocabulary is refused by every reader alike, naming its root.
void TestBlockWalk::wrongRootIsNamed()
{
    const QByteArray theme = "<?xml version=\"1.0\"?><a:theme xmlns:a=\"urn:x\"><a:p/></a:theme>";
    MainText main;
    const EngineStatus parsed = MainText::parse(theme, &main);
    QVector<TableLayout> tables;
    const EngineStatus read = TableLayout::read(theme, &tables);
    for (const EngineStatus &status : {parsed, read}) {
        QCOMPARE(status.code, EngineStatus::MalformedXml);
        QCOMPARE(status.xmlError, XmlError::WrongRoot);
        QVERIFY2(status.fault.contains(QLatin1String("<a:theme>")), qPrintable(status.fault));
    }
}

QTEST_GUILESS_MAIN(TestBlockWalk)
#include "tst_blockwalk.moc"
