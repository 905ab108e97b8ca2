#include "engine/engine.h"

void registerWordEngine()
{
}
