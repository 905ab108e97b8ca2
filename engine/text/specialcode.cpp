// Word's special codes: what each one means in which box, and which ones are refused.
#include "engine/text/specialcode.h"

#include "engine/text/paragraph.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text)
{
    // The functions here belong to no QObject, so the translation context is named by hand.
    return QCoreApplication::translate("SpecialCode", text);
}

// Windows code page 1252 at 0x80..0x9F; 0 where the code page leaves a byte undefined.
constexpr ushort cp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// A character a code may stand for: one a document can hold as text, or a tab.
bool isCodeCharacter(uint c)
{
    // Leaves out the control characters other than tab, the surrogates 0xD800..0xDFFF, and 0xFFFE
    // and 0xFFFF. Zero is refused as well, which lets `decodeCharacterCodes` use 0 for "no
    // character".
    return c == '\t' || (c >= 0x20 && c < 0xD800) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

// `at` must be the position of a '^'. On success `*code` holds the kind and the number of units to
// step over; on failure only `*message` is meaningful, as `*code` may be untouched or half filled.
bool readSpecialCode(const QString &text, int at, CodeBox box, SpecialCode *code, QString *message)
{
    const int n = text.size();
    const bool find = box == CodeBox::Find;
    const QString boxName = find ? tr("查找内容") : tr("替换内容");
    // Returns false in every case, so a branch can end with `return refuse(...)`. `length` is how
    // much of the text the message quotes; an empty `why` selects the general wording.
    auto refuse = [&](int length, const QString &why) {
        const QString written = text.mid(at, length);
        // Whether the document is still as it was is for the caller to say: earlier pairs may
        // have changed it.
        *message = why.isEmpty() ? tr("%1中的“%2”不是有效的特殊代码").arg(boxName, written)
                                 : tr("%1中的“%2”%3").arg(boxName, written, why);
        return false;
    };
    if (at + 1 >= n)
        return refuse(1, tr("后面缺少代码字母（要查找或替换“^”本身，请写“^^”）"));
    const ushort c = text.at(at + 1).unicode();
    *code = SpecialCode();
    // The '^' and its letter; the numeric codes below replace this with their own length.
    code->length = 2;
    auto character = [&](uint value) {
        code->kind = SpecialCode::Character;
        code->character = value;
        return true;
    };
    // The refusal names the other box, which holds because callers pass `true`, `find` or `!find`:
    // a code barred from one box is allowed in the other.
    auto only = [&](bool allowed, SpecialCode::Kind kind) {
        if (!allowed) {
            return refuse(2, find ? tr("只能用在替换内容中") : tr("只能用在查找内容中"));
        }
        code->kind = kind;
        return true;
    };
    switch (c) {
    case 'p': return only(true, SpecialCode::ParagraphMark);
    case 't': return character('\t');
    case 'l': return character(lineBreakChar);
    case 'm': return character(pageBreakChar);
    case 'n': return character(columnBreakChar);
    case 's': return character(0x00A0);
    case '~':
        // When searching, the hyphen is a character to compare with. In a replacement it keeps a
        // kind of its own, so it can be told apart from plain text.
        if (find)
            return character(0x2011);
        return only(true, SpecialCode::NoBreakHyphen);
    case '-':
        if (find)
            return character(0x00AD);
        return only(true, SpecialCode::SoftHyphen);
    case '+': return character(0x2014);
    case '=': return character(0x2013);
    case '^': return character('^');
    case '?': return only(find, SpecialCode::AnyCharacter);
    case '#': return only(find, SpecialCode::AnyDigit);
    case '$': return only(find, SpecialCode::AnyLetter);
    case 'w': return only(find, SpecialCode::WhiteSpace);
    case '&': return only(!find, SpecialCode::FoundText);
    case 'c':
        if (find)
            return refuse(2, tr("只能用在替换内容中"));
        return refuse(2, tr("代表剪贴板内容，本程序没有剪贴板可用"));
    case '0': {
        // ^0nnn: exactly three decimal digits, a byte of code page 1252.
        int value = 0;
        for (int i = 0; i < 3; ++i) {
            const int k = at + 2 + i;
            // The message quotes up to and including the character that broke the code, but not
            // past the end of the text: "^01x" is quoted whole, and a text ending in "^01" gives
            // "^01".
            if (k >= n || text.at(k).unicode() < '0' || text.at(k).unicode() > '9')
                return refuse(std::min(n - at, 2 + i + (k < n ? 1 : 0)), tr("不是有效的特殊代码（应为“^0”加三位十进制数字）"));
            value = value * 10 + (text.at(k).unicode() - '0');
        }
        code->length = 5;
        uint u = uint(value);
        // "^0150" is 0x96, entry 22 of the table, U+2013. Outside 0x80..0x9F the code page and
        // Unicode agree, so the value is used as it is.
        if (value >= 0x80 && value < 0xA0)
            u = cp1252High[value - 0x80];
        // Three digits reach 999, hence the check against 255. "^0129" falls on a gap in the table
        // and "^0010" on a control character; both are refused.
        if (value > 255 || u == 0 || !isCodeCharacter(u))
            return refuse(5, tr("不代表可以查找或写入的字符"));
        return character(u);
    }
    case 'u': {
        // ^unnnn: the Unicode character with that decimal value.
        int k = at + 2;
        qint64 value = 0;
        // Takes at most eight digits, so the value stays below 100,000,000 and cannot overflow.
        // The reading is greedy: "^u655" is character 655, not 65 followed by "5".
        while (k < n && text.at(k).unicode() >= '0' && text.at(k).unicode() <= '9' && k - at < 10) {
            value = value * 10 + (text.at(k).unicode() - '0');
            ++k;
        }
        if (k == at + 2)
            return refuse(2, tr("不是有效的特殊代码（应为“^u”加十进制字符编号）"));
        code->length = k - at;
        // The upper bound is tested before the value is narrowed to uint; surrogate numbers such
        // as 55296 fail the second test.
        if (value > 0x10FFFF || !isCodeCharacter(uint(value)))
            return refuse(k - at, tr("不代表可以查找或写入的字符"));
        return character(uint(value));
    }
    default:
        break;
    }
    if (c >= '1' && c <= '9') {
        // ^nnn without the leading zero: Word's books differ on what it means; refused rather than guessed.
        int k = at + 1;
        // Gathers up to three digits for the message alone: "^1234" is quoted as "^123".
        while (k < n && k - at <= 3 && text.at(k).unicode() >= '0' && text.at(k).unicode() <= '9')
            ++k;
        return refuse(k - at, tr("不受支持（字符编号请写成“^0nnn”或“^unnnn”）"));
    }
    // After a '^' followed by a character outside the BMP, the quote takes both surrogates rather
    // than cutting the pair.
    const int length = QChar::isHighSurrogate(c) && at + 2 < n ? 3 : 2;
    switch (c) {
    case 'b': case 'e': case 'f': case 'd': case 'g': case 'a': case 'x': case 'z':
        // Section breaks, notes, fields, graphics, comments: none of them is text the engine replaces.
        return refuse(length, tr("在本程序中不受支持"));
    default:
        // Capitals end up here too, as the codes are matched in lower case: "^P" is refused
        // although "^p" is valid.
        return refuse(length, QString());
    }
}

// There are three outcomes: an error for a malformed or misplaced code; ok with `*unsupportedCode`
// set for a valid code that is no plain character; ok with it empty when `*out` is complete.
// Callers must look at `*unsupportedCode`, since `*out` then holds just the text before that code:
// "a^pb" gives "a" and "^p".
EngineStatus decodeCharacterCodes(const QString &text, CodeBox box, QString *out, QString *unsupportedCode)
{
    out->clear();
    unsupportedCode->clear();
    out->reserve(text.size());
    for (int at = 0; at < text.size();) {
        if (text.at(at).unicode() != '^') {
            out->append(text.at(at++));
            continue;
        }
        SpecialCode code;
        QString message;
        if (!readSpecialCode(text, at, box, &code, &message))
            return EngineStatus::error(EngineStatus::InvalidArgument, message);
        uint character = code.character;
        // In the replacement box the two hyphens arrive as kinds without a character, so they are
        // turned back into the characters the find box gives.
        if (code.kind == SpecialCode::NoBreakHyphen)
            character = 0x2011;
        else if (code.kind == SpecialCode::SoftHyphen)
            character = 0x00AD;
        else if (code.kind != SpecialCode::Character || character == lineBreakChar || character == pageBreakChar
                 || character == columnBreakChar)
            character = 0;
        if (character == 0) {
            *unsupportedCode = text.mid(at, code.length);
            return EngineStatus::ok();
        }
        // A QString holds UTF-16, so a character above 0xFFFF takes two units.
        if (QChar::requiresSurrogates(character)) {
            out->append(QChar(QChar::highSurrogate(character)));
            out->append(QChar(QChar::lowSurrogate(character)));
        } else {
            out->append(QChar(ushort(character)));
        }
        // Steps over the whole code, so the second '^' of "^^" is not read as the start of another
        // one.
        at += code.length;
    }
    return EngineStatus::ok();
}
