#pragma once

#include "engine/base/status.h"

#include <QByteArray>
#include <QString>

// A picture file as a document takes it in: its bytes, what format they really are (whatever
// the file is called) and its size in pixels and resolution.
struct Picture
{
    QByteArray bytes;
    QString fileName;      // the file's own name, for the picture's description
    QString extension;     // of the part that holds it: "png", "jpeg", "gif", "bmp"
    QString contentType;   // "image/png", ...
    int width = 0;         // pixels
    int height = 0;
    double dpiX = 96;      // as the file states it; 96 (Word's default) when it states none
    double dpiY = 96;

    // Reads the picture at `path`. FileMissing/FileUnreadable when it cannot be read,
    // Unsupported when it is no PNG, JPEG, GIF or BMP picture (or a damaged one).
    static EngineStatus read(const QString &path, Picture *out);

    // Its size at its resolution in EMU (914400 to the inch), the unit of DrawingML.
    qint64 widthEmu() const;
    qint64 heightEmu() const;
};
