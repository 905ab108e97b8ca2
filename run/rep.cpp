#include "run/rep.h"
