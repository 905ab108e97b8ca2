/*
 * Stands for one stretch of a document: the main text, another story or a table cell, as the
 * constructor chosen decides. A set m_cell takes precedence over m_story. Text is fetched from the
 * document on each call, and searching is handed to a new Find on the same story.
 */
#include "engine/model/range.h"

#include "engine/model/find.h"

Range::Range(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document)
    : EngineObject(std::move(session)), m_document(std::move(document)), m_story{StoryType::MainText, QString(), -1}
{
}

Range::Range(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document, const Story &story)
    : EngineObject(std::move(session)), m_document(std::move(document)), m_story(story)
{
}

Range::Range(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document, const CellAddress &cell)
    : EngineObject(std::move(session)), m_document(std::move(document)), m_cell(cell)
{
}

QObject *Range::find()
{
    // Only the session is checked here; a closed document is reported when the Find is executed.
    if (!checkRunning())
        return nullptr;
    if (m_cell) {
        raise(EngineStatus::error(EngineStatus::Unsupported,
                                  QStringLiteral("暂不支持在单元格内查找，只能在文档的全部正文（Content）中查找")));
        return nullptr;
    }
    return new Find(sessionPointer(), m_document, m_story);
}

QString Range::text()
{
    if (!checkRunning())
        return QString();
    QString text;
    // The cell is tested first because a cell's Range never sets m_story from an argument.
    const EngineStatus status = m_cell ? m_document->cellText(*m_cell, &text)
        : m_story.type == StoryType::MainText ? m_document->text(&text)
                                              : m_document->storyText(m_story, &text);
    if (!status)
        raise(status);
    return text;
}

int Range::storyType()
{
    return int(m_story.type);
}

QObject *Range::nextStoryRange()
{
    // A cell has no next story, so it gets null with nothing raised.
    if (!checkOpen(*m_document) || m_cell)
        return nullptr;
    QVector<Story> stories;
    const EngineStatus status = m_document->stories(&stories);
    if (!status) {
        raise(status);
        return nullptr;
    }
    // Gives -1 when the story is no longer listed, and the loop then does not run. With stories of
    // one type at 1 and 4, the Range for 1 leads to 4, and 4 leads to null.
    const int at = stories.indexOf(m_story);
    for (int i = at + 1; at >= 0 && i < stories.size(); ++i) {
        if (stories.at(i).type == m_story.type && m_story.type != StoryType::MainText)
            return new Range(sessionPointer(), m_document, stories.at(i));
    }
    return nullptr;
}
