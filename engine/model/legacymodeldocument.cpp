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
    // LibreOffice's search passes over optional hyphens; the office layer looks for the keyword
    // without them and keeps the matches whose text is the keyword itself. A match never reaches
    // beyond the characters around an optional hyphen, so one at either end of a longer keyword
    // would never be found: refused rather than silently missed.
    const QChar optionalHyphen(0x00AD);
    const bool hyphenOnly = find.count(optionalHyphen) == find.size();
    if (status && !hyphenOnly && (find.startsWith(optionalHyphen) || find.endsWith(optionalHyphen))) {
        status = EngineStatus::error(EngineStatus::Unsupported,
                                     QStringLiteral("旧版 .doc 文档中的可选连字符“^-”不能放在关键字的开头或结尾（只能单独查找，或放在其他文字之间）"));
    }
    // Whether the document is as opened depends on the searches before this one.
    if (!status)
        return isSaved() ? status.leavingFileUnchanged() : status;
    return m_document->execute(find, replacement, request.options, request.mode, result);
}

EngineStatus LegacyModelDocument::stories(QVector<Story> *out)
{
    *out = {Story{StoryType::MainText, QString(), -1}};
    return EngineStatus::ok();
}

EngineStatus LegacyModelDocument::storyText(const Story &story, QString *out)
{
    if (story.type != StoryType::MainText)
        return refuse(QStringLiteral("页眉页脚、脚注尾注、批注和文本框"));
    return text(out);
}

EngineStatus LegacyModelDocument::findInStory(const Story &story, const FindRequest &request, int *result)
{
    *result = 0;
    if (story.type != StoryType::MainText)
        return refuse(QStringLiteral("在页眉页脚、脚注尾注、批注和文本框中查找"));
    return find(request, result);
}

EngineStatus LegacyModelDocument::countInStory(const Story &, const FindRequest &, int *count)
{
    *count = 0;
    return refuse(QStringLiteral("只计数不替换"));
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
