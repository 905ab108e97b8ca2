#pragma once

// Registers the built-in engine as the automation server for "Word.Application".
// Call once from main() or a test before the first session is created.
void registerWordEngine();
