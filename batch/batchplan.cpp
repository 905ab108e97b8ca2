// From the command line to the run's tasks: the pairs read, the documents found, the output checked.
#include "batch/batchplan.h"

#include "batch/keywordmatrix.h"
#include "run/fileerror.h"
#include "run/keywordlist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cerrno>

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The file's bytes, or false with the sentence saying why not.
bool readSource(const QString &path, QIODevice *standardInput, const QString &what, QByteArray *bytes,
                QString *error)
{
    if (path == QLatin1String("-")) {
        if (standardInput && (standardInput->isOpen() || standardInput->open(QIODevice::ReadOnly))) {
            *bytes = standardInput->readAll();
            return true;
        }
        *error = QStringLiteral("无法从标准输入读取%1").arg(what);
        return false;
    }
    QFile file(path);
    errno = 0;
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        const QString why = QFileInfo(path).isDir() ? QStringLiteral("这是一个文件夹")
                                                    : fileErrorPhrase(file.error(), errno);
        *error = why.isEmpty() ? QStringLiteral("无法打开%1“%2”").arg(what, shown(path))
                               : QStringLiteral("无法打开%1“%2”：%3").arg(what, shown(path), why);
        return false;
    }
    *bytes = file.readAll();
    return true;
}

// The file a path names, however it is written, for finding one document listed twice.
QString identityOf(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

// What the run treats under mode 1: every path given, a folder as its documents, each file once.
bool gatherDocuments(const BatchOptions &options, QStringList *documents, QStringList *folders, QString *error)
{
    QSet<QString> seen;
    for (const QString &given : options.paths) {
        const QFileInfo info(given);
        QStringList found;
        if (info.isDir()) {
            folders->append(given);
            found = wordDocumentsIn(given, options.recursive);
        } else if (info.exists()) {
            found << QDir::cleanPath(given);
        } else {
            *error = QStringLiteral("找不到“%1”").arg(shown(given));
            return false;
        }
        for (const QString &path : qAsConst(found)) {
            // A file named twice (itself and through its folder) would be replaced twice over.
            const QString identity = identityOf(path);
            if (seen.contains(identity))
                continue;
            seen.insert(identity);
            // Absolute, as the run's backup records it: an undo from another folder, or from the
            // window, must find the same file.
            documents->append(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        }
    }
    return true;
}

// The folder a path names, however it is written, also one not made yet: the nearest folder that
// exists, resolved, with the rest of the path after it.
QString folderIdentity(const QString &path)
{
    QString existing = QFileInfo(path).absoluteFilePath();
    QString rest;
    while (!QFileInfo(existing).exists() && !QFileInfo(existing).isRoot()) {
        rest = QFileInfo(existing).fileName() + (rest.isEmpty() ? QString() : QLatin1Char('/') + rest);
        existing = QFileInfo(existing).absolutePath();
    }
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    return rest.isEmpty() ? resolved : QDir(resolved).filePath(rest);
}

// Whether `inner` is `outer` or lies somewhere below it.
bool within(const QString &inner, const QString &outer)
{
    return inner == outer || inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
}

// --output-dir: each document's copy must have a name of its own, and writing there must never
// land on an input.
bool checkOutputFolder(const BatchOptions &options, const QStringList &documents, const QStringList &folders,
                       QString *error)
{
    const QFileInfo out(options.outputDir);
    if (out.exists() && !out.isDir()) {
        *error = QStringLiteral("输出位置“%1”不是文件夹").arg(shown(options.outputDir));
        return false;
    }
    const QString outFolder = folderIdentity(options.outputDir);
    for (const QString &folder : folders) {
        const QString inFolder = folderIdentity(folder);
        if (options.recursive ? within(outFolder, inFolder) : outFolder == inFolder) {
            *error = QStringLiteral("输出文件夹“%1”是输入的文件夹，原文档会被覆盖").arg(shown(options.outputDir));
            return false;
        }
    }
    QHash<QString, QString> byName;
    for (const QString &document : documents) {
        if (folderIdentity(QFileInfo(document).absolutePath()) == outFolder) {
            *error = QStringLiteral("输出文件夹“%1”是文档“%2”所在的文件夹，原文档会被覆盖")
                         .arg(shown(options.outputDir), shown(document));
            return false;
        }
        const QString name = QFileInfo(document).fileName();
        if (byName.contains(name)) {
            *error = QStringLiteral("“%1”与“%2”同名，在输出文件夹中会互相覆盖")
                         .arg(shown(byName.value(name)), shown(document));
            return false;
        }
        byName.insert(name, document);
    }
    return true;
}

BatchPlan refused(const QString &error)
{
    BatchPlan plan;
    plan.error = error;
    return plan;
}

} // namespace

QStringList wordDocumentsIn(const QString &folder, bool recursive)
{
    QStringList documents;
    const QFileInfoList entries = QDir(folder).entryInfoList();
    QStringList subfolders;
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            if (recursive && !entry.isSymLink() && entry.fileName() != QLatin1String(".")
                && entry.fileName() != QLatin1String(".."))
                subfolders << entry.filePath();
            continue;
        }
        if (!entry.isFile() || entry.fileName().startsWith(QLatin1String("~$")))
            continue;
        const QString filePath = entry.filePath();
        if (filePath.endsWith(QLatin1String(".doc")) || filePath.endsWith(QLatin1String(".docx")))
            documents << filePath;
    }
    for (const QString &subfolder : qAsConst(subfolders))
        documents << wordDocumentsIn(subfolder, true);
    return documents;
}

BatchPlan planBatch(const BatchOptions &options, QIODevice *standardInput)
{
    QStringList documents;
    QStringList folders;
    QVector<ReplacementPairs> pairsPer;
    QString error;
    if (!options.pairsFile.isEmpty()) {
        QByteArray bytes;
        if (!readSource(options.pairsFile, standardInput, QStringLiteral("关键字列表"), &bytes, &error))
            return refused(error);
        const KeywordListRead read = readKeywordList(bytes);
        if (!read.ok()) {
            const QString name = options.pairsFile == QLatin1String("-") ? QStringLiteral("标准输入")
                                                                          : shown(options.pairsFile);
            return refused(read.line > 0 ? QStringLiteral("%1：关键字列表第%2行%3").arg(name).arg(read.line).arg(read.error)
                                         : QStringLiteral("%1：%2").arg(name, read.error));
        }
        if (!gatherDocuments(options, &documents, &folders, &error))
            return refused(error);
        pairsPer.fill(read.pairs, documents.size());
    } else {
        QByteArray bytes;
        if (!readSource(options.matrixFile, nullptr, QStringLiteral("表格"), &bytes, &error))
            return refused(error);
        const KeywordMatrixRead read = readKeywordMatrix(bytes);
        if (!read.ok()) {
            return refused(read.line > 0
                               ? QStringLiteral("%1：表格第%2行%3").arg(shown(options.matrixFile)).arg(read.line).arg(read.error)
                               : QStringLiteral("%1：%2").arg(shown(options.matrixFile), read.error));
        }
        // A table names its documents from where it lies, so that it keeps working when the
        // folder holding both moves.
        const QDir base = QFileInfo(options.matrixFile).absoluteDir();
        for (int i = 0; i < read.documents.size(); ++i) {
            const QString path = QDir::cleanPath(base.filePath(read.documents.at(i)));
            if (!QFileInfo(path).isFile())
                return refused(QStringLiteral("%1：表格第1行第%2列的文档“%3”不存在")
                                   .arg(shown(options.matrixFile)).arg(i + 2).arg(shown(read.documents.at(i))));
            documents << path;
        }
        pairsPer = read.pairs;
    }

    if (!options.outputDir.isEmpty() && !checkOutputFolder(options, documents, folders, &error))
        return refused(error);

    BatchPlan plan;
    for (int i = 0; i < documents.size(); ++i) {
        DocumentTask task{documents.at(i), pairsPer.at(i)};
        task.search.allStories = options.allStories;
        if (options.dryRun) {
            task.output = DocumentTask::Output::Nothing;
        } else if (!options.outputDir.isEmpty()) {
            task.output = DocumentTask::Output::CopyTo;
            task.copyPath = QDir(options.outputDir).filePath(QFileInfo(documents.at(i)).fileName());
        }
        plan.tasks << task;
    }
    return plan;
}
