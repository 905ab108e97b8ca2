// Reading a replacement text's special codes.
#include "engine/text/replacement.h"

#include "engine/text/replacer.h"
#include "engine/text/specialcode.h"

#include <QCoreApplication>

// Walks the text once, with `start` marking the first literal character not yet stored. `*out` is
// assigned only after the whole text is read, so an error leaves the caller's object unchanged.
EngineStatus Replacement::parse(const QString &text, Replacement *out)
{
    uint bad = 0;
    if (!isWritableText(text, &bad)) {
        return EngineStatus::error(EngineStatus::InvalidArgument,
                                   QCoreApplication::translate("MainText", "替换文本含有文档中不能保存的字符 U+%1。")
                                       .arg(bad, 4, 16, QLatin1Char('0'))
                                       .toUpper());
    }
    Replacement r;
    r.m_source = text;
    // Joins text to a preceding Text token, so two Text tokens never stand side by side: a code
    // that yields a character extends the literal text around it.
    auto addText = [&](const QString &s) {
        if (r.m_tokens.empty() || r.m_tokens.back().kind != Token::Text)
            r.m_tokens.push_back(Token{Token::Text, QString()});
        r.m_tokens.back().text += s;
    };
    const int n = text.size();
    int start = 0;
    // The header has no increment: a plain character advances `i` by one, a code by its own
    // length.
    for (int i = 0; i < n;) {
        if (text.at(i).unicode() != '^') {
            ++i;
            continue;
        }
        // The literal text before the code must be stored before the code's token, or the order
        // would be reversed.
        if (i > start)
            addText(text.mid(start, i - start));
        SpecialCode code;
        QString message;
        if (!readSpecialCode(text, i, CodeBox::Replace, &code, &message))
            return EngineStatus::error(EngineStatus::InvalidArgument, message);
        i += code.length;
        start = i;
        switch (code.kind) {
        case SpecialCode::Character:
            // A code point above U+FFFF becomes two UTF-16 units here.
            addText(QString::fromUcs4(&code.character, 1));
            break;
        case SpecialCode::ParagraphMark:
            r.m_tokens.push_back(Token{Token::ParagraphMark, QString()});
            r.m_paragraphMarks = true;
            break;
        case SpecialCode::NoBreakHyphen:
            r.m_tokens.push_back(Token{Token::NoBreakHyphen, QString()});
            break;
        case SpecialCode::SoftHyphen:
            r.m_tokens.push_back(Token{Token::SoftHyphen, QString()});
            break;
        case SpecialCode::FoundText:
            r.m_tokens.push_back(Token{Token::FoundText, QString()});
            r.m_found = true;
            break;
        default:
            // Find-only codes are refused by readSpecialCode.
            break;
        }
    }
    // Without a caret `start` is still 0, so the whole text becomes one token; an empty text
    // leaves no tokens.
    if (n > start)
        addText(text.mid(start));
    *out = r;
    return EngineStatus::ok();
}

Replacement Replacement::literal(const QString &text)
{
    Replacement r;
    r.m_source = text;
    if (!text.isEmpty())
        r.m_tokens.push_back(Token{Token::Text, text});
    return r;
}

// A capital returns early with the flag as it was. Text without any lower case letter, such as
// "123", turns it off.
void Replacement::followFoundCase()
{
    bool lower = false;
    for (const Token &token : m_tokens) {
        for (const QChar c : token.text) {
            if (c.isUpper() || c.isTitleCase())
                return;
            lower = lower || c.isLower();
        }
    }
    m_followCase = lower;
}

// For a replacement "bar", "FOO" gives "BAR", while "Foo" and the single letter "F" give "Bar".
std::vector<Replacement::Token> Replacement::casedLike(const QChar *found, int foundLength) const
{
    int cased = 0;
    int capitals = 0;
    bool firstCapital = false;
    bool seenLetter = false;
    for (int i = 0; i < foundLength; ++i) {
        const QChar c = found[i];
        if (!c.isLetter())
            continue;
        // The first letter decides even when it has no case, as in Chinese: the tokens then stay
        // as written, whatever capitals follow.
        if (!seenLetter)
            firstCapital = c.isUpper() || c.isTitleCase();
        seenLetter = true;
        // A title case letter counts as cased but not as a capital, so it rules out the
        // all-capitals form.
        if (c.isUpper() || c.isTitleCase() || c.isLower())
            ++cased;
        if (c.isUpper())
            ++capitals;
    }
    std::vector<Token> tokens = m_tokens;
    if (!firstCapital)
        return tokens;
    if (cased >= 2 && capitals == cased) {
        for (Token &token : tokens)
            token.text = token.text.toUpper();
        return tokens;
    }
    for (Token &token : tokens) {
        for (int i = 0; i < token.text.size(); ++i) {
            if (token.text.at(i).isLetter()) {
                token.text[i] = token.text.at(i).toTitleCase();
                return tokens;
            }
        }
        // A paragraph mark or the text found before the first letter: Word capitalises the
        // replacement's first letter all the same.
    }
    return tokens;
}
