/*
 * Hands out the search object and the text of a document's main text; both methods first ask
 * checkRunning() and return null or an empty string when it refuses.
 */
#include "engine/range.h"

#include "engine/find.h"

Range::Range(std::shared_ptr<EngineSession> session, std::shared_ptr<OpenDocument> document)
    : EngineObject(std::move(session)), m_document(std::move(document))
{
}

QObject *Range::find()
{
    if (!checkRunning())
        return nullptr;
    return new Find(sessionPointer(), m_document);
}

QString Range::text()
{
    if (!checkRunning())
        return QString();
    QString text = m_document->mainText().plainText();
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    text.append(QLatin1Char('\r'));
    return text;
}
