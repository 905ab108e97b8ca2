#pragma once

#include "word/storycounts.h"

#include <QString>

// What one pair did to one document.
struct KeywordResult
{
    enum Outcome {
        Counted,   // the server said how many occurrences it replaced: `count`
        Found,     // the server only said that it found the keyword
        NotFound,  // the server said that it found nothing (a count of 0 reads the same)
        Unknown,   // the server gave no usable answer
        Failed     // the replacement reported a failure
    };

    QString keyword;
    QString replacement;
    Outcome outcome = Unknown;
    int count = 0;
    // Occurrences in the stories outside the run's scope: counted, never changed.
    int elsewhere = 0;
    // Where they were, by kind of story: those replaced (when the server counted them per story)
    // and those counted outside the scope.
    StoryCounts where;

    bool matched() const { return outcome == Found || (outcome == Counted && count > 0); }
};
