#pragma once

#include <QString>
#include <QStringList>

// LibreOffice as the tests' independent reader: it converts documents the way a user's office
// suite would read them.

// Converts `files` into `outDir` in `format` ("odt", "fodt", "doc:MS Word 97",
// "txt:Text (encoded):UTF8") with a headless LibreOffice of its own. Its profile lives in
// `profileDir` (kept for the next call, which then starts faster) or, when empty, in a fresh
// temporary folder. False when it did not start or did not end within ten minutes; a file it
// could not convert simply has no output.
bool convertWithLibreOffice(const QStringList &files, const QString &format, const QString &outDir,
                            const QString &profileDir = QString());

// A text file LibreOffice wrote as UTF-8, without its byte-order mark; empty when unreadable.
QString readConvertedText(const QString &path);
