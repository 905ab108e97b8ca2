// Reading a replacement text's special codes.
#include "engine/text/replacement.h"

#include "engine/text/replacer.h"
#include "engine/text/specialcode.h"

#include <QCoreApplication>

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
    auto addText = [&](const QString &s) {
        if (r.m_tokens.empty() || r.m_tokens.back().kind != Token::Text)
            r.m_tokens.push_back(Token{Token::Text, QString()});
        r.m_tokens.back().text += s;
    };
    const int n = text.size();
    int start = 0;
    for (int i = 0; i < n;) {
        if (text.at(i).unicode() != '^') {
            ++i;
            continue;
        }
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
