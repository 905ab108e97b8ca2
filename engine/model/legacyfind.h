#pragma once

#include "engine/model/engineobject.h"

#include <QVariant>

// Word's Find object of a Word 97-2003 document's main text, answered by LibreOffice.
class LegacyFind : public EngineObject
{
    Q_OBJECT
public:
    LegacyFind(std::shared_ptr<EngineSession> session, std::shared_ptr<LegacyDocument> document);

    // Word's fifteen parameters in Word's order. Replace 0 finds only, 1 replaces the first
    // occurrence, 2 every occurrence. Returns the number of replacements made (with Replace 0, 1
    // when the text was found), so non-zero means found. Options LibreOffice cannot honour as Word does
    // (wildcards, sounds-like, word forms, formatting, the Arabic/diacritic/control options) and
    // Word's special codes ("^p") raise and change nothing.
    Q_INVOKABLE int Execute(const QVariant &findText = QVariant(), const QVariant &matchCase = QVariant(),
                            const QVariant &matchWholeWord = QVariant(), const QVariant &matchWildcards = QVariant(),
                            const QVariant &matchSoundsLike = QVariant(),
                            const QVariant &matchAllWordForms = QVariant(), const QVariant &forward = QVariant(),
                            const QVariant &wrap = QVariant(), const QVariant &format = QVariant(),
                            const QVariant &replaceWith = QVariant(), const QVariant &replace = QVariant(),
                            const QVariant &matchKashida = QVariant(), const QVariant &matchDiacritics = QVariant(),
                            const QVariant &matchAlefHamza = QVariant(), const QVariant &matchControl = QVariant());

private:
    std::shared_ptr<LegacyDocument> m_document;
};
