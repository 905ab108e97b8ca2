/*
 * Answers automation calls on one open document by passing them to a shared ModelDocument and
 * raising any failure that comes back. The calls first check that the document is still open, so
 * an object kept after closing gives null, an empty string, false or nothing instead of reaching
 * the model. Objects handed out for content, tables and stories get the same session and
 * ModelDocument, so they work on the same state. Saving under a new name has the most rules, and
 * all of them are checked before anything is written.
 */
#include "engine/model/document.h"

#include "engine/model/range.h"
#include "engine/model/storyranges.h"
#include "engine/model/tables.h"

#include <QDir>
#include <QFileInfo>

Document::Document(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document)
    : EngineObject(std::move(session)), m_document(std::move(document))
{
}

QObject *Document::content()
{
    if (!checkOpen())
        return nullptr;
    return new Range(sessionPointer(), m_document);
}

QString Document::fullName()
{
    if (!checkOpen())
        return QString();
    return m_document->fullName();
}

QString Document::name()
{
    if (!checkOpen())
        return QString();
    return m_document->name();
}

bool Document::saved()
{
    if (!checkOpen())
        return false;
    return m_document->isSaved();
}

QObject *Document::tables()
{
    if (!checkOpen())
        return nullptr;
    return new Tables(sessionPointer(), m_document);
}

QObject *Document::storyRanges()
{
    if (!checkOpen())
        return nullptr;
    return new StoryRanges(sessionPointer(), m_document);
}

void Document::Save()
{
    if (!checkOpen())
        return;
    const EngineStatus status = m_document->save();
    if (!status)
        raise(status);
}

bool Document::saveIfAsked(const QVariant &saveChanges)
{
    // No save wanted counts as success, so Close goes on and the changes are dropped with the
    // document.
    if (!saveChangesRequested(saveChanges))
        return true;
    const EngineStatus status = m_document->save();
    if (!status)
        raise(status);
    return bool(status);
}

void Document::Close(const QVariant &saveChanges, const QVariant &, const QVariant &)
{
    // Word keeps a document open when saving it failed, so nothing is lost.
    if (!checkOpen() || !saveIfAsked(saveChanges))
        return;
    // Closed before it leaves the session's list. This object keeps its own pointer, so the
    // ModelDocument outlives the removal and later calls here can still ask it whether it is
    // closed.
    m_document->close();
    session().remove(m_document);
}

void Document::Activate()
{
    if (!checkOpen())
        return;
    session().active = m_document;
}

bool Document::stepCount(const QVariant &times, int *count)
{
    *count = 1;
    // A missing argument and empty text both keep the 1 set above.
    if (!times.isValid() || (times.type() == QVariant::String && times.toString().isEmpty()))
        return true;
    // Text holding a number converts too, so "3" gives 3 while "abc" raises a type mismatch. The
    // failed conversion has by then overwritten the count with 0, so callers must stop on false.
    bool isNumber = false;
    *count = times.toInt(&isNumber);
    if (!isNumber) {
        raise(EngineStatus::error(EngineStatus::InvalidArgument,
                                  QStringLiteral("Times 参数应为次数，而不是“%1”").arg(times.toString())),
              AutomationCode::TypeMismatch);
        return false;
    }
    return true;
}

bool Document::Undo(const QVariant &times)
{
    int count = 0;
    // Starts false so that a closed document, a bad Times or a failed undo reports that nothing
    // was taken back.
    bool done = false;
    if (!checkOpen() || !stepCount(times, &count))
        return false;
    const EngineStatus status = m_document->undo(count, &done);
    if (!status)
        raise(status);
    return done;
}

bool Document::Redo(const QVariant &times)
{
    int count = 0;
    bool done = false;
    if (!checkOpen() || !stepCount(times, &count))
        return false;
    const EngineStatus status = m_document->redo(count, &done);
    if (!status)
        raise(status);
    return done;
}

void Document::SaveAs(const QVariant &fileName, const QVariant &fileFormat, const QVariant &, const QVariant &password,
                      const QVariant &, const QVariant &writePassword, const QVariant &, const QVariant &,
                      const QVariant &, const QVariant &, const QVariant &, const QVariant &, const QVariant &,
                      const QVariant &, const QVariant &, const QVariant &)
{
    if (!checkOpen())
        return;
    // Raises the refusal as a save failure. It returns nothing, so "return refuse(...)" raises and
    // leaves SaveAs in one statement.
    auto refuse = [this](const QString &fault) {
        raise(EngineStatus::error(EngineStatus::Unsupported, fault).during(EngineStatus::Action::Save));
    };
    // wdFormatXMLDocument (12) and wdFormatDocumentDefault (16) are the .docx Word writes.
    const QString format = fileFormat.toString();
    // Compared as text, so the number 12 and the string "12" are both accepted; a format left out
    // converts to empty text and passes.
    if (!format.isEmpty() && format != QLatin1String("12") && format != QLatin1String("16"))
        return refuse(QStringLiteral("暂不支持另存为这种格式（FileFormat=%1），只能保存为 Word 文档（.docx），文档未保存").arg(format));
    // Refused rather than ignored, because otherwise the caller would believe the file is
    // protected when it is not.
    if (!password.toString().isEmpty() || !writePassword.toString().isEmpty())
        return refuse(QStringLiteral("暂不支持为文档设置密码，文档未保存"));
    QString path = fileName.toString();
    if (path.isEmpty()) {
        // A new document has no file of its own to fall back on, so a name is required.
        if (!m_document->hasFile()) {
            raise(EngineStatus::error(EngineStatus::InvalidArgument, QStringLiteral("文档还没有保存位置，请指定文件名"))
                      .during(EngineStatus::Action::Save)
                      .inFile(m_document->name()));
            return;
        }
        path = m_document->fullName();
    }
    path = QDir::fromNativeSeparators(path);
    // "report" becomes "report.docx", "report.v2" keeps its suffix "v2", and "report." stays as it
    // is because of the closing dot.
    if (QFileInfo(path).suffix().isEmpty() && !path.endsWith(QLatin1Char('.')))
        path += QStringLiteral(".docx");
    // Word will not write over a document that it holds open.
    const QString target = QFileInfo(path).absoluteFilePath();
    // The canonical path resolves links, so a link to an open document's file is recognised too.
    // It is empty when the target does not exist yet; without the check for that below, a new
    // target would match an open document whose file has since been deleted, as both paths would
    // be empty.
    const QString canonicalTarget = QFileInfo(target).canonicalFilePath();
    for (const std::shared_ptr<ModelDocument> &open : session().documents) {
        // Saving over this document's own file is allowed, and a document without a file has no
        // path to clash with.
        if (open == m_document || !open->hasFile())
            continue;
        const QString openPath = QFileInfo(open->fullName()).canonicalFilePath();
        if (openPath == target || (!canonicalTarget.isEmpty() && openPath == canonicalTarget)) {
            raise(EngineStatus::error(EngineStatus::InUse, QStringLiteral("这个文件已作为另一个文档打开"))
                      .during(EngineStatus::Action::Save)
                      .inFile(path));
            return;
        }
    }
    const EngineStatus status = m_document->saveAs(path);
    if (!status)
        raise(status);
}

void Document::SaveAs2(const QVariant &fileName, const QVariant &fileFormat, const QVariant &lockComments,
                       const QVariant &password, const QVariant &addToRecentFiles, const QVariant &writePassword,
                       const QVariant &readOnlyRecommended, const QVariant &embedTrueTypeFonts,
                       const QVariant &saveNativePictureFormat, const QVariant &saveFormsData,
                       const QVariant &saveAsAOCELetter, const QVariant &encoding, const QVariant &insertLineBreaks,
                       const QVariant &allowSubstitutions, const QVariant &lineEnding, const QVariant &addBiDiMarks,
                       const QVariant &)
{
    // Arguments are handed on by position, so both parameter lists must keep the same order; the
    // checks all happen in SaveAs.
    SaveAs(fileName, fileFormat, lockComments, password, addToRecentFiles, writePassword, readOnlyRecommended,
           embedTrueTypeFonts, saveNativePictureFormat, saveFormsData, saveAsAOCELetter, encoding, insertLineBreaks,
           allowSubstitutions, lineEnding, addBiDiMarks);
}
