#pragma once

#include "engine/base/status.h"

#include <QString>

#include <cstdint>
#include <vector>

// A replacement text with Word's special codes read: text (tabs and breaks as their characters),
// paragraph marks, the hyphen elements and the text found (^&).
class Replacement
{
public:
    struct Token
    {
        enum Kind : std::uint8_t { Text, ParagraphMark, NoBreakHyphen, SoftHyphen, FoundText };
        Kind kind = Text;
        QString text;       // Text: the characters
    };

    // Reads `text`; InvalidArgument, naming the code, when it holds one that is not valid in a
    // replacement, or a character a document cannot hold. A text without a caret is taken as
    // it stands.
    static EngineStatus parse(const QString &text, Replacement *out);
    // `text` as it stands, codes and all (its characters are not checked).
    static Replacement literal(const QString &text);

    const QString &source() const { return m_source; }
    const std::vector<Token> &tokens() const { return m_tokens; }
    bool hasFoundText() const { return m_found; }
    bool hasParagraphMark() const { return m_paragraphMarks; }

    // For a search that ignores case (Find.MatchCase off): a replacement written in lower case
    // then takes the case of each text found, as Word's does. One with a capital anywhere is
    // written as typed, and so is every replacement of a search that matches case.
    void followFoundCase();
    bool followsFoundCase() const { return m_followCase; }
    // The tokens' text cased like `found`: all capitals when it holds two cased letters or more
    // and all are capitals, a first capital when its first letter is one, else as written.
    std::vector<Token> casedLike(const QChar *found, int foundLength) const;

private:
    QString m_source;
    std::vector<Token> m_tokens;
    bool m_found = false;
    bool m_paragraphMarks = false;
    bool m_followCase = false;
};
