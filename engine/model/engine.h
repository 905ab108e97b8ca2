#pragma once

#include <functional>

class QString;

// Registers the built-in engine as the automation server for "Word.Application".
// Call once from main() or a test before the first session is created.
void registerWordEngine();

// Whether the engine can edit legacy .doc documents on this machine (they go to LibreOffice); false
// with the reason and how to install what is missing in `*whyNot`. The window asks before a run.
bool legacyDocumentsEditable(QString *whyNot = nullptr);

// Ends the offices the engine started for .doc documents, in order: each is asked to quit, waited
// for, and its connection let go. Call before main() returns, so that the connections' threads end
// while the program still runs; killed from the exit handler instead, an office leaves those
// threads tearing down while the process's libraries unload, which now and then crashed the
// program at exit.
void shutdownWordEngine();

// Calls `listener` with true when the engine begins to start an office for .doc documents and
// with false once it is up (or failed), on the engine's own thread; null stops the calls. A
// window says meanwhile what the wait is for.
void watchOfficeStarts(std::function<void(bool starting)> listener);

// Tunes the C library's allocator for a process that opens one document after another: memory a
// document freed stays with the process for the next one (up to 32 MiB at a time) instead of
// going back to the system and coming back as fresh pages, which a large document pays for with
// thousands of page faults per buffer. Call once from main(), before any thread starts.
void keepFreedMemoryForNextDocument();
