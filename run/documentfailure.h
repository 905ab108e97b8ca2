#pragma once

#include "word/wordautomation.h"

#include <QFileDevice>
#include <QString>

// One failure met while treating a document, as values: what the Word session reported, or what
// the run itself met around it. The result report words it; nothing here is a sentence.
struct DocumentFailure
{
    enum Cause {
        Session,             // the Word session reported it: see `session`
        BackupNotMade,       // the original could not be copied, so the document was left alone
        BackupFolderNotMade, // the run's backup folder could not be made (`path`), so nothing was changed
        NoDocument,          // opening gave no document and no reason
        ThreadRefused,       // the system refused a thread for the document
        CopyNotWritten,      // the changed copy could not be written to `path`; the original is untouched
        Unexpected,          // something the worker did not foresee (an exception) stopped it
    };

    Cause cause = Session;
    WordFailure session;      // Session
    QString path;             // BackupFolderNotMade: the folder; CopyNotWritten: the copy's file
    QFileDevice::FileError fileError = QFileDevice::NoError;  // BackupNotMade, CopyNotWritten: Qt's code
    int systemError = 0;      // BackupNotMade, CopyNotWritten: errno right after the failing call, 0 when none
    QString libraryReason;    // a library's or the system's own words, for a log, never the user

    static DocumentFailure fromSession(const WordFailure &failure)
    {
        DocumentFailure f;
        f.session = failure;
        return f;
    }
    static DocumentFailure because(Cause cause)
    {
        DocumentFailure f;
        f.cause = cause;
        return f;
    }
};
