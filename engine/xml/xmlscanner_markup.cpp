// Markup other than elements: comments, CDATA sections, processing instructions and the XML
// declaration.
#include "engine/xml/xmlscanner_p.h"

#include <algorithm>
#include <cstring>

namespace xml {

using namespace detail;

Scanner::Token Scanner::markupDeclaration()
{
    const char *p = cur;
    const ptrdiff_t left = end - p;
    if (left >= 4 && std::memcmp(p, "<!--", 4) == 0) {
        for (const char *q = p + 4; q < end;) {
            q = static_cast<const char *>(std::memchr(q, '-', size_t(end - q)));
            if (!q || end - q < 2)
                break;
            if (q[1] == '-') {
                if (end - q >= 3 && q[2] == '>') {
                    cur = q + 3;
                    return EndOfInput;
                }
                return fail(q, tr("注释中不能出现“--”"));
            }
            ++q;
        }
        return fail(p, tr("注释没有结束（缺少“-->”）"));
    }
    if (left >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
        if (stack.empty())
            return fail(p, tr("CDATA 段只能出现在元素之内"));
        const char *q = p + 9;
        for (;;) {
            q = static_cast<const char *>(std::memchr(q, ']', size_t(end - q)));
            if (!q || end - q < 3)
                return fail(p, tr("CDATA 段没有结束（缺少“]]>”）"));
            if (q[1] == ']' && q[2] == '>')
                break;
            ++q;
        }
        txtBegin = p + 9;
        txtEnd = q;
        cur = q + 3;
        return Cdata;
    }
    if (left >= 9 && std::memcmp(p, "<!DOCTYPE", 9) == 0)
        return fail(p, tr("文档含有 DTD（文档类型声明）。为安全起见，本程序不处理带 DTD 或外部实体的文档"));
    return fail(p, tr("无法识别的标记“%1”").arg(shown(p, int(qMin<ptrdiff_t>(left, 12)))));
}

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
        return fail(start, tr("处理指令没有结束（缺少“?>”）"));
    if (nameEnd != close && !isSpace(*nameEnd))
        return fail(nameEnd, tr("处理指令的名称之后应为空白"));
    const bool xmlName = targetLength == 3 && (p[0] | 0x20) == 'x' && (p[1] | 0x20) == 'm' && (p[2] | 0x20) == 'l';
    if (xmlName) {
        const bool atStart = !fragment && (start == base || (start == base + 3 && std::memcmp(base, "\xEF\xBB\xBF", 3) == 0));
        if (!atStart || std::memcmp(p, "xml", 3) != 0)
            return fail(start, tr("XML 声明只能出现在文档的最开头"));
        // The declaration may only name an encoding this scanner reads: UTF-8.
        const QByteArray decl = QByteArray(nameEnd, int(close - nameEnd)).simplified();
        if (!decl.startsWith("version"))
            return fail(start, tr("XML 声明缺少版本号"));
        const int at = decl.indexOf("encoding");
        if (at >= 0) {
            int q = decl.indexOf('=', at) + 1;
            while (q > 0 && q < decl.size() && decl.at(q) == ' ')
                ++q;
            if (q > 0 && q < decl.size() && (decl.at(q) == '"' || decl.at(q) == '\'')) {
                const int closing = decl.indexOf(decl.at(q), q + 1);
                const QByteArray encoding = decl.mid(q + 1, closing - q - 1).toLower();
                if (encoding != "utf-8" && encoding != "utf8" && encoding != "us-ascii" && encoding != "ascii")
                    return fail(start, tr("不支持的字符编码“%1”（只支持 UTF-8）").arg(QString::fromLatin1(encoding)));
            }
        }
    }
    cur = close + 2;
    return EndOfInput;
}

} // namespace xml
