#pragma once

#include "engine/base/status.h"

#include <QString>

#include <cstdint>

// Word's special codes in find and replacement texts (^p, ^t, ^&, ...), read one at a time.

// Stands for a paragraph mark in text that runs across paragraphs; XML cannot carry it, so no
// document character is ever equal to it.
constexpr ushort paragraphMarkChar = 0xFFFE;

// The box a text was typed in: some codes belong to one of them only.
enum class CodeBox : std::uint8_t { Find, Replace };

struct SpecialCode
{
    enum Kind : std::uint8_t {
        Character,       // a plain character, `character` (tab, breaks, dashes, a caret, ^0nnn, ^unnnn)
        ParagraphMark,   // ^p
        NoBreakHyphen,   // ^~ in a replacement: the w:noBreakHyphen element
        SoftHyphen,      // ^- in a replacement: the w:softHyphen element
        AnyCharacter,    // ^?
        AnyDigit,        // ^#
        AnyLetter,       // ^$
        WhiteSpace,      // ^w: one or more spaces, no-break spaces and tabs
        FoundText,       // ^&
    };
    Kind kind = Character;
    uint character = 0;
    int length = 0;      // UTF-16 units of the text the code takes, its caret included
};

// Reads the code whose caret is `text[at]`. False when it is no code of `box`: then `*message`
// is a Chinese sentence naming the code as the user typed it.
bool readSpecialCode(const QString &text, int at, CodeBox box, SpecialCode *code, QString *message);

// `text` with every code that stands for one plain character (^t, ^s, ^~, ^-, ^+, ^=, ^^, ^0nnn,
// ^unnnn) written as that character, for an engine that searches plain text only. InvalidArgument
// (naming it) for a code that is not valid in `box`; a valid code that stands for anything else
// (a paragraph mark, a break, a class, the found text) leaves `*unsupportedCode` holding it as typed.
EngineStatus decodeCharacterCodes(const QString &text, CodeBox box, QString *out, QString *unsupportedCode);
