#pragma once

#include "engine/base/fileidentity.h"
#include "engine/base/status.h"

#include <QByteArray>
#include <QString>

// How long a temporary file of ours (".~NAME.XXXXXX.tmp" beside a document) must have stood
// untouched before a later session takes it for the leftover of a killed save and removes it.
// A save rewrites its temporary file within seconds; an hour leaves room for a slow network share.
constexpr qint64 staleTemporaryAgeSeconds = 3600;

// Replaces (or creates) `path` with `bytes`. Ok once written; otherwise SaveFailed, the fault in
// the user's words (the system's own in libraryReason), or ChangedOnDisk; the caller names the
// file and what was being done.
// - Through a symbolic link the file it points to is replaced and the link kept.
// - Usually: a temporary file in the same folder, written, flushed to disk, given the old file's
//   permissions and owner, then renamed over it. A file with several hard links, or whose owner
//   this process cannot give to a new file, is instead rewritten in place (its inode, links and
//   owner stay), after a copy of the old bytes is flushed beside it (keptCopyPath(), locked while
//   the save runs); that copy puts the old bytes back when the write fails, and is removed once
//   the new bytes are on disk. A save cut off meanwhile leaves the copy for restoreInterruptedSave().
// - With a valid `expected`, the file must still be that one (device, inode, size, modification
//   time), checked before anything is written and again just before the rename; otherwise
//   ChangedOnDisk and nothing of the other program's is touched.
// - A folder or file the system marks append-only or immutable is refused before any file is made.
// - On failure the file at `path` is as it was (the fault says so where there was one) and no
//   file of ours is left. `*written`, when given, receives the identity of the file as written.
EngineStatus replaceFile(const QString &path, const QByteArray &bytes, const FileIdentity &expected,
                         FileIdentity *written = nullptr);

// Ok while `path` is still the file `expected` describes; otherwise ChangedOnDisk in the words
// replaceFile() uses. For a caller with slow work to do before it writes: it gives up at once.
EngineStatus checkUnchangedOnDisk(const QString &path, const FileIdentity &expected);

// replaceFile() with no expectation of what the file holds now.
EngineStatus writeFileAtomically(const QString &path, const QByteArray &bytes);

// Where an in-place save of `documentPath` keeps the old bytes: ".~NAME.XXXXXX.keep" beside it,
// XXXXXX from a hash of the whole name, so that the next open looks for one name only.
QString keptCopyPath(const QString &documentPath);

// Puts back the old bytes of a document whose in-place save was cut off (the process killed, the
// machine down) between overwriting it and removing the copy of its old bytes, so that the file
// is again the complete document it was; a copy still locked by a save under way is left alone.
// Ok when there was nothing to put back; InterruptedSave (with nothing else changed) when the
// document was just restored; SaveFailed when it could not be, the copy kept and named.
// Package::open calls it before reading any document.
EngineStatus restoreInterruptedSave(const QString &path);

// Removes the temporary files of ours beside `path` that a killed save left: only regular files
// named exactly as our saves name them for this document and older than staleTemporaryAgeSeconds.
// Returns how many it removed; anything it cannot remove is left as it is. Package::open calls it
// for every document it accepts.
int removeStaleTemporaryFiles(const QString &path);
