#pragma once

#include "engine/xml/xmlscanner.h"

// Walking the blocks of a main text (paragraphs and tables) with xml::Scanner the way the main
// text reads them, for the rarer operations that need the document's structure.
namespace BlockWalk {

inline bool isWord(const xml::Scanner &s, const char *local)
{
    return s.ns() == xml::Ns::Word && s.localIs(local);
}

// Elements read through to the blocks inside them, as the main text does: content controls
// and their content, custom XML, smart tags, tracked insertions and moves.
inline bool isBlockContainer(const xml::Scanner &s)
{
    return s.ns() == xml::Ns::Word
           && (s.localIs("sdt") || s.localIs("sdtContent") || s.localIs("customXml") || s.localIs("smartTag")
               || s.localIs("ins") || s.localIs("moveTo"));
}

// Called on a StartElement: consumes the element through its end tag, after which tokenEnd()
// is the end of the element. False when the XML is not well-formed.
inline bool skipElement(xml::Scanner &s)
{
    return s.skipElement() == xml::Scanner::EndElement;
}

// Called on a StartElement: for each child element, calls `onChild()` on its start tag, which
// must consume the child (read through it or skipElement it) and return false on malformed XML.
// True once the element's end tag is reached, false on an error.
template <typename OnChild>
bool forEachChild(xml::Scanner &s, OnChild onChild)
{
    for (;;) {
        switch (s.next()) {
        case xml::Scanner::EndElement: return true;
        case xml::Scanner::StartElement:
            if (!onChild())
                return false;
            break;
        case xml::Scanner::Error:
        case xml::Scanner::EndOfInput: return false;
        default: break;
        }
    }
}

} // namespace BlockWalk
