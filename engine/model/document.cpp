#include "engine/model/document.h"

#include "engine/model/range.h"
#include "engine/model/tables.h"

#include <QDir>
#include <QFileInfo>

Document::Document(std::shared_ptr<EngineSession> session, std::shared_ptr<OpenDocument> document)
    : EngineObject(std::move(session)), m_document(std::move(document))
{
}

Document::Document(std::shared_ptr<EngineSession> session, std::shared_ptr<LegacyDocument> document)
    : EngineObject(std::move(session)), m_legacy(std::move(document))
{
}

bool Document::checkOpen()
{
    if (!checkRunning())
        return false;
    if (m_legacy ? m_legacy->isClosed() : m_document->isClosed()) {
        raise(QStringLiteral("文档“%1”已关闭。").arg(m_legacy ? m_legacy->name() : m_document->name()));
        return false;
    }
    return true;
}

bool Document::checkNotLegacy(const char *what)
{
    if (!m_legacy)
        return true;
    raise(QStringLiteral("旧版 .doc 文档（“%1”）暂不支持 %2。").arg(m_legacy->name(), QLatin1String(what)));
    return false;
}

QObject *Document::content()
{
    if (!checkOpen())
        return nullptr;
    if (m_legacy)
        return new Range(sessionPointer(), m_legacy);
    return new Range(sessionPointer(), m_document);
}

QString Document::fullName()
{
    if (!checkOpen())
        return QString();
    return m_legacy ? m_legacy->fullName() : m_document->fullName();
}

QString Document::name()
{
    if (!checkOpen())
        return QString();
    return m_legacy ? m_legacy->name() : m_document->name();
}

bool Document::saved()
{
    if (!checkOpen())
        return false;
    return m_legacy ? m_legacy->isSaved() : m_document->isSaved();
}

QObject *Document::tables()
{
    if (!checkOpen() || !checkNotLegacy("Tables"))
        return nullptr;
    return new Tables(sessionPointer(), m_document);
}

void Document::Save()
{
    if (!checkOpen())
        return;
    const EngineStatus status = m_legacy ? m_legacy->save() : m_document->save();
    if (!status)
        raise(status.message());
}

void Document::Close(const QVariant &saveChanges, const QVariant &, const QVariant &)
{
    if (!checkOpen())
        return;
    if (saveChangesRequested(saveChanges)) {
        const EngineStatus status = m_legacy ? m_legacy->save() : m_document->save();
        if (!status) {
            // Word keeps a document open when saving it failed, so nothing is lost.
            raise(status.message());
            return;
        }
    }
    if (m_legacy) {
        m_legacy->close();
        session().remove(m_legacy);
        return;
    }
    m_document->close();
    session().remove(m_document);
}

void Document::Activate()
{
    if (!checkOpen())
        return;
    if (m_legacy)
        session().activate(m_legacy);
    else
        session().activate(m_document);
}

bool Document::stepCount(const QVariant &times, int *count)
{
    *count = 1;
    if (!times.isValid() || (times.type() == QVariant::String && times.toString().isEmpty()))
        return true;
    bool isNumber = false;
    *count = times.toInt(&isNumber);
    if (!isNumber) {
        raise(QStringLiteral("Times 参数应为次数，而不是“%1”。").arg(times.toString()), AutomationCode::TypeMismatch);
        return false;
    }
    return true;
}

bool Document::Undo(const QVariant &times)
{
    int count = 0;
    if (!checkOpen() || !checkNotLegacy("Undo") || !stepCount(times, &count))
        return false;
    return m_document->undo(count);
}

bool Document::Redo(const QVariant &times)
{
    int count = 0;
    if (!checkOpen() || !checkNotLegacy("Redo") || !stepCount(times, &count))
        return false;
    return m_document->redo(count);
}

void Document::SaveAs(const QVariant &fileName, const QVariant &fileFormat, const QVariant &, const QVariant &password,
                      const QVariant &, const QVariant &writePassword, const QVariant &, const QVariant &,
                      const QVariant &, const QVariant &, const QVariant &, const QVariant &, const QVariant &,
                      const QVariant &, const QVariant &, const QVariant &)
{
    if (!checkOpen() || !checkNotLegacy("SaveAs"))
        return;
    // wdFormatXMLDocument (12) and wdFormatDocumentDefault (16) are the .docx Word writes.
    const QString format = fileFormat.toString();
    if (!format.isEmpty() && format != QLatin1String("12") && format != QLatin1String("16")) {
        raise(QStringLiteral("暂不支持另存为这种格式（FileFormat=%1），只能保存为 Word 文档（.docx）。文档未保存。").arg(format));
        return;
    }
    if (!password.toString().isEmpty() || !writePassword.toString().isEmpty()) {
        raise(QStringLiteral("暂不支持为文档设置密码。文档未保存。"));
        return;
    }
    QString path = fileName.toString();
    if (path.isEmpty()) {
        if (!m_document->hasFile()) {
            raise(QStringLiteral("文档“%1”还没有保存位置，请指定文件名。").arg(m_document->name()));
            return;
        }
        path = m_document->fullName();
    }
    path = QDir::fromNativeSeparators(path);
    if (QFileInfo(path).suffix().isEmpty() && !path.endsWith(QLatin1Char('.')))
        path += QStringLiteral(".docx");
    // Word will not write over a document that it holds open.
    const QString target = QFileInfo(path).absoluteFilePath();
    const QString canonicalTarget = QFileInfo(target).canonicalFilePath();
    for (const std::shared_ptr<OpenDocument> &open : session().documents) {
        if (open == m_document || !open->hasFile())
            continue;
        const QString openPath = QFileInfo(open->fullName()).canonicalFilePath();
        if (openPath == target || (!canonicalTarget.isEmpty() && openPath == canonicalTarget)) {
            raise(QStringLiteral("无法保存为“%1”：这个文件已作为另一个文档打开。").arg(QDir::toNativeSeparators(path)));
            return;
        }
    }
    const EngineStatus status = m_document->saveAs(path);
    if (!status)
        raise(status.message());
}

void Document::SaveAs2(const QVariant &fileName, const QVariant &fileFormat, const QVariant &lockComments,
                       const QVariant &password, const QVariant &addToRecentFiles, const QVariant &writePassword,
                       const QVariant &readOnlyRecommended, const QVariant &embedTrueTypeFonts,
                       const QVariant &saveNativePictureFormat, const QVariant &saveFormsData,
                       const QVariant &saveAsAOCELetter, const QVariant &encoding, const QVariant &insertLineBreaks,
                       const QVariant &allowSubstitutions, const QVariant &lineEnding, const QVariant &addBiDiMarks,
                       const QVariant &)
{
    SaveAs(fileName, fileFormat, lockComments, password, addToRecentFiles, writePassword, readOnlyRecommended,
           embedTrueTypeFonts, saveNativePictureFormat, saveFormsData, saveAsAOCELetter, encoding, insertLineBreaks,
           allowSubstitutions, lineEnding, addBiDiMarks);
}
