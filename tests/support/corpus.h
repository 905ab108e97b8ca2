#pragma once

#include <QString>

// Folder of the shared corpus of real documents beside the checkout; empty when it is absent.
QString corpusDir();
