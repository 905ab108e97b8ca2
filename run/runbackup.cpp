// The per-run backup folder: creating it, listing what it keeps, undoing the run, pruning old runs.
#include "run/runbackup.h"

#include "engine/base/atomicfile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

#include <sys/stat.h>

namespace {

const QString manifestName = QStringLiteral("manifest.jsonl");
// The documents an undo of the run put back, one JSON string per line.
const QString undoneName = QStringLiteral("undone.jsonl");

// Run folders are named after the moment they were made, so that their names sort by age.
const QRegularExpression &runFolderPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{8}-\\d{6}-\\d{3}(-\\d+)?$"));
    return pattern;
}

// The backups hold the full content of every changed document, however private: their folders
// and files are the user's alone.
constexpr QFile::Permissions ownerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions ownerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;

// Run folder names in age order, the newest last; a suffix "-2" sorts after the folder it follows.
void sortByAge(QStringList *names)
{
    std::sort(names->begin(), names->end(), [](const QString &a, const QString &b) {
        const QString baseA = a.left(19), baseB = b.left(19);
        if (baseA != baseB)
            return baseA < baseB;
        return a.mid(20).toInt() < b.mid(20).toInt();
    });
}

QStringList runFolderNames(const QString &root)
{
    QStringList runs;
    for (const QString &name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (runFolderPattern().match(name).hasMatch())
            runs << name;
    }
    sortByAge(&runs);
    return runs;
}

QString identity(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

// `text` as a JSON string, quotes included, in UTF-8: what QJsonDocument writes for it, without
// building a document for every line of a list that grows by one line per changed document.
QByteArray jsonString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (uchar(c) < 0x20)
                out += "\\u00" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
    return out;
}

// "20260102-030405-006" as the user reads a moment.
QString runMoment(const QString &folder)
{
    const QDateTime time = QDateTime::fromString(QFileInfo(folder).fileName().left(19), QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QFileInfo(folder).fileName();
}

} // namespace

QString RunBackup::defaultRoot()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QStringLiteral("VelqorWORD/backups"));
}

std::shared_ptr<RunBackup> RunBackup::create(const QString &root, QString *error)
{
    if (root.isEmpty() || !QDir().mkpath(root) || !QFile::setPermissions(root, ownerOnlyFolder)) {
        *error = QStringLiteral("无法创建备份文件夹“%1”").arg(QDir::toNativeSeparators(root));
        return nullptr;
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QDir dir(root);
    QString name = stamp;
    for (int n = 2; dir.exists(name); ++n)
        name = QStringLiteral("%1-%2").arg(stamp).arg(n);
    if (!dir.mkdir(name) || !QFile::setPermissions(dir.filePath(name), ownerOnlyFolder)) {
        *error = QStringLiteral("无法创建备份文件夹“%1”").arg(QDir::toNativeSeparators(dir.filePath(name)));
        return nullptr;
    }
    return std::shared_ptr<RunBackup>(new RunBackup(dir.filePath(name)));
}

QStringList RunBackup::keptRuns(const QString &root)
{
    const QDir dir(root);
    QStringList folders;
    const QStringList names = runFolderNames(root);
    for (auto name = names.crbegin(); name != names.crend(); ++name)
        folders << dir.filePath(*name);
    return folders;
}

std::shared_ptr<RunBackup> RunBackup::open(const QString &folder, QString *error)
{
    const QDir dir(folder);
    QFile manifest(dir.filePath(manifestName));
    if (!manifest.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取备份清单“%1”").arg(QDir::toNativeSeparators(manifest.fileName()));
        return nullptr;
    }
    std::shared_ptr<RunBackup> backup(new RunBackup(dir.absolutePath()));
    int lineNumber = 0;
    while (!manifest.atEnd()) {
        const QByteArray raw = manifest.readLine();
        const QByteArray line = raw.trimmed();
        ++lineNumber;
        if (line.isEmpty())
            continue;
        QJsonParseError parse;
        const QJsonObject object = QJsonDocument::fromJson(line, &parse).object();
        // A program killed while it appended leaves its last line cut off: that document cannot
        // be undone, the ones before it still can.
        if (parse.error != QJsonParseError::NoError && !raw.endsWith('\n') && manifest.atEnd())
            break;
        const QString document = object.value(QStringLiteral("document")).toString();
        const QString backupName = object.value(QStringLiteral("backup")).toString();
        const QByteArray digest = QByteArray::fromHex(object.value(QStringLiteral("sha256AfterRun")).toString().toLatin1());
        // A backup name is a file of this folder, never a path that leads out of it.
        if (document.isEmpty() || backupName.isEmpty() || backupName.contains(QLatin1Char('/'))
            || backupName.startsWith(QLatin1Char('.')) || digest.size() != 32
            || !object.value(QStringLiteral("index")).isDouble()) {
            *error = QStringLiteral("备份清单“%1”第 %2 行无法识别")
                         .arg(QDir::toNativeSeparators(manifest.fileName()))
                         .arg(lineNumber);
            return nullptr;
        }
        backup->m_entries.append(Entry{object.value(QStringLiteral("index")).toInt(), QDir::fromNativeSeparators(document),
                                       dir.filePath(backupName), digest});
    }
    return backup;
}

RunBackup::RunBackup(const QString &folder) : m_folder(folder) {}

QString RunBackup::folder() const
{
    return m_folder;
}

QString RunBackup::backupFileFor(int index, const QString &documentPath) const
{
    return QDir(m_folder).filePath(
        QStringLiteral("%1-%2").arg(index + 1, 4, 10, QLatin1Char('0')).arg(QFileInfo(documentPath).fileName()));
}

bool RunBackup::recordChanged(int index, const QString &documentPath, const QString &backupFile,
                              const QByteArray &writtenDigest)
{
    m_entries.append(Entry{index, documentPath, backupFile, writtenDigest});
    return appendToManifest(m_entries.last());
}

bool RunBackup::hasChanges() const
{
    return !m_entries.isEmpty();
}

QStringList RunBackup::changedDocuments() const
{
    QStringList documents;
    QSet<QString> seen;
    for (const Entry &entry : m_entries) {
        if (!seen.contains(identity(entry.documentPath))) {
            seen.insert(identity(entry.documentPath));
            documents << entry.documentPath;
        }
    }
    return documents;
}

QStringList RunBackup::undoneDocuments() const
{
    QStringList documents;
    QFile file(QDir(m_folder).filePath(undoneName));
    if (!file.open(QIODevice::ReadOnly))
        return documents;
    while (!file.atEnd()) {
        const QString document =
            QJsonDocument::fromJson(file.readLine()).object().value(QStringLiteral("document")).toString();
        if (!document.isEmpty())
            documents << QDir::fromNativeSeparators(document);
    }
    return documents;
}

void RunBackup::recordUndone(const QStringList &documents) const
{
    QFile file(QDir(m_folder).filePath(undoneName));
    if (documents.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.setPermissions(ownerOnlyFile);
    for (const QString &document : documents)
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("document"), QDir::toNativeSeparators(document)}})
                       .toJson(QJsonDocument::Compact)
                   + '\n');
}

QHash<QString, QString> RunBackup::claimedByNewerRuns() const
{
    QHash<QString, QString> claimed;
    const QString self = QDir::cleanPath(QFileInfo(m_folder).absoluteFilePath());
    const QStringList runs = keptRuns(QFileInfo(self).absolutePath());
    // Runs are listed newest first: those before this one are newer.
    for (const QString &run : runs) {
        if (QDir::cleanPath(run) == self)
            return claimed;
        QString error;
        const std::shared_ptr<RunBackup> newer = open(run, &error);
        if (!newer)
            continue;  // nothing known of it: the check of the bytes alone holds for it
        QSet<QString> putBack;
        for (const QString &document : newer->undoneDocuments())
            putBack.insert(identity(document));
        for (const QString &document : newer->changedDocuments()) {
            const QString file = identity(document);
            if (!putBack.contains(file) && !claimed.contains(file))
                claimed.insert(file, run);
        }
    }
    // This run is not among the kept ones (its folder was moved or pruned): no newer run is known.
    return {};
}

void RunBackup::finish(int keep)
{
    m_manifest.reset();
    if (m_entries.isEmpty())
        QDir(m_folder).removeRecursively();
    prune(QFileInfo(m_folder).absolutePath(), keep);
}

RunBackup::UndoOutcome RunBackup::undo()
{
    return undoDocuments(true);
}

RunBackup::UndoOutcome RunBackup::undoPlan() const
{
    return undoDocuments(false);
}

RunBackup::UndoOutcome RunBackup::undoDocuments(bool write) const
{
    // One file may have been treated more than once (listed twice): its original is the backup
    // taken first, and what the run left is what the last treatment wrote.
    struct Target
    {
        QString documentPath;
        QString backupFile;
        QByteArray digest;
    };
    QList<Target> targets;
    QHash<QString, int> byFile;
    for (const Entry &entry : qAsConst(m_entries)) {
        const QString file = identity(entry.documentPath);
        auto found = byFile.constFind(file);
        if (found == byFile.constEnd()) {
            byFile.insert(file, targets.size());
            targets.append(Target{entry.documentPath, entry.backupFile, entry.digest});
        } else {
            targets[found.value()].digest = entry.digest;
        }
    }

    QSet<QString> undoneBefore;
    for (const QString &document : undoneDocuments())
        undoneBefore.insert(identity(document));
    const QHash<QString, QString> claimed = claimedByNewerRuns();

    UndoOutcome outcome;
    for (const Target &target : qAsConst(targets)) {
        const QString file = identity(target.documentPath);
        if (undoneBefore.contains(file)) {
            outcome.leftAlone << target.documentPath + QStringLiteral("\t已经撤销过");
            continue;
        }
        // Checked before the bytes: a newer run may have written exactly what this one did (it
        // changed the text back and forth), and its backup, not this one's, then holds the
        // document as the user last had it.
        const auto newer = claimed.constFind(file);
        if (newer != claimed.constEnd()) {
            outcome.leftAlone << target.documentPath
                                     + QStringLiteral("\t之后的替换（%1）又修改过此文档").arg(runMoment(newer.value()));
            continue;
        }
        QFile current(target.documentPath);
        if (!current.exists()) {
            outcome.leftAlone << target.documentPath + QStringLiteral("\t文件已不存在");
            continue;
        }
        if (!current.open(QIODevice::ReadOnly)) {
            outcome.leftAlone << target.documentPath + QStringLiteral("\t无法读取文件");
            continue;
        }
        struct stat st;
        const FileIdentity checked = ::fstat(current.handle(), &st) == 0 ? FileIdentity::of(st) : FileIdentity();
        const QByteArray now = QCryptographicHash::hash(current.readAll(), QCryptographicHash::Sha256);
        current.close();
        if (now != target.digest) {
            outcome.leftAlone << target.documentPath + QStringLiteral("\t替换之后文件又被修改过");
            continue;
        }
        if (!QFileInfo(target.backupFile).isReadable()) {
            outcome.leftAlone << target.documentPath + QStringLiteral("\t备份文件无法读取");
            continue;
        }
        if (!write) {
            outcome.restored << target.documentPath;
            continue;
        }
        QFile original(target.backupFile);
        if (!original.open(QIODevice::ReadOnly)) {
            outcome.leftAlone << target.documentPath + QStringLiteral("\t备份文件无法读取");
            continue;
        }
        const QByteArray bytes = original.readAll();
        original.close();
        // Put back as a save writes: atomically, in place where the save was (a file with other
        // hard links, or another user's), so links, owner and mode stay; and only if the file is
        // still the one just checked. A link keeps pointing at the file itself.
        const EngineStatus status = replaceFile(target.documentPath, bytes, checked);
        if (!status) {
            const QString why = status.code == EngineStatus::ChangedOnDisk ? QStringLiteral("替换之后文件又被修改过")
                                : status.fault.isEmpty()                    ? QStringLiteral("无法写入文件")
                                                                            : status.fault;
            outcome.leftAlone << target.documentPath + QLatin1Char('\t') + why;
            continue;
        }
        outcome.restored << target.documentPath;
    }
    if (write)
        recordUndone(outcome.restored);
    return outcome;
}

void RunBackup::prune(const QString &root, int keep)
{
    const QDir dir(root);
    const QStringList runs = runFolderNames(root);
    for (int i = 0; i + keep < runs.size(); ++i)
        QDir(dir.filePath(runs.at(i))).removeRecursively();
}

bool RunBackup::appendToManifest(const Entry &entry)
{
    // One line per document, appended as each is done: a run of thousands does not rewrite the
    // whole list each time, and a run cut short still leaves the lines it got to. The file stays
    // open for the run and is written unbuffered: each line reaches the file in one write, without
    // opening, narrowing and closing the file again for every document.
    if (!m_manifest) {
        auto file = std::make_unique<QFile>(QDir(m_folder).filePath(manifestName));
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)
            || !file->setPermissions(ownerOnlyFile))
            return false;
        m_manifest = std::move(file);
    }
    const QByteArray bytes = "{\"index\":" + QByteArray::number(entry.index)
                             + ",\"document\":" + jsonString(QDir::toNativeSeparators(entry.documentPath))
                             + ",\"backup\":" + jsonString(QFileInfo(entry.backupFile).fileName())
                             + ",\"sha256AfterRun\":\"" + entry.digest.toHex() + "\"}\n";
    if (m_manifest->write(bytes) == bytes.size())
        return true;
    // A failed write closes the list; the next document's line tries to open it anew.
    m_manifest.reset();
    return false;
}
