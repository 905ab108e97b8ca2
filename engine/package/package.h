#pragma once

#include "engine/base/status.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

// A .docx package read into memory: the file's bytes, its zip entries, and which entry is the
// main document part (found through the package relationships, not assumed).
class Package
{
public:
    Package();
    ~Package();
    Package(Package &&) noexcept;
    Package &operator=(Package &&) noexcept;

    // Reads and checks the file at `path`. On failure the status (action Open, `path` as its
    // file) gives the code of the reason (missing, not a regular file, open in an office suite
    // (its lock file beside it), empty, not a zip, truncated, encrypted, legacy .doc, no main
    // document, signed, protected against editing, a part too large or not well-formed, that
    // part named with the place of the fault in it) and `*out` is left empty. Never changes the
    // document; once it is accepted, temporary files that killed saves of ours left beside it
    // are removed.
    static EngineStatus open(const QString &path, Package *out);

    // A new package for a blank document, not on disk yet (path() is empty until saveAs).
    static Package blank();

    QString path() const;
    QString mainPartName() const;            // e.g. "word/document.xml"
    QStringList partNames() const;           // entry names in archive order

    // The inflated bytes of a part. InvalidArgument when there is no such part; CorruptZip or
    // TooLarge, naming the part and path() as the file, when it cannot be read whole.
    EngineStatus readPart(const QString &name, QByteArray *out) const;

    // Writes the package to path() atomically: every entry not in `changedParts` is copied with
    // its compressed data untouched and in its order; changed entries are deflated anew and new
    // ones appended. On failure the original file is as it was and no stray file is left.
    // With nothing changed nothing is written. A failure has action Save and the target as its
    // file: SaveFailed when the file or its folder is read-only (by the owner's write bit, as
    // Word honours the read-only attribute), when path() is empty, or when writing fails (the
    // system's words in libraryReason); CorruptZip or TooLarge, naming the part, when an
    // entry to be copied does not read back whole; InUse when an office suite's lock file stands
    // beside it; ChangedOnDisk when the file is no longer the one read (another program saved
    // it meanwhile), whose bytes are then kept. Afterwards the package holds what was written.
    EngineStatus save(const QHash<QString, QByteArray> &changedParts) const;
    // The same to another path (that becomes path()); writes even with nothing changed.
    EngineStatus saveAs(const QString &path, const QHash<QString, QByteArray> &changedParts);

private:
    struct Data;
    std::unique_ptr<Data> d;
};
