#pragma once

#include <QByteArray>
#include <QString>

// Replaces (or creates) `path` with `bytes` atomically: a temporary file in the same folder,
// written, flushed to disk, given the old file's permissions and owner, then renamed over it.
// On failure the file at `path` is as it was, the temporary file is removed and `*reason` says
// what went wrong (the system's message).
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *reason);
