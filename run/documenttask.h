#pragma once

#include <QPair>
#include <QString>
#include <QVector>

// Keyword and replacement, applied as one replace-all each, in the order listed.
using ReplacementPairs = QVector<QPair<QString, QString>>;

// How every pair of a document is searched for.
struct SearchOptions
{
    bool matchCase = true;        // Find.MatchCase
    bool matchWholeWord = false;  // Find.MatchWholeWord
    // Every story of the document (headers, footers, notes, comments, text boxes) instead of
    // the main text alone; the stories outside the scope are still counted, never changed.
    bool allStories = false;
};

// One document of a run and what to do to it.
struct DocumentTask
{
    // What becomes of the document once every pair is applied.
    enum class Output {
        InPlace,    // saved over itself; the run keeps its original as a backup
        Nothing,    // nothing is written and no backup kept: the counts alone (a preview)
        CopyTo      // a changed document is written to `copyPath`; the original stays untouched
    };

    QString path;
    ReplacementPairs pairs;
    SearchOptions search = {};
    Output output = Output::InPlace;
    QString copyPath = {};  // Output::CopyTo: where the changed document goes
};
