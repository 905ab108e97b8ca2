#pragma once

#include "engine/model/engineobject.h"

#include <QVariant>
#include <QVariantList>

// Word's StoryRanges collection of a document: the first story of each type it has.
class StoryRanges : public EngineObject
{
    Q_OBJECT
    Q_PROPERTY(int Count READ count)
    Q_PROPERTY(QVariantList Types READ types)
public:
    StoryRanges(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document);

    // The number of story types the document has.
    int count();
    // The story types the document has, in Word's order: what For Each over the collection
    // would visit, for a client of the seam, which carries no enumerator.
    QVariantList types();
    // The first story of the wdStoryType `index`; null with Word's complaint when the document
    // has none of that type.
    Q_INVOKABLE QObject *Item(const QVariant &index);

private:
    // False (with the failure raised) when the stories cannot be read.
    bool read(QVector<Story> *stories);

    std::shared_ptr<ModelDocument> m_document;
};
