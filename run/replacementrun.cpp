#include "run/replacementrun.h"

#include "run/documenttreatment.h"
#include "run/runbackup.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#include <sys/stat.h>

namespace {

// What goes to the office: a name is all a scheduler can afford to look at (a .docx named .doc
// is then merely taken later than it could be).
bool isLegacyName(const QString &path)
{
    return path.endsWith(QLatin1String(".doc"), Qt::CaseInsensitive);
}

} // namespace

ReplacementRun::ReplacementRun(QVector<DocumentTask> tasks, QString backupRoot, QObject *parent)
    : QObject(parent), tasks(std::move(tasks)), backupRoot(std::move(backupRoot))
{
    documentOutcomes.resize(this->tasks.size());
    identities.resize(this->tasks.size());
    // Long enough to gather the outcomes of many small documents into one wake-up, short
    // enough that no one sees the progress lag. Queued, so that every outcome still comes in as
    // a queued call of its own, whichever way this thread was brought to look.
    takeInLater.setSingleShot(true);
    takeInLater.setInterval(5);
    connect(&takeInLater, &QTimer::timeout, this, &ReplacementRun::takeHandedBack, Qt::QueuedConnection);
    for (int i = 0; i < this->tasks.size(); ++i)
        documentOutcomes[i].path = this->tasks.at(i).path;
}

ReplacementRun::~ReplacementRun()
{
    stopAndWait();
}

int ReplacementRun::defaultWorkerLimit()
{
    // Asking the system for its cores costs a file read each time; they do not change meanwhile.
    static const int limit = qMax(2, QThread::idealThreadCount());
    return limit;
}

void ReplacementRun::setWorkerLimit(int limit)
{
    workerBound = qMax(1, limit);
}

void ReplacementRun::setLegacyLimit(int limit)
{
    legacyBound = qMax(1, limit);
}

void ReplacementRun::start()
{
    if (started)
        return;
    started = true;
    // Only documents saved in place have originals to keep: a run that counts or writes copies
    // elsewhere makes no backup folder and leaves nothing to undo.
    const bool inPlace = std::any_of(tasks.begin(), tasks.end(), [](const DocumentTask &task) {
        return task.output == DocumentTask::Output::InPlace;
    });
    if (inPlace)
        runBackup = RunBackup::create(backupRoot, &backupFolderError);
    // Without a place for the originals nothing is changed: every document is reported with why.
    if (inPlace && !runBackup) {
        for (DocumentOutcome &outcome : documentOutcomes) {
            outcome.state = DocumentOutcome::Done;
            DocumentFailure failure = DocumentFailure::because(DocumentFailure::BackupFolderNotMade);
            failure.path = backupRoot;
            outcome.failures << failure;
        }
        finishedDocuments = tasks.size();
        endIfDone();
        return;
    }
    for (int i = 0; i < tasks.size(); ++i)
        waiting.push_back(i);
    const int count = std::min(workerBound, int(tasks.size()));
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<QThread> worker(QThread::create([this] { work(); }));
        worker->start(QThread::InheritPriority);
        if (worker->isRunning() || worker->isFinished())
            workers.push_back(std::move(worker));
    }
    if (workers.empty() && count > 0) {
        // The system refused every thread: count the documents as failed rather than wait forever.
        std::unique_lock<std::mutex> locker(lock);
        for (int index : waiting) {
            documentOutcomes[index].state = DocumentOutcome::Done;
            documentOutcomes[index].failures << DocumentFailure::because(DocumentFailure::ThreadRefused);
            ++finishedDocuments;
        }
        waiting.clear();
    }
    endIfDone();
}

void ReplacementRun::stop()
{
    if (!isRunning())
        return;
    {
        std::unique_lock<std::mutex> locker(lock);
        stopping = true;
        for (int index : waiting)
            documentOutcomes[index].state = DocumentOutcome::NotProcessed;
        notProcessed += int(waiting.size());
        waiting.clear();
    }
    fileFreed.notify_all();
    // The run now ends when the documents under way are done.
    endIfDone();
}

void ReplacementRun::pause()
{
    std::unique_lock<std::mutex> locker(lock);
    paused = true;
}

void ReplacementRun::resume()
{
    {
        std::unique_lock<std::mutex> locker(lock);
        paused = false;
    }
    fileFreed.notify_all();
}

bool ReplacementRun::isPaused() const
{
    std::unique_lock<std::mutex> locker(lock);
    return paused;
}

int ReplacementRun::documentCount() const
{
    return tasks.size() - notProcessed;
}

int ReplacementRun::remainingCount() const
{
    return documentCount() - finishedDocuments;
}

int ReplacementRun::underWayCount() const
{
    std::unique_lock<std::mutex> locker(lock);
    return underWay;
}

int ReplacementRun::treatingCount() const
{
    std::unique_lock<std::mutex> locker(lock);
    return treating;
}

// Under `lock`. The file's real path, so that two entries naming one file through different
// spellings still share it; a name that is no file stays as it is, made absolute. Resolving a
// name reads every folder on its way, so each folder is resolved once per run and a document
// costs one lstat(); only a document that is itself a link is resolved whole.
QString ReplacementRun::fileIdentity(const QString &path)
{
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    struct stat st;
    if (::lstat(QFile::encodeName(absolute).constData(), &st) != 0)
        return absolute;
    if (S_ISLNK(st.st_mode)) {
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? absolute : canonical;
    }
    const QString folder = info.absolutePath();
    auto real = realFolders.constFind(folder);
    if (real == realFolders.constEnd()) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        real = realFolders.insert(folder, canonical.isEmpty() ? folder : canonical);
    }
    return real->endsWith(QLatin1Char('/')) ? *real + info.fileName() : *real + QLatin1Char('/') + info.fileName();
}

void ReplacementRun::work()
{
    for (;;) {
        int index = -1;
        QString identity;
        {
            std::unique_lock<std::mutex> locker(lock);
            while ((index = takeNext(&identity)) < 0) {
                // Nothing left to take: the worker's part of the run is over. Documents that
                // wait for a file under way are woken for when it is freed.
                if (stopping || waiting.empty())
                    return;
                fileFreed.wait(locker);
            }
        }
        DocumentTreatment treatment(tasks.at(index));
        if (runBackup && tasks.at(index).output == DocumentTask::Output::InPlace)
            treatment.setBackupFile(runBackup->backupFileFor(index, tasks.at(index).path));
        treatment.run();
        bool post = false;
        {
            std::unique_lock<std::mutex> locker(lock);
            busyFiles.removeOne(identity);
            --treating;
            if (isLegacyName(tasks.at(index).path))
                --legacyUnderWay;
            handedBack.emplace_back(index, std::move(treatment));
            post = !std::exchange(takeInPosted, true);
        }
        fileFreed.notify_all();
        if (post)
            QMetaObject::invokeMethod(this, &ReplacementRun::takeHandedBack, Qt::QueuedConnection);
    }
}

// Under `lock`. The first waiting document whose file no worker holds and, when it names a .doc,
// while fewer than legacyBound of those are under way: list order otherwise, so that of a file
// listed twice the earlier entry is always treated first (a later entry of a file passed over
// is passed over too). None while paused.
int ReplacementRun::takeNext(QString *identity)
{
    if (paused)
        return -1;
    const bool legacyFull = legacyUnderWay >= legacyBound;
    QVector<QString> passedOver;
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        QString &file = identities[*it];
        if (file.isNull())
            file = fileIdentity(tasks.at(*it).path);
        if (busyFiles.contains(file) || passedOver.contains(file))
            continue;
        const bool legacy = isLegacyName(tasks.at(*it).path);
        if (legacy && legacyFull) {
            passedOver.append(file);
            continue;
        }
        const int index = *it;
        waiting.erase(it);
        busyFiles.append(file);
        *identity = file;
        ++underWay;
        ++treating;
        if (legacy)
            ++legacyUnderWay;
        return index;
    }
    return -1;
}

void ReplacementRun::takeHandedBack()
{
    std::unique_lock<std::mutex> locker(lock);
    if (handedBack.empty()) {
        // Quiet since the last look: the next outcome wakes this thread.
        takeInPosted = false;
        return;
    }
    const std::pair<int, DocumentTreatment> outcome = std::move(handedBack.front());
    handedBack.pop_front();
    const bool more = !handedBack.empty();
    locker.unlock();
    if (more)
        QMetaObject::invokeMethod(this, &ReplacementRun::takeHandedBack, Qt::QueuedConnection);
    else
        takeInLater.start();
    keepOutcome(outcome.first, outcome.second);
}

void ReplacementRun::keepOutcome(int index, const DocumentTreatment &treatment)
{
    DocumentOutcome &outcome = documentOutcomes[index];
    outcome.state = DocumentOutcome::Done;
    outcome.failures << treatment.failures();
    outcome.keywords = treatment.keywordResults();
    outcome.backupKept = treatment.backupKept();
    if (treatment.backupKept() && runBackup
        && !runBackup->recordChanged(index, treatment.documentPath(), treatment.backupFile(), treatment.writtenDigest()))
        qWarning() << "the backup list of" << runBackup->folder() << "could not be written";
    {
        std::unique_lock<std::mutex> locker(lock);
        --underWay;
    }
    ++finishedDocuments;
    if (!endIfDone())
        emit progressed(finishedDocuments, documentCount());
}

bool ReplacementRun::endIfDone()
{
    if (ended || finishedDocuments + notProcessed < tasks.size())
        return false;
    ended = true;
    takeInLater.stop();
    // Every outcome is in, so every worker has nothing left to take and is on its way out.
    stopAndWait();
    if (runBackup)
        runBackup->finish();
    emit finished();
    return true;
}

void ReplacementRun::stopAndWait()
{
    {
        std::unique_lock<std::mutex> locker(lock);
        stopping = true;
        waiting.clear();
    }
    fileFreed.notify_all();
    for (const std::unique_ptr<QThread> &worker : workers)
        worker->wait();
    workers.clear();
}
