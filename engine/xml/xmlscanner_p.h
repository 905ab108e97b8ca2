#pragma once
// What the parts of the scanner share: byte classes, character tests, UTF-8 and reference decoding.
#include "engine/xml/xmlscanner.h"

#include <QCoreApplication>
#include <QtAlgorithms>

#include <cstdint>
#include <cstring>

// The SSE2 paths; a build with VELQOR_XML_SCALAR defined takes the portable ones instead, so that
// they are compiled and tested too.
#if defined(__SSE2__) && !defined(VELQOR_XML_SCALAR)
#define VELQOR_XML_SSE2 1
#include <emmintrin.h>
#endif

namespace xml::detail {

// Names and prefixes are a few bytes long: a plain loop beats a call to memcmp.
inline bool sameBytes(const char *a, const char *b, int n)
{
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// One step of the hashes that pick the slots of remembered content and start tags.
inline std::uint64_t mixWord(std::uint64_t h, std::uint64_t word)
{
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

const char wordTransitional[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char wordStrict[] = "http://purl.oclc.org/ooxml/wordprocessingml/main";
const char markupCompatibility[] = "http://schemas.openxmlformats.org/markup-compatibility/2006";
const char xmlNamespace[] = "http://www.w3.org/XML/1998/namespace";
const char xmlnsNamespace[] = "http://www.w3.org/2000/xmlns/";

// Byte classes: 1 may start a name, 2 may continue one, 4 is the colon, 8 is white space, 16 and
// 32 end a value quoted with " and ' respectively, 64 may not appear in a value as such (< and &).
enum : unsigned char { SpaceClass = 8, DoubleQuoteClass = 16, SingleQuoteClass = 32, ValueStopClass = 64 };
struct NameTable
{
    unsigned char cls[256] = {};
    constexpr NameTable()
    {
        // Indexed by the byte as unsigned (a char literal used as an index is signed in places).
        auto at = [this](char c) -> unsigned char & { return cls[static_cast<unsigned char>(c)]; };
        at(' ') = at('\n') = at('\t') = at('\r') = SpaceClass;
        at('"') = DoubleQuoteClass;
        at('\'') = SingleQuoteClass;
        at('<') = at('&') = ValueStopClass;
        for (int c = 'a'; c <= 'z'; ++c)
            cls[c] = 3;
        for (int c = 'A'; c <= 'Z'; ++c)
            cls[c] = 3;
        at('_') = 3;
        for (int c = '0'; c <= '9'; ++c)
            cls[c] = 2;
        at('-') = 2;
        at('.') = 2;
        at(':') = 4;
    }
};
inline constexpr NameTable names{};

inline bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

inline bool isXmlChar(unsigned cp)
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD)
        || (cp >= 0x10000 && cp <= 0x10FFFF);
}

inline bool isNameStartCodePoint(unsigned cp)
{
    return (cp >= 0xC0 && cp <= 0xD6) || (cp >= 0xD8 && cp <= 0xF6) || (cp >= 0xF8 && cp <= 0x2FF)
        || (cp >= 0x370 && cp <= 0x37D) || (cp >= 0x37F && cp <= 0x1FFF) || (cp >= 0x200C && cp <= 0x200D)
        || (cp >= 0x2070 && cp <= 0x218F) || (cp >= 0x2C00 && cp <= 0x2FEF) || (cp >= 0x3001 && cp <= 0xD7FF)
        || (cp >= 0xF900 && cp <= 0xFDCF) || (cp >= 0xFDF0 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0xEFFFF);
}

inline bool isNameCodePoint(unsigned cp)
{
    return isNameStartCodePoint(cp) || cp == 0xB7 || (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x203F && cp <= 0x2040);
}

// Decodes one UTF-8 sequence already known to be valid; returns its length.
inline int decodeUtf8(const unsigned char *p, unsigned *cp)
{
    const unsigned c = p[0];
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    if (c < 0xE0) {
        *cp = ((c & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (c < 0xF0) {
        *cp = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return 3;
    }
    *cp = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    return 4;
}

// Parses the reference at p ('&'); returns the code point, or 0 when it is not one the scanner
// accepts. `*after` is set past the ';'.
inline unsigned parseReference(const char *p, const char *e, const char **after)
{
    const char *semi = static_cast<const char *>(std::memchr(p, ';', size_t(e - p)));
    if (!semi || semi - p > 40)
        return 0;
    *after = semi + 1;
    const char *b = p + 1;
    const int n = int(semi - b);
    if (n >= 2 && b[0] == '#') {
        unsigned value = 0;
        if (b[1] == 'x') {
            if (n < 3)
                return 0;
            for (const char *q = b + 2; q < semi; ++q) {
                const char c = *q;
                int d;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                else
                    return 0;
                value = value * 16 + unsigned(d);
                if (value > 0x10FFFF)
                    return 0;
            }
        } else {
            for (const char *q = b + 1; q < semi; ++q) {
                if (*q < '0' || *q > '9')
                    return 0;
                value = value * 10 + unsigned(*q - '0');
                if (value > 0x10FFFF)
                    return 0;
            }
        }
        return isXmlChar(value) ? value : 0;
    }
    if (n == 2 && b[0] == 'l' && b[1] == 't')
        return '<';
    if (n == 2 && b[0] == 'g' && b[1] == 't')
        return '>';
    if (n == 3 && std::memcmp(b, "amp", 3) == 0)
        return '&';
    if (n == 4 && std::memcmp(b, "apos", 4) == 0)
        return '\'';
    if (n == 4 && std::memcmp(b, "quot", 4) == 0)
        return '"';
    return 0;
}

inline QString tr(const char *text)
{
    return QCoreApplication::translate("MainText", text);
}

inline QString shown(const char *b, int n)
{
    return QString::fromUtf8(b, qMin(n, 80));
}

} // namespace xml::detail
