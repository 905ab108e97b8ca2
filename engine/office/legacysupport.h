#pragma once

#include <QString>

// Whether legacy .doc documents can be edited here: LibreOffice's Writer is installed where this
// program was built to find it. False with the reason (and how to install it) in `*whyNot`.
bool legacyDocumentSupportAvailable(QString *whyNot = nullptr);

// The message for a .doc that cannot be handled because LibreOffice is missing.
QString legacyDocumentSupportMissing();

// Whether the installed LibreOffice can show a document's comments: it builds a window for each
// comment, from a description that the GUI-less packages (libreoffice-writer-nogui) leave out, and
// aborts without it. False with the cause, for an office that crashed, in `*whyNot`.
bool officeShowsComments(QString *whyNot = nullptr);
