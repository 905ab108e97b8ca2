/*
 * Reads the two texts of a search into a pattern and a replacement, and runs the pattern over text
 * to get match positions. readSearchTexts fills the pattern that findSpans then searches with.
 * When case is ignored, findSpans folds both a copy of the pattern and a copy of the text; folding
 * keeps the number of units, so an offset in the copy is valid in the original, which isWholeWord
 * reads. requiredCharacters folds the same way, so its result has to be looked for in folded text.
 */
#include "engine/text/textmatcher.h"

#include "engine/text/findpattern.h"
#include "engine/text/paragraph.h"
#include "engine/text/replacement.h"
#include "engine/text/replacer.h"
#include "engine/text/specialcode.h"

#include <QCoreApplication>

void foldCase(const QChar *src, int n, QChar *dst)
{
    for (int i = 0; i < n; ++i) {
        const ushort c = src[i].unicode();
        if (c < 0x80) {
            dst[i] = QChar(ushort(c >= 'A' && c <= 'Z' ? c + 32 : c));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && src[i + 1].isLowSurrogate()) {
            const uint folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, src[i + 1].unicode()));
            // A pair is replaced only by another pair; a fold that would fit in one unit is
            // dropped, because it would shift every later offset.
            if (folded >= 0x10000) {
                dst[i] = QChar(QChar::highSurrogate(folded));
                dst[i + 1] = QChar(QChar::lowSurrogate(folded));
            } else {
                dst[i] = src[i];
                dst[i + 1] = src[i + 1];
            }
            ++i;
        } else {
            const ushort folded = QChar::toCaseFolded(c);
            dst[i] = QChar::isSurrogate(folded) ? src[i] : QChar(folded);
        }
    }
}

QString foldCase(const QString &s)
{
    QString out(s.size(), Qt::Uninitialized);
    foldCase(s.constData(), s.size(), out.data());
    return out;
}

namespace {

bool isWordCharacter(uint c)
{
    // A barrier ends a word whatever category Unicode gives its code, so a word right beside one
    // still counts as whole.
    if (c == barrierChar)
        return false;
    const QChar::Category cat = QChar::category(c);
    return QChar::isLetterOrNumber(c) || cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining
        || cat == QChar::Mark_Enclosing || c == '_';
}

} // namespace

bool isWholeWord(const QString &text, int pos, int length)
{
    if (pos > 0) {
        // A neighbour outside the BMP is joined from its two halves first, since a lone surrogate
        // has no letter category.
        uint before = text.at(pos - 1).unicode();
        if (QChar::isLowSurrogate(before) && pos > 1 && text.at(pos - 2).isHighSurrogate())
            before = QChar::surrogateToUcs4(text.at(pos - 2), text.at(pos - 1));
        if (isWordCharacter(before))
            return false;
    }
    const int after = pos + length;
    if (after < text.size()) {
        uint next = text.at(after).unicode();
        if (QChar::isHighSurrogate(next) && after + 1 < text.size() && text.at(after + 1).isLowSurrogate())
            next = QChar::surrogateToUcs4(text.at(after), text.at(after + 1));
        if (isWordCharacter(next))
            return false;
    }
    return true;
}

std::vector<FoundSpan> findSpans(const QString &text, const FindPattern &findPattern, const FindOptions &options, bool all)
{
    FindPattern pattern = findPattern;
    QString folded;
    const QString *haystack = &text;
    if (!options.matchCase) {
        folded = foldCase(text);
        haystack = &folded;
        pattern.foldUnits([](const QString &units) { return foldCase(units); });
    }
    std::vector<FoundSpan> spans;
    for (int from = 0;;) {
        int length = 0;
        const int at = pattern.indexIn(haystack->constData(), haystack->size(), from, &length);
        if (at < 0)
            break;
        if (options.matchWholeWord && !isWholeWord(text, at, length)) {
            // Moves on by one unit, not by the match length, so an overlapping candidate still
            // gets its turn: "a a" in "ba a a" is refused at 1 (after "b") and accepted at 3.
            from = at + 1;
            continue;
        }
        spans.push_back(FoundSpan{at, length});
        if (!all)
            break;
        // Resuming behind the match keeps spans from overlapping: "aa" in "aaaa" gives 0 and 2,
        // not 1.
        from = at + length;
    }
    return spans;
}

QString requiredCharacters(const FindPattern &pattern, bool matchCase)
{
    const QString run = pattern.longestPlainRun();
    return matchCase ? run : foldCase(run);
}

EngineStatus readSearchTexts(const QString &findText, const QString &replaceText, ReplaceMode mode, FindPattern *pattern,
                             Replacement *replacement)
{
    if (findText.contains(QLatin1Char('^'))) {
        const EngineStatus status = FindPattern::parse(findText, pattern);
        if (!status)
            return status;
    } else {
        *pattern = FindPattern::literal(findText);
    }
    // A pure search without a replacement text leaves `*replacement` untouched.
    if (mode == ReplaceMode::None && replaceText.isEmpty())
        return EngineStatus::ok();
    if (replaceText.contains(QLatin1Char('^')))
        return Replacement::parse(replaceText, replacement);
    uint bad = 0;
    if (!isWritableText(replaceText, &bad)) {
        // The code is padded to four hex digits, so 0xB is shown as U+000B; toUpper is there for
        // the digits a to f.
        return EngineStatus::error(EngineStatus::InvalidArgument,
                                   QCoreApplication::translate("MainText", "替换文本含有文档中不能保存的字符 U+%1。")
                                       .arg(bad, 4, 16, QLatin1Char('0'))
                                       .toUpper());
    }
    *replacement = Replacement::literal(replaceText);
    return EngineStatus::ok();
}

bool isSearchable(const QString &text)
{
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.unicode() == barrierChar || c.unicode() == paragraphMarkChar)
            return false;
        // Steps over the low half of a pair, which the next round would otherwise refuse as
        // unpaired.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}
