#pragma once

#include <vector>

// Where a part's XML names a story other than its own text: a text box (w:txbxContent) or a
// section's header or footer reference. A quick look at the bytes, which may also find a name in
// a comment or in text but never misses one, so that the parts naming none (most main parts, and
// most of their bytes) are never read for their stories.
namespace StoryNames {

// The offsets of the names in [data, data + size), in order.
std::vector<int> places(const char *data, int size);

} // namespace StoryNames
