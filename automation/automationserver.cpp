#include "automation/automationserver.h"
