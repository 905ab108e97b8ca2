#include "engine/office/legacydocument.h"

#include "engine/office/legacyformat.h"
#include "engine/office/legacysupport.h"
#include "engine/office/officepool.h"
#include "engine/office/unostring.h"
#include "engine/office/writerdocument.h"
#include "engine/text/findpattern.h"
#include "engine/text/replacement.h"
#include "engine/text/textmatcher.h"
#include "engine/base/atomicfile.h"
#include "engine/package/officelock.h"

#include <com/sun/star/io/IOException.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Permission bits first: root may write anywhere, but a file its owner made read-only is not ours
// to change.
bool isWritable(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) < 0 || !(st.st_mode & S_IWUSR))
        return false;
    return ::access(name.constData(), W_OK) == 0;
}

// The file's identity now; invalid when it cannot be read.
FileIdentity identityOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) < 0)
        return FileIdentity();
    return FileIdentity::of(st);
}

// A failure of the office itself rather than of the document: the document was never opened.
bool isOfficeFailure(EngineStatus::Code code)
{
    return code == EngineStatus::OfficeMissing || code == EngineStatus::OfficeFailed
           || code == EngineStatus::OfficeTimedOut || code == EngineStatus::OfficeCrashed;
}

// A document refused before anything was done to it.
EngineStatus refusal(EngineStatus::Code code, EngineStatus::Action action, const QString &path, const QString &why)
{
    return EngineStatus::error(code, why).during(action).inFile(path);
}

} // namespace

EngineStatus LegacyDocument::open(const QString &path, std::shared_ptr<LegacyDocument> *out)
{
    out->reset();
    const QFileInfo info(path);
    if (!info.exists())
        return refusal(EngineStatus::FileMissing, EngineStatus::Action::Open, path, QString());
    if (!info.isDir()) {
        const EngineStatus locked = refuseIfOpenInOffice(info.absoluteFilePath(), EngineStatus::Action::Open);
        if (!locked)
            return EngineStatus(locked).during(EngineStatus::Action::Open).inFile(path);
    }
    // A document damaged by an in-place save that was cut off is first made whole again.
    if (!info.isDir()) {
        const EngineStatus restored = restoreInterruptedSave(info.absoluteFilePath());
        if (!restored)
            return EngineStatus(restored).during(EngineStatus::Action::Open).inFile(path);
    }
    // Taken before the first byte is read: a save by another program from here on shows.
    const FileIdentity identity = identityOf(path);
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        return refusal(EngineStatus::FileUnreadable, EngineStatus::Action::Open, path, QString()).because(file.errorString());
    const QByteArray bytes = file.readAll();
    file.close();

    const WordBinaryFormat format = wordBinaryFormat(bytes);
    switch (format.kind) {
    case WordBinaryFormat::Word97:
        break;
    case WordBinaryFormat::Word95:
        return refusal(EngineStatus::LegacyFormat, EngineStatus::Action::Edit, path,
                       QStringLiteral("它是 Word 6.0/95 文档，保存时只能存为 Word 97-2003 格式，会改变文件的格式，因此未作处理"));
    case WordBinaryFormat::Encrypted:
        return refusal(EngineStatus::Encrypted, EngineStatus::Action::Open, path, QStringLiteral("文档设置了打开密码（已加密）"));
    case WordBinaryFormat::Broken:
        return refusal(EngineStatus::FileUnreadable, EngineStatus::Action::Open, path,
                       QStringLiteral("文件已损坏（%1）").arg(format.detail));
    case WordBinaryFormat::NotWord:
        return refusal(EngineStatus::LegacyFormat, EngineStatus::Action::Open, path,
                       QStringLiteral("它是%1，不是 Word 文档").arg(format.detail));
    }
    if (!isWritable(info.absoluteFilePath()))
        return refusal(EngineStatus::SaveFailed, EngineStatus::Action::Edit, path,
                       QStringLiteral("文件是只读的，无法保存修改"))
            .leavingFileUnchanged();
    if (!isWritable(info.absolutePath()))
        return refusal(EngineStatus::SaveFailed, EngineStatus::Action::Edit, path,
                       QStringLiteral("所在的文件夹“%1”是只读的，无法保存修改").arg(shown(info.absolutePath())))
            .leavingFileUnchanged();
    QString whyNot;
    if (!legacyDocumentSupportAvailable(&whyNot))
        return refusal(EngineStatus::OfficeMissing, EngineStatus::Action::Open, path, whyNot);

    std::shared_ptr<LegacyDocument> document(new LegacyDocument);
    document->m_path = path;
    document->m_identity = identity;
    document->m_lease = OfficePool::global().acquire();
    document->m_hasComments = format.hasComments;
    if (format.hasComments) {
        // Its view would build a window for each comment as soon as the office's event loop
        // runs, which a GUI-less LibreOffice cannot do: its main thread is kept busy with our
        // calls from the load to the close.
        document->m_lease->takeMainThread();
        document->m_holdsMainThread = true;
    }
    document->m_document = std::make_unique<WriterDocument>();
    WriterDocument &loaded = *document->m_document;
    bool lost = false;
    const EngineStatus status = document->m_lease->run(
        [&](const OfficeConnection &office) {
            EngineStatus result = WriterDocument::load(office, path, &loaded);
            if (result)
                result = loaded.checkEditable();
            // What the office loaded must be what was checked: not a file another program was
            // writing meanwhile.
            if (result && identityOf(path) != identity)
                result = EngineStatus::error(EngineStatus::FileUnreadable,
                                             QStringLiteral("读取时它正被其他程序改写，请稍后再试"));
            if (!result && loaded.isLoaded())
                loaded.close();
            return result;
        },
        &lost);
    if (!status) {
        if (lost)
            document->m_document.reset();
        document->m_closed = true;
        EngineStatus refused = document->explained(status);
        return refused.during(isOfficeFailure(status.code) ? EngineStatus::Action::Open : EngineStatus::Action::Edit)
            .inFile(path);
    }
    document->m_generation = document->m_lease->generation();
    *out = document;
    return EngineStatus::ok();
}

LegacyDocument::LegacyDocument() = default;

EngineStatus LegacyDocument::explained(const EngineStatus &status) const
{
    QString cause;
    if (status.code != EngineStatus::OfficeCrashed || !m_hasComments || officeShowsComments(&cause))
        return status;
    EngineStatus named = status;
    named.fault = cause;
    return named;
}

LegacyDocument::~LegacyDocument()
{
    close();
}

QString LegacyDocument::name() const
{
    return QFileInfo(m_path).fileName();
}

EngineStatus LegacyDocument::onDocument(const std::function<EngineStatus(WriterDocument &)> &work)
{
    if (m_closed)
        return EngineStatus::error(EngineStatus::Unsupported, QStringLiteral("文档“%1”已关闭。").arg(name()));
    if (m_lost.code == EngineStatus::Ok && m_lease->generation() != m_generation) {
        m_lost = EngineStatus::error(EngineStatus::OfficeCrashed,
                                     QStringLiteral("LibreOffice 已重新启动，文档中未保存的修改已丢失"));
        m_lost.during(EngineStatus::Action::Edit).inFile(m_path).leavingFileUnchanged();
    }
    if (m_lost.code != EngineStatus::Ok)
        return m_lost;
    WriterDocument &document = *m_document;
    bool lost = false;
    const EngineStatus status = m_lease->run([&](const OfficeConnection &) { return work(document); }, &lost);
    if (lost) {
        // The document went with its office: every later step says the same.
        m_lost = explained(status);
        m_lost.during(EngineStatus::Action::Edit).inFile(m_path).leavingFileUnchanged();
        m_document.reset();
        return m_lost;
    }
    return status;
}

EngineStatus LegacyDocument::execute(const Story &story, const QString &findText, const QString &replaceText,
                                     const FindOptions &options, ReplaceMode mode, int *count)
{
    *count = 0;
    if (findText.isEmpty())
        return EngineStatus::error(EngineStatus::InvalidArgument, QStringLiteral("查找内容为空，文档未作任何修改。"));
    FindPattern pattern;
    Replacement replacement;
    const EngineStatus read = readSearchTexts(findText, replaceText, mode, &pattern, &replacement);
    if (!read)
        return read;
    if (!options.matchCase)
        replacement.followFoundCase();
    if (!isSearchable(findText))
        return EngineStatus::ok();
    const bool replace = mode != ReplaceMode::None;
    const bool all = mode != ReplaceMode::One;
    int done = 0;
    const EngineStatus status = onDocument([&](WriterDocument &document) {
        return document.replaceInStory(story, pattern, replacement, options, replace, all, &done);
    });
    if (!status)
        return status;
    *count = done;
    if (replace && done > 0)
        m_changed = true;
    return EngineStatus::ok();
}

EngineStatus LegacyDocument::stories(QVector<Story> *out)
{
    out->clear();
    return onDocument([&](WriterDocument &document) {
        for (const Story &story : document.stories())
            out->append(story);
        return EngineStatus::ok();
    });
}

EngineStatus LegacyDocument::storyText(const Story &story, QString *out)
{
    out->clear();
    return onDocument([&](WriterDocument &document) {
        *out = document.storyText(story);
        return EngineStatus::ok();
    });
}

EngineStatus LegacyDocument::text(QString *out)
{
    out->clear();
    return onDocument([&](WriterDocument &document) {
        *out = document.text();
        return EngineStatus::ok();
    });
}

EngineStatus LegacyDocument::save()
{
    if (m_closed)
        return EngineStatus::error(EngineStatus::Unsupported, QStringLiteral("文档“%1”已关闭。").arg(name()));
    if (!m_changed)
        return EngineStatus::ok();
    auto saveFailed = [this](const QString &why) {
        return refusal(EngineStatus::SaveFailed, EngineStatus::Action::Save, m_path, why).leavingFileUnchanged();
    };
    const QFileInfo info(m_path);
    // Another program's save since the open, or its hold on the file, stops the save before the
    // office writes anything; the file is checked again just before the rename.
    EngineStatus unsafe = checkUnchangedOnDisk(m_path, m_identity);
    if (unsafe)
        unsafe = refuseIfOpenInOffice(info.absoluteFilePath(), EngineStatus::Action::Save);
    if (!unsafe)
        return unsafe.during(EngineStatus::Action::Save).inFile(m_path);
    // Checked again: the file or its folder may have been made read-only since it was opened.
    if (!isWritable(info.absoluteFilePath()))
        return saveFailed(QStringLiteral("文件是只读的"));
    if (!isWritable(info.absolutePath()))
        return saveFailed(QStringLiteral("所在文件夹“%1”是只读的").arg(shown(info.absolutePath())));
    QTemporaryDir work(QDir(QDir::tempPath()).filePath(QStringLiteral("velqor-doc-XXXXXX")));
    if (!work.isValid())
        return saveFailed(QStringLiteral("无法创建临时文件夹")).because(work.errorString());
    const QString stored = work.filePath(QStringLiteral("document.doc"));
    EngineStatus status = onDocument([&](WriterDocument &document) {
        try {
            return document.storeAsWord97(stored);
        } catch (const css::io::IOException &e) {
            return EngineStatus::error(EngineStatus::SaveFailed, QStringLiteral("LibreOffice 无法写出文件")).because(toQString(e.Message));
        }
    });
    if (!status) {
        EngineStatus failed = status;
        failed.code = EngineStatus::SaveFailed;
        return failed.during(EngineStatus::Action::Save).inFile(m_path).leavingFileUnchanged();
    }
    QFile file(stored);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // What replaces the original must itself be a sound Word 97-2003 file.
    if (wordBinaryFormat(bytes).kind != WordBinaryFormat::Word97)
        return saveFailed(QStringLiteral("LibreOffice 写出的文件不是完整的 Word 97-2003 文档"));
    // The atomic write's status says itself whether the original was left as it was.
    FileIdentity identity;
    EngineStatus written = replaceFile(m_path, bytes, m_identity, &identity);
    if (!written) {
        if (written.code != EngineStatus::ChangedOnDisk && written.code != EngineStatus::InUse)
            written.code = EngineStatus::SaveFailed;
        return written.during(EngineStatus::Action::Save).inFile(m_path);
    }
    m_identity = identity;
    m_changed = false;
    return EngineStatus::ok();
}

void LegacyDocument::close()
{
    if (m_closed && !m_lease)
        return;
    m_closed = true;
    // Given back before the job that closes the document: the office's main thread goes after it.
    if (m_holdsMainThread && m_lease)
        m_lease->giveBackMainThread();
    m_holdsMainThread = false;
    if (m_document && m_lost.code == EngineStatus::Ok && m_lease && m_lease->generation() == m_generation) {
        WriterDocument &document = *m_document;
        bool lost = false;
        m_lease->run(
            [&](const OfficeConnection &) {
                document.close();
                return EngineStatus::ok();
            },
            &lost);
    }
    m_document.reset();
    m_lease.reset();
}
