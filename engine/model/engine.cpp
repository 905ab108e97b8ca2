/*
 * Links the engine to the rest of the program: each function passes one process-wide matter on to
 * the part that handles it and keeps no state here.
 */
#include "engine/model/engine.h"

#include "automation/automationserver.h"
#include "engine/model/application.h"
#include "engine/office/legacysupport.h"
#include "engine/office/officepool.h"
#include "engine/office/officestart.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

void registerWordEngine()
{
    registerAutomationServer(QStringLiteral("Word.Application"), [] { return new Application; });
}

bool legacyDocumentsEditable(QString *whyNot)
{
    return legacyDocumentSupportAvailable(whyNot);
}

void shutdownWordEngine()
{
    OfficePool::global().shutdown();
}

void keepFreedMemoryForNextDocument()
{
#ifdef __GLIBC__
    // Fixed thresholds also turn off glibc's own sliding ones, which a 7 MiB part keeps moving.
    constexpr int keep = 32 * 1024 * 1024;
    // Blocks under 32 MiB now come from the heap instead of a mapping of their own, which freeing
    // would hand straight back to the system.
    mallopt(M_MMAP_THRESHOLD, keep);
    mallopt(M_TRIM_THRESHOLD, keep);
#endif
}

void watchOfficeStarts(std::function<void(bool starting)> listener)
{
    setOfficeStartListener(std::move(listener));
}
