#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The backups of one run: a folder of its own under the user's data location holding the
// original bytes of every document the run changed, and a list (manifest.jsonl, one JSON object
// per line) saying where each came from and what the run left in its place. Only the newest few run folders are kept.
// Created and finished on the GUI thread; workers only copy into the paths it gives them.
class RunBackup
{
public:
    // Where run folders live: <standard data location>/VelqorWORD/backups.
    static QString defaultRoot();
    // A new, empty run folder under `root`; null, with `*error` set, when it cannot be made.
    static std::shared_ptr<RunBackup> create(const QString &root, QString *error);
    // The run folders kept under `root`, newest first, as full paths; other entries are left out;
    // empty when the root is missing or unreadable.
    static QStringList keptRuns(const QString &root);
    // A kept run folder read back from its manifest, so that it can be undone later; null, with
    // `*error` set, when the folder or its manifest cannot be read or a line of it makes no sense.
    static std::shared_ptr<RunBackup> open(const QString &folder, QString *error);

    QString folder() const;
    // The file that keeps the original of document `index` of the run's list; never the same for
    // two indexes.
    QString backupFileFor(int index, const QString &documentPath) const;
    // Notes that the run changed `documentPath`, whose original is in `backupFile` and whose bytes
    // now hash to `writtenDigest` (SHA-256); adds a line to the manifest, which stays open until
    // finish(). False when that cannot be written (undo works all the same: the list is kept in
    // memory too).
    bool recordChanged(int index, const QString &documentPath, const QString &backupFile,
                       const QByteArray &writtenDigest);
    // Whether any document's original is kept.
    bool hasChanges() const;
    // The documents whose originals are kept, each once, in the order the run first changed them.
    QStringList changedDocuments() const;
    // Of those, the ones an earlier undo of this run put back (kept in the folder, so also those
    // of an undo before the program last started).
    QStringList undoneDocuments() const;
    // Closes the manifest, removes this run's folder when it keeps nothing, then every run folder
    // under the root but the newest `keep`.
    void finish(int keep = 5);

    struct UndoOutcome
    {
        QStringList restored;    // documents back to their original bytes
        QStringList leftAlone;   // "path\treason" for documents not touched
    };
    // Puts back the original of every document whose bytes are still exactly what the run wrote,
    // each in one atomic replacement; a document changed since, or gone, is left alone and listed.
    // So is one that a newer kept run under the same root changed and has not put back itself:
    // its file holds that run's work even when the bytes happen to be what this run wrote.
    // A document listed twice gets the original from before its first treatment; one an earlier
    // undo put back is left alone.
    UndoOutcome undo();
    // What undo() would do now, without writing: the documents it would put back and those it
    // would leave alone, with why.
    UndoOutcome undoPlan() const;

    // Removes all but the newest `keep` run folders under `root`; other entries are not touched.
    static void prune(const QString &root, int keep);

private:
    struct Entry
    {
        int index;
        QString documentPath;
        QString backupFile;
        QByteArray digest;
    };

    explicit RunBackup(const QString &folder);
    bool appendToManifest(const Entry &entry);
    // The documents newer kept runs changed and did not put back, each with that run's folder.
    QHash<QString, QString> claimedByNewerRuns() const;
    void recordUndone(const QStringList &documents) const;
    UndoOutcome undoDocuments(bool write) const;
    QString m_folder;
    QList<Entry> m_entries;
    std::unique_ptr<QFile> m_manifest;  // open for appending from the first change to finish()
};
