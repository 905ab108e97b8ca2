#pragma once

#include "run/documentfailure.h"
#include "run/keywordresult.h"

#include <QString>
#include <QVector>

// What became of one document of a run: kept by the run, shown by the result report.
struct DocumentOutcome
{
    enum State {
        Waiting,       // not finished yet
        Done,          // its worker finished (see failures)
        NotProcessed   // never started: the user stopped the run
    };

    QString path;
    State state = Waiting;
    QVector<KeywordResult> keywords;
    QVector<DocumentFailure> failures;  // as the worker reported them; the report words them
    bool backupKept = false;

    bool failed() const { return state == Done && !failures.isEmpty(); }
    bool anyMatch() const
    {
        for (const KeywordResult &k : keywords) {
            if (k.matched())
                return true;
        }
        return false;
    }
    // Finished without failure and no keyword was found in it: often a keyword with a typo.
    bool noMatch() const
    {
        if (state != Done || failed())
            return false;
        for (const KeywordResult &k : keywords) {
            if (k.outcome != KeywordResult::NotFound)
                return false;
        }
        return true;
    }
};
