#pragma once

// Where the occurrences of one pair were, by the kind of story Word keeps them in.
struct StoryCounts
{
    enum Kind { MainText, HeadersFooters, Notes, Comments, TextBoxes, KindCount };
    // The kind of a wdStoryType (1 main text ... 11 first-page footer).
    static Kind kindOf(int storyType);

    int replaced[KindCount] = {};   // in the scope: replaced, as the server counted them
    int elsewhere[KindCount] = {};  // outside the scope: counted, never changed

    int totalElsewhere() const
    {
        int n = 0;
        for (int k : elsewhere)
            n += k;
        return n;
    }
};
