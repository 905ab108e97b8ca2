#include "automation/automationobject.h"
