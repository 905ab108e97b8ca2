// Reading the tables of a main document part: which are top-level, their rows and cells, and a
// cell's text.
#include "engine/text/tablelayout.h"

#include "engine/text/paragraph.h"
#include "engine/xml/blockwalk.h"


namespace {

using xml::Scanner;

EngineStatus malformed(const Scanner &s)
{
    return s.status();
}

class TableReader
{
public:
    explicit TableReader(Scanner &s) : s(s) {}

    // Reads the children of the current element up to its end tag, collecting top-level tables.
    bool blocks(QVector<TableLayout> *out)
    {
        return BlockWalk::forEachChild(s, [&] {
            if (BlockWalk::isWord(s, "tbl")) {
                TableLayout table;
                if (!this->table(&table))
                    return false;
                out->append(table);
            } else if (BlockWalk::isBlockContainer(s)) {
                if (!blocks(out))
                    return false;
            } else if (!BlockWalk::skipElement(s)) {
                return false;
            }
            return true;
        });
    }

private:
    bool table(TableLayout *table)
    {
        int gridColumns = 0;
        if (!rows(table, &gridColumns))
            return false;
        int widest = 0;
        for (const QVector<TableLayout::Cell> &row : table->rows)
            widest = qMax(widest, row.size());
        table->columns = gridColumns > 0 ? gridColumns : widest;
        return true;
    }

    // The rows of a table, also those inside content controls and custom XML around rows.
    bool rows(TableLayout *table, int *gridColumns)
    {
        return BlockWalk::forEachChild(s, [&] {
            if (BlockWalk::isWord(s, "tr")) {
                table->rows.append(QVector<TableLayout::Cell>());
                if (!cells(&table->rows.last()))
                    return false;
            } else if (BlockWalk::isWord(s, "tblGrid")) {
                if (!grid(gridColumns))
                    return false;
            } else if (BlockWalk::isBlockContainer(s)) {
                if (!rows(table, gridColumns))
                    return false;
            } else if (!BlockWalk::skipElement(s)) {
                return false;
            }
            return true;
        });
    }

    bool grid(int *gridColumns)
    {
        return BlockWalk::forEachChild(s, [&] {
            if (BlockWalk::isWord(s, "gridCol"))
                ++*gridColumns;
            if (!BlockWalk::skipElement(s))
                return false;
            return true;
        });
    }

    bool cells(QVector<TableLayout::Cell> *row)
    {
        return BlockWalk::forEachChild(s, [&] {
            if (BlockWalk::isWord(s, "tc")) {
                TableLayout::Cell cell;
                cell.begin = s.tokenBegin();
                cell.bindings = s.parentBindings();
                cell.preserveSpace = s.parentPreserveSpace();
                if (!this->cell(&cell))
                    return false;
                cell.end = s.tokenEnd();
                row->append(cell);
            } else if (BlockWalk::isBlockContainer(s)) {
                if (!cells(row))
                    return false;
            } else if (!BlockWalk::skipElement(s)) {
                return false;
            }
            return true;
        });
    }

    bool cell(TableLayout::Cell *cell)
    {
        return BlockWalk::forEachChild(s, [&] {
            if (BlockWalk::isWord(s, "tcPr")) {
                if (!cellProperties(cell))
                    return false;
            } else if (!BlockWalk::skipElement(s)) {
                return false;
            }
            return true;
        });
    }

    bool cellProperties(TableLayout::Cell *cell)
    {
        return BlockWalk::forEachChild(s, [&] {
            if (BlockWalk::isWord(s, "vMerge")) {
                // Without a value, or with "continue", the cell carries on the one above.
                const xml::Attribute *val = s.attribute(xml::Ns::Word, "val");
                cell->continuesMerge = !val || val->valueIs("continue");
            }
            if (!BlockWalk::skipElement(s))
                return false;
            return true;
        });
    }

    Scanner &s;
};

// The text of the paragraph whose start tag the scanner has just returned, read as the main text
// reads it (fields, deleted text, symbols): barriers dropped, every break kind a '\v'.
bool paragraphText(Scanner &s, QString *out)
{
    ParagraphReader reader;
    std::vector<std::uint8_t> fields;
    ParagraphMap map;
    QString text;
    if (!reader.read(s, &fields, &text, &map))
        return false;
    for (const QChar c : qAsConst(text)) {
        const ushort u = c.unicode();
        if (u == barrierChar)
            continue;
        out->append(u == lineBreakChar || u == pageBreakChar || u == columnBreakChar ? QChar(QLatin1Char('\v')) : c);
    }
    return true;
}

void endCell(QString *out)
{
    if (!out->endsWith(QLatin1Char('\r')))
        out->append(QLatin1Char('\r'));
    out->append(QLatin1Char('\a'));
}

// The text of the blocks inside the current element, up to its end tag.
bool cellContent(Scanner &s, QString *out)
{
    return BlockWalk::forEachChild(s, [&] {
        if (BlockWalk::isWord(s, "p")) {
            if (!paragraphText(s, out))
                return false;
            out->append(QLatin1Char('\r'));
        } else if (BlockWalk::isWord(s, "tbl") || BlockWalk::isBlockContainer(s)) {
            if (!cellContent(s, out))
                return false;
        } else if (BlockWalk::isWord(s, "tr")) {
            if (!cellContent(s, out))
                return false;
            out->append(QStringLiteral("\r\a"));
        } else if (BlockWalk::isWord(s, "tc")) {
            if (!cellContent(s, out))
                return false;
            endCell(out);
        } else if (!BlockWalk::skipElement(s)) {
            return false;
        }
        return true;
    });
}

} // namespace

EngineStatus TableLayout::read(const QByteArray &xml, QVector<TableLayout> *out)
{
    out->clear();
    Scanner s(xml.constData(), xml.size());
    TableReader reader(s);
    for (;;) {
        const Scanner::Token token = s.next();
        if (token == Scanner::Error)
            return malformed(s);
        if (token == Scanner::EndOfInput)
            return EngineStatus::ok();
        if (token != Scanner::StartElement)
            continue;
        if (!BlockWalk::isWord(s, "document"))
            return EngineStatus::error(EngineStatus::MalformedXml,
                                       QStringLiteral("主文档部件无法读取：它的根元素不是 WordprocessingML 的 document。"));
        break;
    }
    for (;;) {
        const Scanner::Token token = s.next();
        if (token == Scanner::Error)
            return malformed(s);
        if (token == Scanner::EndElement || token == Scanner::EndOfInput)
            return EngineStatus::ok();
        if (token != Scanner::StartElement)
            continue;
        const bool ok = BlockWalk::isWord(s, "body") ? reader.blocks(out) : BlockWalk::skipElement(s);
        if (!ok) {
            out->clear();
            return malformed(s);
        }
    }
}

QString TableLayout::cellText(const QByteArray &xml, const Cell &cell)
{
    if (cell.begin < 0 || cell.end > xml.size() || cell.begin >= cell.end)
        return QString();
    const char *data = xml.constData() + cell.begin;
    Scanner s(data, cell.end - cell.begin, cell.bindings, cell.preserveSpace);
    QString text;
    if (s.next() != Scanner::StartElement || !cellContent(s, &text))
        return QString();
    endCell(&text);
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
