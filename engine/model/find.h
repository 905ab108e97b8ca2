#pragma once

#include "engine/model/engineobject.h"

#include <QVariant>

// Word's Find object of one story of a document (the main text's for Content.Find).
class Find : public EngineObject
{
    Q_OBJECT
public:
    // The Find of one story of the document; the main text's is Content.Find.
    Find(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document, const Story &story);

    // Word's fifteen parameters in Word's order. Replace 0 finds only, 1 replaces the first
    // occurrence, 2 every occurrence. Options the engine cannot honour (wildcards, sounds-like,
    // word forms, formatting, the Arabic/diacritic/control options) raise and change nothing.
    // Returns whether the text was found, as Word does; for Replace 2 the number of occurrences
    // replaced, which callers testing it as a truth value read the same way. In a Word 97-2003
    // document, Word's codes that stand for one character are searched as that character; the
    // others (^p, breaks, classes, ^&) raise and change nothing.
    Q_INVOKABLE int Execute(const QVariant &findText = QVariant(), const QVariant &matchCase = QVariant(),
                             const QVariant &matchWholeWord = QVariant(), const QVariant &matchWildcards = QVariant(),
                             const QVariant &matchSoundsLike = QVariant(),
                             const QVariant &matchAllWordForms = QVariant(), const QVariant &forward = QVariant(),
                             const QVariant &wrap = QVariant(), const QVariant &format = QVariant(),
                             const QVariant &replaceWith = QVariant(), const QVariant &replace = QVariant(),
                             const QVariant &matchKashida = QVariant(), const QVariant &matchDiacritics = QVariant(),
                             const QVariant &matchAlefHamza = QVariant(), const QVariant &matchControl = QVariant());

    // Not Word's: the number of occurrences Execute with Replace 2 would replace in the story,
    // counted by the same matcher, nothing changed. Raises what Execute would raise.
    Q_INVOKABLE int CountMatches(const QVariant &findText = QVariant(), const QVariant &matchCase = QVariant(),
                                 const QVariant &matchWholeWord = QVariant());

private:
    std::shared_ptr<ModelDocument> m_document;
    Story m_story;
};
