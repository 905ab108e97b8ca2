/*
 * Exposes one open document of the session as an automation object. Every property read and
 * command first goes through checkOpen(), then asks the shared OpenDocument; a failure is raised
 * on this object, and the caller gets a null, empty or false value.
 */
#include "engine/document.h"

#include "engine/range.h"

Document::Document(std::shared_ptr<EngineSession> session, std::shared_ptr<OpenDocument> document)
    : EngineObject(std::move(session)), m_document(std::move(document))
{
}

bool Document::checkOpen()
{
    // The session is asked first, so after a quit only that failure is raised, not a second one
    // about the closed document.
    if (!checkRunning())
        return false;
    if (m_document->isClosed()) {
        raise(QStringLiteral("文档“%1”已关闭。").arg(m_document->name()));
        return false;
    }
    return true;
}

QObject *Document::content()
{
    if (!checkOpen())
        return nullptr;
    return new Range(sessionPointer(), m_document);
}

QString Document::fullName()
{
    return checkOpen() ? m_document->fullName() : QString();
}

QString Document::name()
{
    return checkOpen() ? m_document->name() : QString();
}

bool Document::saved()
{
    return checkOpen() ? m_document->isSaved() : false;
}

void Document::Save()
{
    if (!checkOpen())
        return;
    const EngineStatus status = m_document->save();
    if (!status)
        raise(status.message);
}

void Document::Close(const QVariant &saveChanges, const QVariant &, const QVariant &)
{
    if (!checkOpen())
        return;
    if (saveChangesRequested(saveChanges)) {
        const EngineStatus status = m_document->save();
        if (!status) {
            // Word keeps a document open when saving it failed, so nothing is lost.
            raise(status.message);
            return;
        }
    }
    // Marked closed before the session lets go of it: m_document keeps the object alive here, and
    // later calls find isClosed() true.
    m_document->close();
    session().remove(m_document);
}
