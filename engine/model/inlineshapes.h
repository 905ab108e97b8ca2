#pragma once

#include "engine/model/engineobject.h"

#include <QVariant>

// Word's InlineShapes collection of the selection: what is inline at the insertion point.
class InlineShapes : public EngineObject
{
    Q_OBJECT
    Q_PROPERTY(int Count READ count)
public:
    InlineShapes(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document);

    // An insertion point spans nothing, so holds no shape.
    int count() const { return 0; }

    // Inserts the picture file FileName (PNG, JPEG, GIF or BMP) inline at the insertion point,
    // stored in the document (as Word does with LinkToFile left out), as one undo step; gives the
    // new InlineShape. SaveWithDocument only matters for a linked picture, which raises, as do an
    // explicit Range and a file that is no such picture; the document is then left as it was.
    Q_INVOKABLE QObject *AddPicture(const QVariant &fileName, const QVariant &linkToFile = QVariant(),
                                    const QVariant &saveWithDocument = QVariant(), const QVariant &range = QVariant());

private:
    std::shared_ptr<ModelDocument> m_document;
};
