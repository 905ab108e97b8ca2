#pragma once

#include "engine/base/status.h"

#include <QByteArray>
#include <QHash>
#include <QString>

class DocxDocument;
struct Picture;

// A picture put inline at the start of a document's main text, as Word's
// Selection.InlineShapes.AddPicture puts it at an insertion point there: the picture's own part
// (word/media/imageN.ext), a relationship to it from the main part, its content type, and a
// w:drawing holding a wp:inline of the picture's size (scaled down, keeping its proportions,
// when it is larger than the page's text area, as Word does).
struct InlinePicture
{
    QByteArray mainXml;                 // the main part with the picture
    QHash<QString, QByteArray> parts;   // the picture's part and the parts that changed for it
    qint64 widthEmu = 0;                // the size it is shown at
    qint64 heightEmu = 0;

    // Everything that inserting `picture` into `document` as it is now changes; the document
    // itself is left alone. MalformedXml when a part involved cannot be read.
    static EngineStatus prepare(const DocxDocument &document, const Picture &picture, InlinePicture *out);
};
