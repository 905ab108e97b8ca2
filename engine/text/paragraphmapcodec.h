#pragma once

#include "engine/text/paragraph.h"

#include <QByteArray>

// A paragraph's map written compactly: offsets as differences from the one before, a byte or two
// each, instead of the tens of bytes an item and a run take in memory. A document of many short
// paragraphs keeps one per paragraph, so their size counts against the main part's.

// Appends the map of `items` and `runs` to `*out`, byte offsets taken relative to `base`. Any
// values round-trip, negative differences included.
void encodeParagraphMap(const TextItem *items, int itemCount, const RunInfo *runs, int runCount, int base,
                        QByteArray *out);

// Reads a map encodeParagraphMap wrote at `data` into `*map` (replacing what it held), byte offsets
// relative to the `base` it was written with; returns the byte after it. The input must come from
// encodeParagraphMap: it is not checked.
const char *decodeParagraphMap(const char *data, ParagraphMap *map);
