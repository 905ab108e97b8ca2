#pragma once

#include "engine/base/status.h"
#include "engine/text/findoptions.h"

#include <QString>

#include <vector>

class FindPattern;
class Replacement;

// What decides a match, whatever kind of document the text came from: a story's text with
// paragraphMarkChar where a match may run on into the next paragraph and barrierChar where it may
// not, searched for a find text read with its codes, ignoring case unless asked, and whole words
// only when asked. The .docx engine and the .doc one both search through it, so a keyword finds
// the same places in both formats.

struct FoundSpan
{
    int pos;
    int length;
};

// Simple case folding, one code point at a time, so positions stay the same.
void foldCase(const QChar *src, int n, QChar *dst);
QString foldCase(const QString &s);

// Whether the `length` units at `pos` of `text` are a whole word: no letter, digit, mark or
// underscore right before or after them.
bool isWholeWord(const QString &text, int pos, int length);

// The matches of `pattern` in `text`, left to right: the first one, or with `all` every one that
// does not overlap one before it.
std::vector<FoundSpan> findSpans(const QString &text, const FindPattern &pattern, const FindOptions &options, bool all);

// Plain characters every match of `pattern` holds in a row (case-folded unless `matchCase`): a
// text without them holds no match, so a story can be passed over without being read in full.
// Empty when the pattern has no such characters.
QString requiredCharacters(const FindPattern &pattern, bool matchCase);

// The find and replacement texts of one Find.Execute read: the find text's codes (taken as it
// stands without a caret), and the replacement checked to hold only what a document can, also
// when only searching with one given (so that a caller may check a pair before anything changes).
// InvalidArgument, naming the code or character, when either cannot be used.
EngineStatus readSearchTexts(const QString &findText, const QString &replaceText, ReplaceMode mode, FindPattern *pattern,
                             Replacement *replacement);

// A find text that can match: no barrier or paragraph mark character, surrogates paired.
bool isSearchable(const QString &text);
