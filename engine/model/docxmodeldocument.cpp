/*
 * Translates between the model's terms and those of the DocxDocument that does the work. Text gets
 * carriage returns for line feeds, search outcomes are folded into one number, and picture sizes
 * are turned into points. Tables are read from the main text's XML at each call, so they follow
 * earlier edits.
 */
#include "engine/model/docxmodeldocument.h"

#include "engine/document/inlinepicture.h"

namespace {

// An inch is 914400 EMU or 72 points, and 914400 / 72 = 12700. A double keeps fractions of a point
// in the divisions below.
constexpr double emuPerPoint = 12700;

} // namespace

EngineStatus DocxModelDocument::text(QString *out)
{
    *out = m_document->mainText().plainText();
    // "a\nb" becomes "a\rb\r": paragraphs end in a carriage return, the last one included, so an
    // empty text gives "\r".
    out->replace(QLatin1Char('\n'), QLatin1Char('\r'));
    out->append(QLatin1Char('\r'));
    return EngineStatus::ok();
}

EngineStatus DocxModelDocument::find(const FindRequest &request, int *result)
{
    // Replacing all reports the number of replacements, for example 3; other modes report 1 for
    // found or 0 for not found.
    bool found = false;
    int replaced = 0;
    EngineStatus status = m_document->execute(request.findText, request.replaceText, request.options, request.mode,
                                              &found, &replaced);
    *result = request.mode == ReplaceMode::All ? replaced : int(found);
    // A refused search changes nothing; whether the document is as opened depends on the searches
    // before it, and saying so when an earlier pair will be saved would mislead.
    if (!status && isSaved())
        status.leavingFileUnchanged();
    return status;
}

EngineStatus DocxModelDocument::storyText(const Story &story, QString *out)
{
    const EngineStatus status = m_document->storyText(story, out);
    // The text is converted only on success.
    if (status) {
        out->replace(QLatin1Char('\n'), QLatin1Char('\r'));
        out->append(QLatin1Char('\r'));
    }
    return status;
}

EngineStatus DocxModelDocument::findInStory(const Story &story, const FindRequest &request, int *result)
{
    bool found = false;
    int replaced = 0;
    EngineStatus status = m_document->executeInStory(story, request.findText, request.replaceText, request.options,
                                                     request.mode, &found, &replaced);
    *result = request.mode == ReplaceMode::All ? replaced : int(found);
    // The same condition as in find(): the note is added only while no unsaved changes exist.
    if (!status && isSaved())
        status.leavingFileUnchanged();
    return status;
}

EngineStatus DocxModelDocument::countInStory(const Story &story, const FindRequest &request, int *count)
{
    return m_document->countInStory(story, request.findText, request.options, count);
}

EngineStatus DocxModelDocument::tables(QVector<TableLayout> *out)
{
    return TableLayout::read(m_document->mainText().toXml(), out);
}

EngineStatus DocxModelDocument::cellText(const CellAddress &cell, QString *out)
{
    return TableLayout::cellText(m_document->mainText().toXml(), cell, out);
}

EngineStatus DocxModelDocument::insertPicture(const Picture &picture, InsertedPicture *out)
{
    InlinePicture inserted;
    EngineStatus status = InlinePicture::prepare(*m_document, picture, &inserted);
    // The edit runs only on a prepared picture, and the size is filled in only after the edit
    // succeeded.
    if (status)
        status = m_document->edit(inserted.mainXml, inserted.parts);
    if (!status)
        return status;
    out->widthPoints = inserted.widthEmu / emuPerPoint;
    out->heightPoints = inserted.heightEmu / emuPerPoint;
    return EngineStatus::ok();
}

EngineStatus DocxModelDocument::undo(int times, bool *done)
{
    *done = m_document->undo(times);
    return EngineStatus::ok();
}

EngineStatus DocxModelDocument::redo(int times, bool *done)
{
    *done = m_document->redo(times);
    return EngineStatus::ok();
}
