// Reading the tables of a main document part: which are top-level, their rows and cells, and a
// cell's text.
#include "engine/text/tablelayout.h"

#include "engine/text/paragraph.h"
#include "engine/xml/blockwalk.h"


namespace {

using BlockWalk::Block;
using BlockWalk::Step;
using xml::Scanner;

// The top-level tables of a body: their rows and cells, the grid, and which cells carry on a
// vertical merge. Tables nested in cells are walked through but not collected.
class TableReader : public BlockWalk::Visitor
{
public:
    explicit TableReader(QVector<TableLayout> *out) : out(out) {}

    Step table(Scanner &)
    {
        if (tableDepth++ == 0) {
            out->append(TableLayout());
            gridColumns = 0;
        }
        return Step::Enter;
    }

    Step row(Scanner &)
    {
        if (tableDepth == 1 && cellsOpen == 0) {
            ++rowsOpen;
            out->last().rows.append(QVector<TableLayout::Cell>());
        }
        return Step::Enter;
    }

    Step cell(Scanner &s)
    {
        // A cell counts inside a row of the top-level table; one outside any row is passed over.
        if (tableDepth == 1 && (rowsOpen > 0 || cellsOpen > 0) && cellsOpen++ == 0) {
            cellDepth = s.depth();
            current = TableLayout::Cell();
            current.begin = s.tokenBegin();
            current.bindings = s.parentBindings();
            current.preserveSpace = s.parentPreserveSpace();
        }
        return Step::Enter;
    }

    Step other(Scanner &s)
    {
        if (tableDepth != 1)
            return Step::Skip;
        if (cellsOpen == 0 && BlockWalk::isWord(s, "tblGrid"))
            return grid(s) ? Step::Done : Step::Fail;
        if (cellsOpen == 1 && s.depth() == cellDepth + 1 && BlockWalk::isWord(s, "tcPr"))
            return cellProperties(s) ? Step::Done : Step::Fail;
        return Step::Skip;
    }

    void end(Block block, Scanner &s)
    {
        if (block == Block::Cell && tableDepth == 1 && cellsOpen > 0) {
            if (--cellsOpen == 0) {
                current.end = s.tokenEnd();
                out->last().rows.last().append(current);
            }
        } else if (block == Block::Row && tableDepth == 1 && cellsOpen == 0) {
            --rowsOpen;
        } else if (block == Block::Table && --tableDepth == 0) {
            TableLayout &table = out->last();
            int widest = 0;
            for (const QVector<TableLayout::Cell> &row : qAsConst(table.rows))
                widest = qMax(widest, row.size());
            table.columns = gridColumns > 0 ? gridColumns : widest;
        }
    }

private:
    bool grid(Scanner &s)
    {
        return BlockWalk::forEachChild(s, [&] {
            if (BlockWalk::isWord(s, "gridCol"))
                ++gridColumns;
            return BlockWalk::skipElement(s);
        });
    }

    bool cellProperties(Scanner &s)
    {
        return BlockWalk::forEachChild(s, [&] {
            if (BlockWalk::isWord(s, "vMerge")) {
                // Without a value, or with "continue", the cell carries on the one above.
                const xml::Attribute *val = s.attribute(xml::Ns::Word, "val");
                current.continuesMerge = !val || val->valueIs("continue");
            }
            return BlockWalk::skipElement(s);
        });
    }

    QVector<TableLayout> *out;
    int tableDepth = 0;        // tables open around the walk; 1 inside a top-level one
    int rowsOpen = 0;          // rows open in the top-level table, outside its cells
    int cellsOpen = 0;         // cells open inside the top-level table (more than 1 only where cells nest without a table)
    int cellDepth = 0;         // the scanner's depth at the start of the outermost of them
    int gridColumns = 0;
    TableLayout::Cell current;
};

// The text of a cell's blocks as Word's Range.Text gives it (fields, deleted text and symbols
// read as the main text reads them): barriers dropped, every break kind a '\v'.
class CellTextReader : public BlockWalk::Visitor
{
public:
    explicit CellTextReader(QString *out) : out(out) {}

    Step paragraph(Scanner &s)
    {
        text.clear();
        map.items.clear();
        map.runs.clear();
        if (!reader.read(s, &fields, &text, &map))
            return Step::Fail;
        for (const QChar c : qAsConst(text)) {
            const ushort u = c.unicode();
            if (u == barrierChar)
                continue;
            out->append(u == lineBreakChar || u == pageBreakChar || u == columnBreakChar ? QChar(QLatin1Char('\v')) : c);
        }
        out->append(QLatin1Char('\r'));
        return Step::Done;
    }

    void end(Block block, Scanner &)
    {
        if (block == Block::Row)
            out->append(QStringLiteral("\r\a"));
        else if (block == Block::Cell)
            endCell(out);
    }

    static void endCell(QString *out)
    {
        if (!out->endsWith(QLatin1Char('\r')))
            out->append(QLatin1Char('\r'));
        out->append(QLatin1Char('\a'));
    }

private:
    QString *out;
    ParagraphReader reader;
    std::vector<std::uint8_t> fields;
    ParagraphMap map;
    QString text;
};

} // namespace

EngineStatus TableLayout::read(const QByteArray &xml, QVector<TableLayout> *out)
{
    out->clear();
    Scanner s(xml.constData(), xml.size());
    TableReader reader(out);
    const EngineStatus status = BlockWalk::statusOf(BlockWalk::walkDocument(s, reader), s);
    if (!status)
        out->clear();
    return status;
}

QString TableLayout::cellText(const QByteArray &xml, const Cell &cell)
{
    if (cell.begin < 0 || cell.end > xml.size() || cell.begin >= cell.end)
        return QString();
    const char *data = xml.constData() + cell.begin;
    Scanner s(data, cell.end - cell.begin, cell.bindings, cell.preserveSpace);
    QString text;
    CellTextReader reader(&text);
    if (s.next() != Scanner::StartElement || BlockWalk::walkChildren(s, reader) != BlockWalk::Outcome::Done)
        return QString();
    CellTextReader::endCell(&text);
    return text;
}

EngineStatus TableLayout::cellText(const QByteArray &xml, const CellAddress &address, QString *out)
{
    out->clear();
    QVector<TableLayout> tables;
    const EngineStatus status = read(xml, &tables);
    if (!status)
        return status;
    if (address.table < 0 || address.table >= tables.size())
        return EngineStatus::error(EngineStatus::InvalidArgument, QStringLiteral("文档中已没有这个表格。"));
    const TableLayout &table = tables.at(address.table);
    if (address.row < 1 || address.row > table.rows.size() || address.column < 1
        || address.column > table.rows.at(address.row - 1).size())
        return EngineStatus::error(EngineStatus::InvalidArgument,
                                   QStringLiteral("集合所要求的成员不存在（第 %1 行第 %2 列的单元格）。")
                                       .arg(address.row)
                                       .arg(address.column));
    *out = cellText(xml, table.rows.at(address.row - 1).at(address.column - 1));
    return EngineStatus::ok();
}
