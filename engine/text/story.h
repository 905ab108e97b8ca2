#pragma once

#include <QString>

#include <cstdint>

// Word's story types (WdStoryType), numbered as Word numbers them.
enum class StoryType : std::uint8_t {
    MainText = 1,
    Footnotes = 2,
    Endnotes = 3,
    Comments = 4,
    TextFrame = 5,
    EvenPagesHeader = 6,
    PrimaryHeader = 7,
    EvenPagesFooter = 8,
    PrimaryFooter = 9,
    FirstPageHeader = 10,
    FirstPageFooter = 11,
};

constexpr int firstStoryType = 1;
constexpr int lastStoryType = 11;

// One story of a document, as Word's StoryRanges and NextStoryRange hand them out: the main
// text; a header or footer part the sections use (a part several sections share is one story);
// all footnotes, all endnotes, all comments; one text box.
struct Story
{
    StoryType type = StoryType::MainText;
    QString part;       // the part that holds it
    int textBox = -1;   // TextFrame: which of the part's text boxes, in document order (the copies
                        // Word writes for older readers in mc:Fallback are not counted)

    bool operator==(const Story &other) const
    {
        return type == other.type && part == other.part && textBox == other.textBox;
    }
};

// The broad kinds a report tells apart.
enum class StoryKind : std::uint8_t { MainText, HeadersFooters, Notes, Comments, TextBoxes };

inline StoryKind kindOf(StoryType type)
{
    switch (type) {
    case StoryType::MainText: return StoryKind::MainText;
    case StoryType::Footnotes:
    case StoryType::Endnotes: return StoryKind::Notes;
    case StoryType::Comments: return StoryKind::Comments;
    case StoryType::TextFrame: return StoryKind::TextBoxes;
    default: return StoryKind::HeadersFooters;
    }
}
