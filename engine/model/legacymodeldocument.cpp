#include "engine/model/legacymodeldocument.h"

#include "engine/text/specialcode.h"

EngineStatus LegacyModelDocument::refuse(const QString &what) const
{
    return EngineStatus::error(EngineStatus::Unsupported, QStringLiteral("旧版 .doc 文档暂不支持%1").arg(what))
        .inFile(m_document->name());
}

EngineStatus LegacyModelDocument::find(const FindRequest &request, int *result)
{
    *result = 0;
    // LibreOffice searches plain text: codes that stand for one character go as that character,
    // the others (paragraph marks, breaks, classes, the found text) are refused, never written as typed.
    QString find;
    QString replacement;
    QString code;
    EngineStatus status = decodeCharacterCodes(request.findText, CodeBox::Find, &find, &code);
    if (status && code.isEmpty() && (request.mode != ReplaceMode::None || !request.replaceText.isEmpty()))
        status = decodeCharacterCodes(request.replaceText, CodeBox::Replace, &replacement, &code);
    if (status && !code.isEmpty()) {
        status = EngineStatus::error(EngineStatus::Unsupported,
                                     QStringLiteral("旧版 .doc 文档暂不支持 Word 的特殊字符代码“%1”").arg(code));
    }
    // LibreOffice's search passes over optional hyphens: with other characters beside it, "^-"
    // would never be found, and the keyword without it would be found across one.
    if (status && find.size() > 1 && find.contains(QChar(0x00AD))) {
        status = EngineStatus::error(EngineStatus::Unsupported,
                                     QStringLiteral("旧版 .doc 文档中的可选连字符“^-”只能单独查找，不能与其他文字一起查找"));
    }
    // Whether the document is as opened depends on the searches before this one.
    if (!status)
        return isSaved() ? status.leavingFileUnchanged() : status;
    return m_document->execute(find, replacement, request.options, request.mode, result);
}

EngineStatus LegacyModelDocument::tables(QVector<TableLayout> *out)
{
    out->clear();
    return refuse(QStringLiteral("表格操作（Tables）"));
}

EngineStatus LegacyModelDocument::cellText(const CellAddress &, QString *out)
{
    out->clear();
    return refuse(QStringLiteral("表格操作（Tables）"));
}

EngineStatus LegacyModelDocument::insertPicture(const Picture &, InsertedPicture *)
{
    return refuse(QStringLiteral("插入图片"));
}

EngineStatus LegacyModelDocument::saveAs(const QString &)
{
    return refuse(QStringLiteral("另存为（SaveAs）"));
}

EngineStatus LegacyModelDocument::writeCopy(const QString &) const
{
    return refuse(QStringLiteral("写出副本（例如为打印而写出）"));
}

EngineStatus LegacyModelDocument::undo(int, bool *done)
{
    *done = false;
    return refuse(QStringLiteral("撤销（Undo）"));
}

EngineStatus LegacyModelDocument::redo(int, bool *done)
{
    *done = false;
    return refuse(QStringLiteral("恢复（Redo）"));
}
