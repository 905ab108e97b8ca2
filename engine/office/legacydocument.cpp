#include "engine/office/legacydocument.h"

#include "engine/office/legacyformat.h"
#include "engine/office/legacysupport.h"
#include "engine/office/officepool.h"
#include "engine/office/unostring.h"
#include "engine/office/writerdocument.h"
#include "engine/package/atomicfile.h"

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

EngineStatus refusal(EngineStatus::Code code, const QString &path, const QString &why)
{
    return EngineStatus::error(code, QStringLiteral("文件“%1”%2").arg(shown(path), why));
}

} // namespace

EngineStatus LegacyDocument::open(const QString &path, std::shared_ptr<LegacyDocument> *out)
{
    out->reset();
    const QFileInfo info(path);
    if (!info.exists())
        return EngineStatus::error(EngineStatus::FileMissing, QStringLiteral("找不到文件“%1”。").arg(shown(path)));
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        return refusal(EngineStatus::FileUnreadable, path, QStringLiteral("无法读取（%1）。").arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    file.close();

    const WordBinaryFormat format = wordBinaryFormat(bytes);
    switch (format.kind) {
    case WordBinaryFormat::Word97:
        break;
    case WordBinaryFormat::Word95:
        return refusal(EngineStatus::LegacyFormat, path,
                       QStringLiteral("是 Word 6.0/95 文档。保存时只能存为 Word 97-2003 格式，会改变文件的格式，因此未作处理。"));
    case WordBinaryFormat::Encrypted:
        return refusal(EngineStatus::Encrypted, path, QStringLiteral("设置了打开密码（已加密），无法处理。"));
    case WordBinaryFormat::Broken:
        return refusal(EngineStatus::FileUnreadable, path,
                       QStringLiteral("已损坏（%1），无法作为 Word 文档打开。").arg(format.detail));
    case WordBinaryFormat::NotWord:
        return refusal(EngineStatus::LegacyFormat, path, QStringLiteral("是%1，不是 Word 文档，无法处理。").arg(format.detail));
    }
    const QString unchanged = QStringLiteral("原文件未作任何改动。");
    if (!isWritable(info.absoluteFilePath()))
        return refusal(EngineStatus::SaveFailed, path, QStringLiteral("是只读的，无法保存修改。%1").arg(unchanged));
    if (!isWritable(info.absolutePath()))
        return refusal(EngineStatus::SaveFailed, path,
                       QStringLiteral("所在的文件夹“%1”是只读的，无法保存修改。%2").arg(shown(info.absolutePath()), unchanged));
    QString whyNot;
    if (!legacyDocumentSupportAvailable(&whyNot))
        return EngineStatus::error(EngineStatus::Unsupported, whyNot);

    std::shared_ptr<LegacyDocument> document(new LegacyDocument);
    document->m_path = path;
    document->m_lease = OfficePool::global().acquire();
    document->m_document = std::make_unique<WriterDocument>();
    WriterDocument &loaded = *document->m_document;
    bool lost = false;
    const EngineStatus status = document->m_lease->run(
        [&](const OfficeConnection &office) {
            EngineStatus result = WriterDocument::load(office, path, &loaded);
            if (result) {
                result = loaded.checkEditable();
                if (!result)
                    loaded.close();
            }
            return result;
        },
        &lost);
    if (!status) {
        if (lost)
            document->m_document.reset();
        document->m_closed = true;
        return status.code == EngineStatus::Unsupported
                   ? EngineStatus::error(status.code, QStringLiteral("无法打开“%1”：%2").arg(shown(path), status.message()))
                   : refusal(status.code, path, QStringLiteral("无法修改：%1").arg(status.message()));
    }
    document->m_generation = document->m_lease->generation();
    *out = document;
    return EngineStatus::ok();
}

LegacyDocument::LegacyDocument() = default;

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
    if (m_lost.isEmpty() && m_lease->generation() != m_generation)
        m_lost = QStringLiteral("LibreOffice 已重新启动，文档“%1”中未保存的修改已丢失，原文件未作任何改动。").arg(name());
    if (!m_lost.isEmpty())
        return EngineStatus::error(EngineStatus::Unsupported, m_lost);
    WriterDocument &document = *m_document;
    bool lost = false;
    const EngineStatus status = m_lease->run([&](const OfficeConnection &) { return work(document); }, &lost);
    if (lost) {
        m_lost = QStringLiteral("处理文档“%1”时出错，文档已无法继续处理（%2）原文件未作任何改动。").arg(name(), status.message());
        m_document.reset();
        return EngineStatus::error(status.code, m_lost);
    }
    return status;
}

EngineStatus LegacyDocument::execute(const QString &findText, const QString &replaceText, bool matchCase,
                                     bool matchWholeWord, Mode mode, int *count)
{
    *count = 0;
    if (findText.isEmpty())
        return EngineStatus::error(EngineStatus::InvalidArgument, QStringLiteral("查找内容为空，文档未作任何修改。"));
    const bool replace = mode != Mode::Find;
    const bool all = mode == Mode::ReplaceAll;
    int done = 0;
    const EngineStatus status = onDocument([&](WriterDocument &document) {
        return document.replace(findText, replaceText, matchCase, matchWholeWord, replace, all, &done);
    });
    if (!status)
        return status;
    *count = done;
    if (replace && done > 0)
        m_changed = true;
    return EngineStatus::ok();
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
    const QString unchanged = QStringLiteral("原文件未作任何改动。");
    // Checked again: the file or its folder may have been made read-only since it was opened.
    const QFileInfo info(m_path);
    if (!isWritable(info.absoluteFilePath()))
        return EngineStatus::error(EngineStatus::SaveFailed,
                                   QStringLiteral("无法保存“%1”：文件是只读的。%2").arg(shown(m_path), unchanged));
    if (!isWritable(info.absolutePath()))
        return EngineStatus::error(EngineStatus::SaveFailed, QStringLiteral("无法保存“%1”：所在文件夹“%2”是只读的。%3")
                                                                  .arg(shown(m_path), shown(info.absolutePath()), unchanged));
    QTemporaryDir work(QDir(QDir::tempPath()).filePath(QStringLiteral("velqor-doc-XXXXXX")));
    if (!work.isValid())
        return EngineStatus::error(EngineStatus::SaveFailed, QStringLiteral("无法保存“%1”：无法创建临时文件夹（%2）。%3")
                                                                  .arg(shown(m_path), work.errorString(), unchanged));
    const QString stored = work.filePath(QStringLiteral("document.doc"));
    EngineStatus status = onDocument([&](WriterDocument &document) {
        try {
            return document.storeAsWord97(stored);
        } catch (const css::io::IOException &e) {
            return EngineStatus::error(EngineStatus::SaveFailed, toQString(e.Message));
        }
    });
    if (!status)
        return EngineStatus::error(EngineStatus::SaveFailed,
                                   QStringLiteral("无法保存“%1”：%2 %3").arg(shown(m_path), status.message(), unchanged));
    QFile file(stored);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // What replaces the original must itself be a sound Word 97-2003 file.
    if (wordBinaryFormat(bytes).kind != WordBinaryFormat::Word97)
        return EngineStatus::error(EngineStatus::SaveFailed,
                                   QStringLiteral("无法保存“%1”：LibreOffice 写出的文件不是完整的 Word 97-2003 文档。%2")
                                       .arg(shown(m_path), unchanged));
    // The atomic write's fault says itself that the original was left as it was.
    const EngineStatus written = writeFileAtomically(m_path, bytes);
    if (!written)
        return EngineStatus::error(EngineStatus::SaveFailed,
                                   QStringLiteral("无法保存“%1”：%2。").arg(shown(m_path), written.fault))
            .because(written.libraryReason);
    m_changed = false;
    return EngineStatus::ok();
}

void LegacyDocument::close()
{
    if (m_closed && !m_lease)
        return;
    m_closed = true;
    if (m_document && m_lost.isEmpty() && m_lease && m_lease->generation() == m_generation) {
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
