#pragma once

#include <QString>

// Whether legacy .doc documents can be edited here: LibreOffice's Writer is installed where this
// program was built to find it. False with the reason (and how to install it) in `*whyNot`.
bool legacyDocumentSupportAvailable(QString *whyNot = nullptr);

// The message for a .doc that cannot be handled because LibreOffice is missing.
QString legacyDocumentSupportMissing();
