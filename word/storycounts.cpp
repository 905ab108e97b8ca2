#include "word/storycounts.h"

// Word's wdStoryType numbers: 1 main text, 2 footnotes, 3 endnotes, 4 comments, 5 text frames,
// 6 to 11 the headers and footers.
StoryCounts::Kind StoryCounts::kindOf(int storyType)
{
    switch (storyType) {
    case 1: return MainText;
    case 2:
    case 3: return Notes;
    case 4: return Comments;
    case 5: return TextBoxes;
    default: return HeadersFooters;
    }
}
