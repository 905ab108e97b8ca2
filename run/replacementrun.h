#pragma once

#include "run/documentoutcome.h"
#include "run/documenttask.h"
#include "run/documenttreatment.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QThread;
class RunBackup;

// A batch run over a list of documents, on a few long-lived worker threads: each worker takes
// the next document it may, treats it whole (its Word session from start to end on that thread),
// then takes another. At most workerLimit() documents are under way at once; a file listed twice
// waits for its earlier treatment, so the later one works on its result. The original of every
// document the run changes is kept in the run's backup folder. Lives on the thread that made it
// (the GUI thread in the program), which is where its signals come and its outcomes change.
class ReplacementRun : public QObject
{
    Q_OBJECT
public:
    // `backupRoot`: where the run's backup folder goes (RunBackup::defaultRoot() in the program).
    ReplacementRun(QVector<DocumentTask> tasks, QString backupRoot, QObject *parent = nullptr);
    // Starts no more documents, lets those under way finish, and waits for them.
    ~ReplacementRun() override;

    // The machine's cores, at least two: a document's treatment is mostly work for one core.
    static int defaultWorkerLimit();
    int workerLimit() const { return workerBound; }
    // How many documents may be under way at once; before start().
    void setWorkerLimit(int limit);
    // How many documents named .doc (any letter case) may be under way at once; before start().
    // They go through the program's one resident office, so a second one under way would only
    // wait for it, holding a worker a .docx behind it could use (the more so while the office
    // starts). 1 by default; a worker passes over the .doc documents beyond it for the next other.
    void setLegacyLimit(int limit);
    int legacyLimit() const { return legacyBound; }

    // Makes the backup folder and starts the workers. Without a backup folder nothing is changed:
    // every document is reported with why, and finished() comes before this returns.
    void start();
    // Documents under way finish; the others are not started and count as not processed. When
    // nothing was under way, finished() comes before this returns.
    void stop();
    // No further document starts until resume(); those under way finish, and the counts stay
    // as they were left by them. A stop() meanwhile drops the documents not started.
    void pause();
    void resume();
    bool isPaused() const;

    // Started and not finished yet.
    bool isRunning() const { return started && !ended; }
    // The documents the run will have treated when it ends: its list less those a stop dropped.
    int documentCount() const;
    // Documents whose outcome has come back.
    int finishedCount() const { return finishedDocuments; }
    // Documents neither finished nor dropped: waiting or under way.
    int remainingCount() const;
    // Documents a worker has taken and whose outcome has not come back yet.
    int underWayCount() const;
    // Documents a worker is treating at this moment: never more than workerLimit().
    int treatingCount() const;

    // What became of each document, in the order of the list.
    const QVector<DocumentOutcome> &outcomes() const { return documentOutcomes; }
    // The run's backups; null before start() and when the folder could not be made.
    std::shared_ptr<RunBackup> backup() const { return runBackup; }
    // Why the run could not keep backups (empty when it can).
    QString backupError() const { return backupFolderError; }

signals:
    // One more document is done and the run goes on.
    void progressed(int finished, int total);
    // The last document is done (or dropped): the backups are settled and every outcome is in.
    void finished();

private:
    // Takes in the oldest outcome a worker has handed back, each outcome in a turn of the event
    // loop of its own, as the window's progress shows it. The outcome itself waits under `lock`,
    // where ThreadSanitizer sees it, not in Qt's event queue, where it cannot. Waking this thread
    // costs both threads more than taking an outcome in, so a worker wakes it only when it is
    // not going to look anyway: after taking the last outcome waiting, it looks again a few
    // milliseconds later (takeInLater), and only an outcome that finds it quiet past that wakes it.
    void takeHandedBack();

    void work();
    QString fileIdentity(const QString &path);
    int takeNext(QString *identity);
    void keepOutcome(int index, const DocumentTreatment &treatment);
    bool endIfDone();
    void stopAndWait();

    const QVector<DocumentTask> tasks;
    const QString backupRoot;
    QVector<DocumentOutcome> documentOutcomes;
    std::shared_ptr<RunBackup> runBackup;
    QString backupFolderError;
    int workerBound = defaultWorkerLimit();
    int legacyBound = 1;
    bool started = false;
    bool ended = false;
    int finishedDocuments = 0;
    int notProcessed = 0;
    std::vector<std::unique_ptr<QThread>> workers;
    QTimer takeInLater;  // this thread's next look at the outcomes handed back

    // Shared with the workers, under `lock` (a standard lock, which ThreadSanitizer sees).
    mutable std::mutex lock;
    std::condition_variable fileFreed;
    std::list<int> waiting;         // documents not taken yet, in list order
    QVector<QString> identities;    // per document, once asked: the file it names
    QHash<QString, QString> realFolders;  // each folder the documents name, as resolved once
    QVector<QString> busyFiles;     // files of the documents under way
    std::deque<std::pair<int, DocumentTreatment>> handedBack;  // treated, not taken in yet
    bool takeInPosted = false;      // takeHandedBack() is to come without a worker's call
    int underWay = 0;
    int treating = 0;
    int legacyUnderWay = 0;
    bool stopping = false;
    bool paused = false;
};
