#pragma once

// How Find.Execute searches, whichever kind of document it searches.
struct FindOptions
{
    bool matchCase = false;
    bool matchWholeWord = false;
};

// What Find.Execute does with a match: nothing (it only looks), the first, or every one.
enum class ReplaceMode { None, One, All };
