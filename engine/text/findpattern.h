#pragma once

#include "engine/base/status.h"

#include <QString>

#include <cstdint>
#include <vector>

// A find text with Word's special codes read: characters, character classes (^?, ^#, ^$, ^w)
// and paragraph marks (^p). Matched against paragraph text in which barriers stand for what a
// match may not cross and paragraphMarkChar for a paragraph mark a match may cross.
class FindPattern
{
public:
    // Reads `text`; InvalidArgument, naming the code, when it holds one that is not valid in a
    // find text. A text without a caret is taken as it stands.
    static EngineStatus parse(const QString &text, FindPattern *out);
    // `text` as it stands, every unit a plain character.
    static FindPattern literal(const QString &text);

    // Whether the pattern is plain characters, all of them in literal() (no class, no ^p).
    bool isLiteral() const { return m_literal; }
    bool hasParagraphMark() const { return m_paragraphMarks; }
    // Every character of the pattern, a class or ^p as a placeholder unit.
    const QString &units() const { return m_units; }

    // The longest stretch of plain characters in the pattern, breaks (^l, ^m, ^n) left out: every
    // match holds it as it stands.
    QString longestPlainRun() const;

    // Replaces the units by what `fold` makes of them (case folding keeps positions).
    template<typename Fold>
    void foldUnits(Fold fold)
    {
        m_units = fold(m_units);
    }

    // The length of the match starting at `pos` of `text`, -1 when none starts there.
    int matchAt(const QChar *text, int size, int pos) const;
    // The first match in [text, text + size) starting at or after `from`, its length in
    // `*length`; -1 when none.
    int indexIn(const QChar *text, int size, int from, int *length) const;

private:
    enum Kind : std::uint8_t { Unit, Paragraph, AnyCharacter, AnyDigit, AnyLetter, WhiteSpace };
    QString m_units;
    std::vector<Kind> m_kinds;
    int m_prefix = 0;           // leading plain units
    bool m_literal = true;
    bool m_paragraphMarks = false;
};
