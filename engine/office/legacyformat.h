#pragma once

#include <QByteArray>
#include <QString>

// What an OLE compound file named like a Word document holds, read from its WordDocument
// stream's header (the FIB) without any office.
struct WordBinaryFormat
{
    enum Kind {
        Word97,      // Word 97-2003: the format we edit and save
        Word95,      // Word 6.0 / 95: saving it as Word 97 would change its format
        Encrypted,   // Word 97-2003 with an open password
        Broken,      // the compound file or its FIB cannot be read
        NotWord,     // a compound file without a Word document (a workbook, a presentation ...)
    };
    Kind kind = Broken;
    QString detail;  // for Broken and NotWord: what was found, for the user
    bool hasComments = false;  // Word97: the main text holds comments (annotation references)
};

// Whether `bytes` open an OLE compound file that is not an encrypted .docx package: such files go
// to the legacy .doc route. The first 8 bytes tell a compound file; only the whole file tells an
// encrypted package apart.
bool isCompoundFile(const QByteArray &bytes);

// Reads the compound file in `bytes` far enough to tell what it is.
WordBinaryFormat wordBinaryFormat(const QByteArray &bytes);
