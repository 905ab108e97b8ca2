#include "word/wordautomation.h"
