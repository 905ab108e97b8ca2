/*
 * Flattens a failure record into one space-separated line. A cause outside the session becomes a
 * fixed word; a session failure is built up as the step, its arguments if there are any, then what
 * the origin adds, so the order of the parts belongs to what tests compare.
 */
#pragma once

#include "automation/automationserver.h"
#include "run/documentfailure.h"

#include <QStringList>
#include <QVector>

// A failure's values in one short line a test can compare: "open raised", "replace 甲,乙 nothing
// ActiveDocument", "open code FileMissing", "backup". What the words say is the report's tests'
// business; these tests pin what travels.
inline QString failureShape(const DocumentFailure &failure)
{
    switch (failure.cause) {
    case DocumentFailure::BackupNotMade: return QStringLiteral("backup");
    case DocumentFailure::BackupFolderNotMade: return QStringLiteral("backup-folder");
    case DocumentFailure::NoDocument: return QStringLiteral("no-document");
    case DocumentFailure::ThreadRefused: return QStringLiteral("no-thread");
    case DocumentFailure::CopyNotWritten: return QStringLiteral("copy");
    case DocumentFailure::Unexpected: return QStringLiteral("unexpected");
    // Only this cause goes on to read failure.session; the cases above return without looking at
    // it.
    case DocumentFailure::Session: break;
    }
    const WordFailure &w = failure.session;
    QStringList parts;
    switch (w.step) {
    case WordFailure::Step::StartWord: parts << QStringLiteral("start"); break;
    case WordFailure::Step::Open: parts << QStringLiteral("open"); break;
    case WordFailure::Step::Replace: parts << QStringLiteral("replace"); break;
    case WordFailure::Step::Save: parts << QStringLiteral("save"); break;
    case WordFailure::Step::Quit: parts << QStringLiteral("quit"); break;
    case WordFailure::Step::SetVisible: parts << QStringLiteral("visible"); break;
    // A step without a word of its own shows as its number, so two such steps stay distinct.
    default: parts << QStringLiteral("step%1").arg(int(w.step)); break;
    }
    QStringList arguments;
    for (const QVariant &argument : w.stepArguments)
        arguments << argument.toString();
    // Arguments lose their type through toString() and share one comma-joined part: the strings 甲
    // and 乙 give "甲,乙". An empty list adds nothing, so "open raised" has no gap in it.
    if (!arguments.isEmpty())
        parts << arguments.join(QLatin1Char(','));
    switch (w.origin) {
    case WordFailure::Origin::NotStarted: parts << QStringLiteral("not-started"); break;
    case WordFailure::Origin::NothingGiven: parts << QStringLiteral("nothing") << w.member; break;
    case WordFailure::Origin::Server:
        // A code in the detail wins over a seam fault, and "raised" is left for a detail with
        // neither: step Open with code FileMissing gives "open code FileMissing".
        if (w.detail.contains(QStringLiteral("code")))
            parts << QStringLiteral("code") << w.detail.value(QStringLiteral("code")).toString();
        else if (w.detail.contains(AutomationDetail::seamFault()))
            parts << QStringLiteral("seam") << w.detail.value(AutomationDetail::seamFault()).toString();
        else
            parts << QStringLiteral("raised");
        break;
    }
    return parts.join(QLatin1Char(' '));
}

inline QStringList failureShapes(const QVector<DocumentFailure> &failures)
{
    QStringList shapes;
    for (const DocumentFailure &failure : failures)
        shapes << failureShape(failure);
    return shapes;
}
