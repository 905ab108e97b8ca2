// Markup other than elements: comments, CDATA sections, processing instructions, the XML declaration.
#include "engine/xml/xmlscanner_p.h"

#include <algorithm>
#include <cstring>

namespace xml {

using namespace detail;

// Tells apart the constructs that begin with "<!". A return of EndOfInput here means "consumed,
// nothing to hand out", not the end of the document: next() and skipElement() then loop on from
// the new cur. On failure cur stays where it was.
Scanner::Token Scanner::markupDeclaration()
{
    const char *p = cur;
    const ptrdiff_t left = end - p;
    if (left >= 4 && std::memcmp(p, "<!--", 4) == 0) {
        // The search starts behind the opener, so its own dashes cannot serve as the closing ones:
        // "<!-->" is an unfinished comment, not an empty one.
        for (const char *q = p + 4; q < end;) {
            q = static_cast<const char *>(std::memchr(q, '-', size_t(end - q)));
            if (!q || end - q < 2)
                break;
            // The first "--" has to be the closing one. In "<!-- a--->" the byte after the first
            // two dashes is a third dash, so the comment is refused at that spot.
            if (q[1] == '-') {
                if (end - q >= 3 && q[2] == '>') {
                    cur = q + 3;
                    return EndOfInput;
                }
                return fail(q, ErrorCode::BadComment, tr("注释中不能出现“--”"));
            }
            ++q;
        }
        return fail(p, ErrorCode::BadComment, tr("注释没有结束（缺少“-->”）"));
    }
    if (left >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
        if (stack.empty())
            return fail(p, ErrorCode::BadCdata, tr("CDATA 段只能出现在元素之内"));
        const char *q = p + 9;
        // p + 9 may equal end; memchr() over zero bytes then gives null and the section counts as
        // unfinished. Stepping one byte at a time matters for "]]]>": the first "]" does not
        // match, the second does, and the content is "]".
        for (;;) {
            q = static_cast<const char *>(std::memchr(q, ']', size_t(end - q)));
            if (!q || end - q < 3)
                return fail(p, ErrorCode::BadCdata, tr("CDATA 段没有结束（缺少“]]>”）"));
            if (q[1] == ']' && q[2] == '>')
                break;
            ++q;
        }
        // The content is handed out as a range of the input, possibly empty. The Cdata token is
        // what tells the caller that a "&" in it stands for itself, unlike in Text.
        txtBegin = p + 9;
        txtEnd = q;
        cur = q + 3;
        return Cdata;
    }
    if (left >= 9 && std::memcmp(p, "<!DOCTYPE", 9) == 0)
        return fail(p, ErrorCode::Doctype, tr("文档含有 DTD（文档类型声明）。为安全起见，本程序不处理带 DTD 或外部实体的文档"));
    return fail(p, ErrorCode::UnknownMarkup, tr("无法识别的标记“%1”").arg(shown(p, int(qMin<ptrdiff_t>(left, 12)))));
}

// Expects cur at "<?". The closing "?>" is located before the name is judged further, so an
// instruction that never ends is reported as such. Like markupDeclaration(), it returns EndOfInput
// once the instruction is consumed.
Scanner::Token Scanner::processingInstruction()
{
    const char *const start = cur;
    const char *p = cur + 2;
    int prefixLength = 0;
    const char *nameEnd = scanName(p, &prefixLength);
    if (!nameEnd)
        return Error;
    const int targetLength = int(nameEnd - p);
    const char *close = nullptr;
    for (const char *q = nameEnd; q < end;) {
        q = static_cast<const char *>(std::memchr(q, '?', size_t(end - q)));
        if (!q || end - q < 2)
            break;
        if (q[1] == '>') {
            close = q;
            break;
        }
        ++q;
    }
    if (!close)
        return fail(start, ErrorCode::BadPi, tr("处理指令没有结束（缺少“?>”）"));
    if (nameEnd != close && !isSpace(*nameEnd))
        return fail(nameEnd, ErrorCode::BadPi, tr("处理指令的名称之后应为空白"));
    // scanName() accepts one colon because element names may have it; an instruction's name may
    // not. The error points at the colon itself.
    if (prefixLength)
        return fail(p + prefixLength, ErrorCode::BadPi,
                    tr("处理指令的名称“%1”中不能有冒号").arg(shown(p, targetLength)));
    // Setting bit 0x20 folds ASCII case ('X' 0x58 becomes 'x' 0x78), so "XML" and "Xml" enter this
    // branch as well and are then refused by the exact comparison below.
    const bool xmlName = targetLength == 3 && (p[0] | 0x20) == 'x' && (p[1] | 0x20) == 'm' && (p[2] | 0x20) == 'l';
    if (xmlName) {
        // The declaration may stand at offset 0, or at offset 3 behind a byte order mark, which
        // the document constructor steps over. In a fragment it is refused wherever it stands.
        const bool atStart = !fragment && (start == base || (start == base + 3 && std::memcmp(base, "\xEF\xBB\xBF", 3) == 0));
        if (!atStart || std::memcmp(p, "xml", 3) != 0)
            return fail(start, ErrorCode::BadDeclaration, tr("XML 声明只能出现在文档的最开头"));
        if (!xmlDeclaration(start, nameEnd, close))
            return Error;
    }
    cur = close + 2;
    return EndOfInput;
}

// Reads version, encoding and standalone in that fixed order from p up to close. The lambdas share
// p and faultAt. A pseudo-attribute out of order is not consumed by the call for another keyword,
// so it is left over and the final test of p against close refuses it.
bool Scanner::xmlDeclaration(const char *start, const char *p, const char *close)
{
    const char *faultAt = nullptr;
    auto skipSpace = [&] {
        const char *s = p;
        while (p < close && isSpace(*p))
            ++p;
        return p != s;
    };
    // One pseudo-attribute, white space first: 1 read into `*value`, 0 when the next one is not
    // `keyword` (nothing consumed), -1 malformed (`faultAt` says where).
    auto pseudoAttribute = [&](const char *keyword, const char **value, int *length) {
        const char *const before = p;
        const size_t n = std::strlen(keyword);
        // Only the keyword's own length is compared: `versions="1.0"` passes here and then fails
        // because "s" is not "=". On a miss p goes back before the white space, which the next
        // call needs to find again.
        if (!skipSpace() || size_t(close - p) < n || std::memcmp(p, keyword, n) != 0) {
            p = before;
            return 0;
        }
        p += n;
        skipSpace();
        if (p >= close || *p != '=') {
            faultAt = p;
            return -1;
        }
        ++p;
        skipSpace();
        if (p >= close || (*p != '"' && *p != '\'')) {
            faultAt = p;
            return -1;
        }
        const char quote = *p++;
        *value = p;
        while (p < close && *p != quote)
            ++p;
        // The quote has to close before the "?>" found by the caller, so a "?>" inside a quoted
        // value ends the declaration and leaves the value unclosed.
        if (p >= close) {
            faultAt = *value;
            return -1;
        }
        *length = int(p - *value);
        ++p;
        return 1;
    };
    auto malformed = [&] {
        fail(faultAt, ErrorCode::BadDeclaration, tr("XML 声明的格式不正确"));
        return false;
    };

    const char *version = nullptr;
    int versionLength = 0;
    const int hasVersion = pseudoAttribute("version", &version, &versionLength);
    if (hasVersion < 0)
        return malformed();
    if (hasVersion == 0) {
        fail(start, ErrorCode::BadDeclaration, tr("XML 声明缺少版本号"));
        return false;
    }
    // 1.0, or a later 1.x read as 1.0.
    bool versionOk = versionLength >= 3 && version[0] == '1' && version[1] == '.';
    // "1.0" and "1.10" pass; "1." is too short and "2.0" has the wrong major number.
    for (int i = 2; versionOk && i < versionLength; ++i)
        versionOk = version[i] >= '0' && version[i] <= '9';
    if (!versionOk) {
        fail(version, ErrorCode::BadDeclaration, tr("XML 声明的版本号“%1”无效").arg(shown(version, versionLength)));
        return false;
    }

    const char *encoding = nullptr;
    int encodingLength = 0;
    const int hasEncoding = pseudoAttribute("encoding", &encoding, &encodingLength);
    if (hasEncoding < 0)
        return malformed();
    if (hasEncoding > 0) {
        // Class bit 1 covers letters and "_", so "_" is excluded by hand. Bytes from 0x80 up have
        // class 0 and fail in either place, which keeps the name plain ASCII for fromLatin1()
        // below.
        bool nameOk = encodingLength > 0 && (names.cls[static_cast<unsigned char>(encoding[0])] & 1) && encoding[0] != '_';
        for (int i = 1; nameOk && i < encodingLength; ++i) {
            const char c = encoding[i];
            nameOk = (names.cls[static_cast<unsigned char>(c)] & 3) != 0;
        }
        if (!nameOk) {
            fail(encoding, ErrorCode::BadDeclaration,
                 tr("XML 声明中的字符编码名称“%1”无效").arg(shown(encoding, encodingLength)));
            return false;
        }
        // Only encodings this scanner reads: UTF-8, and US-ASCII as the part of it it is.
        const QByteArray name = QByteArray(encoding, encodingLength).toLower();
        if (name != "utf-8" && name != "us-ascii") {
            fail(encoding, ErrorCode::BadDeclaration,
                 tr("不支持的字符编码“%1”（只支持 UTF-8）").arg(QString::fromLatin1(name)));
            return false;
        }
        // The rest of the input is scanned once, up front, because the characters have so far been
        // checked only as UTF-8.
        if (name == "us-ascii") {
            for (const char *q = close; q < end; ++q) {
                if (static_cast<unsigned char>(*q) >= 0x80) {
                    fail(q, ErrorCode::BadCharacter, tr("声明为 US-ASCII 编码的文档含有非 ASCII 字符"));
                    return false;
                }
            }
        }
    }

    const char *standalone = nullptr;
    int standaloneLength = 0;
    const int hasStandalone = pseudoAttribute("standalone", &standalone, &standaloneLength);
    if (hasStandalone < 0)
        return malformed();
    if (hasStandalone > 0) {
        const QByteArray value(standalone, standaloneLength);
        // The comparison is case-sensitive: "Yes" is refused.
        if (value != "yes" && value != "no") {
            fail(standalone, ErrorCode::BadDeclaration, tr("XML 声明中 standalone 的值只能是 yes 或 no"));
            return false;
        }
    }
    skipSpace();
    // Anything but white space left before "?>" lands here: an unknown or repeated
    // pseudo-attribute, or one out of order.
    if (p != close) {
        faultAt = p;
        return malformed();
    }
    return true;
}

} // namespace xml
