/*
 * Registers a factory that makes a new Application per call.
 */
#include "engine/engine.h"

#include "automation/automationserver.h"
#include "engine/application.h"

void registerWordEngine()
{
    registerAutomationServer(QStringLiteral("Word.Application"), [] { return new Application; });
}
