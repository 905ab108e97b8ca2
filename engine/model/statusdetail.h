#pragma once

#include "engine/base/status.h"

#include <QString>
#include <QVariantMap>

// An engine failure as the automation seam carries it: each field of the status under a key of
// its own, its code and action as stable names ("MalformedXml", "Open"), so that a client on the
// other side (the result report) can word the failure itself rather than take the sentence apart.
// An ok status has no detail; keys with nothing known are left out.
QVariantMap statusDetail(const EngineStatus &status);

// The status a detail was made from; ok when the detail carries no engine code (a failure the
// seam or another server made) or one this build does not know.
EngineStatus statusFromDetail(const QVariantMap &detail);

// The stable name of a code, as the detail carries it; empty for Ok.
QString statusCodeName(EngineStatus::Code code);
