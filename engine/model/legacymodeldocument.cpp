/*
 * Fits a LegacyDocument to the ModelDocument interface, so the objects above it need not know the
 * file's kind. Text and searches are forwarded, with results reshaped to the interface's rules.
 * Operations this kind lacks go through refuse(), which returns an Unsupported status without
 * touching the document.
 */
#include "engine/model/legacymodeldocument.h"


// `what` completes the sentence, so passing 插入图片 gives 旧版 .doc 文档暂不支持插入图片, with the document's
// name attached.
EngineStatus LegacyModelDocument::refuse(const QString &what) const
{
    return EngineStatus::error(EngineStatus::Unsupported, QStringLiteral("旧版 .doc 文档暂不支持%1").arg(what))
        .inFile(m_document->name());
}

EngineStatus LegacyModelDocument::find(const FindRequest &request, int *result)
{
    // The same main-text Story that Range builds, so both routes search the same place.
    return findInStory(Story{StoryType::MainText, QString(), -1}, request, result);
}

EngineStatus LegacyModelDocument::stories(QVector<Story> *out)
{
    return m_document->stories(out);
}

EngineStatus LegacyModelDocument::storyText(const Story &story, QString *out)
{
    if (story.type == StoryType::MainText)
        return text(out);
    return m_document->storyText(story, out);
}

EngineStatus LegacyModelDocument::findInStory(const Story &story, const FindRequest &request, int *result)
{
    *result = 0;
    // Kept apart from *result, which stays 0 on failure. A count of 3 becomes 3 under
    // ReplaceMode::All but 1 in the other modes.
    int count = 0;
    EngineStatus status = m_document->execute(story, request.findText, request.replaceText, request.options,
                                              request.mode, &count);
    // Whether the document is as opened depends on the searches before this one.
    if (!status)
        return isSaved() ? status.leavingFileUnchanged() : status;
    *result = request.mode == ReplaceMode::All ? count : int(count > 0);
    return status;
}

EngineStatus LegacyModelDocument::countInStory(const Story &story, const FindRequest &request, int *count)
{
    *count = 0;
    // ReplaceMode::None goes with the empty replacement, so nothing is changed, and the raw count
    // reaches the caller without being reduced to 0 or 1.
    return m_document->execute(story, request.findText, QString(), request.options, ReplaceMode::None, count);
}

EngineStatus LegacyModelDocument::tables(QVector<TableLayout> *out)
{
    // Emptied before refusing, so a caller's earlier list is not mistaken for this document's
    // tables.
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
    // *done is already false here, so a caller that looks only at the flag also sees that no step
    // was taken.
    return refuse(QStringLiteral("撤销（Undo）"));
}

EngineStatus LegacyModelDocument::redo(int, bool *done)
{
    *done = false;
    return refuse(QStringLiteral("恢复（Redo）"));
}
