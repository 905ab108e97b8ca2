#pragma once

#include "engine/model/engineobject.h"
#include "engine/text/tablelayout.h"

#include <optional>

// Word's Range object: a document's whole main text (Content), one whole story of it (from
// StoryRanges), or one table cell's content.
class Range : public EngineObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *Find READ find)
    Q_PROPERTY(QString Text READ text)
    Q_PROPERTY(int StoryType READ storyType)
    Q_PROPERTY(QObject *NextStoryRange READ nextStoryRange)
public:
    Range(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document);
    Range(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document, const Story &story);
    Range(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document, const CellAddress &cell);

    // Searching is done on a whole story only: a cell's range raises.
    QObject *find();
    // The text as Word gives it: paragraphs each ending in '\r' (a cell's ends in "\r\a").
    QString text();
    // Word's wdStoryType of the story the range lies in (a cell's is the main text's, 1).
    int storyType();
    // The next story of the same type (the next section's header of this kind, the next text
    // box), as Word's NextStoryRange; null, without a failure, after the last one and for the
    // main text, the notes and the comments, which are one story each.
    QObject *nextStoryRange();

private:
    std::shared_ptr<ModelDocument> m_document;
    Story m_story;
    std::optional<CellAddress> m_cell;
};
