// The stable names of a document's failures, from what they carry as values.
#include "report/failurecode.h"

#include "engine/model/statusdetail.h"

namespace {

// Goes from the most specific source to the least: an origin that settles the matter, then the
// engine's status read from the detail, then the seam's fault, and last a general code.
QString sessionCode(const WordFailure &failure)
{
    switch (failure.origin) {
    case WordFailure::Origin::NotStarted: return QStringLiteral("EngineNotStarted");
    case WordFailure::Origin::NothingGiven: return QStringLiteral("NothingGiven");
    case WordFailure::Origin::Server: break;
    }
    // An engine status other than Ok wins over the seam fault, which is looked at only when the
    // detail yields none.
    const EngineStatus status = statusFromDetail(failure.detail);
    if (status.code != EngineStatus::Ok)
        return statusCodeName(status.code);
    switch (failure.seamFault()) {
    case WordFailure::SeamFault::OutOfMemory: return QStringLiteral("OutOfMemory");
    case WordFailure::SeamFault::Internal: return QStringLiteral("EngineInternal");
    case WordFailure::SeamFault::NoSuchMember: return QStringLiteral("NoSuchMember");
    case WordFailure::SeamFault::BadArguments: return QStringLiteral("BadArguments");
    case WordFailure::SeamFault::None: break;
    }
    return QStringLiteral("EngineError");
}

} // namespace

QString failureCode(const DocumentFailure &failure)
{
    // There is no default label, so a compiler that checks enum switches can point out a new cause
    // without a case. A value outside the enumerators falls through to "Unknown".
    switch (failure.cause) {
    case DocumentFailure::Session: return sessionCode(failure.session);
    case DocumentFailure::BackupNotMade: return QStringLiteral("BackupNotMade");
    case DocumentFailure::BackupFolderNotMade: return QStringLiteral("BackupFolderNotMade");
    case DocumentFailure::NoDocument: return QStringLiteral("NoDocument");
    case DocumentFailure::ThreadRefused: return QStringLiteral("ThreadRefused");
    case DocumentFailure::CopyNotWritten: return QStringLiteral("CopyNotWritten");
    case DocumentFailure::Unexpected: return QStringLiteral("Unexpected");
    }
    return QStringLiteral("Unknown");
}
