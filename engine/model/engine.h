#pragma once

class QString;

// Registers the built-in engine as the automation server for "Word.Application".
// Call once from main() or a test before the first session is created.
void registerWordEngine();

// Whether the engine can edit legacy .doc documents on this machine (they go to LibreOffice); false
// with the reason and how to install what is missing in `*whyNot`. The window asks before a run.
bool legacyDocumentsEditable(QString *whyNot = nullptr);

// Tunes the C library's allocator for a process that opens one document after another: memory a
// document freed stays with the process for the next one (up to 32 MiB at a time) instead of
// going back to the system and coming back as fresh pages, which a large document pays for with
// thousands of page faults per buffer. Call once from main(), before any thread starts.
void keepFreedMemoryForNextDocument();
