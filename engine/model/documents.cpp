#include "engine/model/documents.h"

#include "engine/model/document.h"
#include "engine/office/legacyformat.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Word 97-2003 documents go to LibreOffice, whatever their name; everything else (a .docx named
// .doc included) to the built-in engine, which also explains the formats nobody here edits.
bool isWordBinary(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !isCompoundFile(file.peek(8)))
        return false;
    // An encrypted .docx is a compound file too; telling it apart takes the whole directory.
    return isCompoundFile(file.readAll());
}

} // namespace

Documents::Documents(std::shared_ptr<EngineSession> session) : EngineObject(std::move(session)) {}

int Documents::count() const
{
    return session().count();
}

QObject *Documents::Open(const QVariant &fileName, const QVariant &, const QVariant &, const QVariant &)
{
    if (!checkRunning())
        return nullptr;
    const QString path = fileName.toString();
    if (path.isEmpty()) {
        raise(QStringLiteral("未指定要打开的文件。"));
        return nullptr;
    }
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (const std::shared_ptr<OpenDocument> &open : session().documents) {
        if (!canonical.isEmpty() && open->hasFile() && QFileInfo(open->fullName()).canonicalFilePath() == canonical) {
            session().activate(open);
            return new Document(sessionPointer(), open);
        }
    }
    for (const std::shared_ptr<LegacyDocument> &open : session().legacyDocuments) {
        if (!canonical.isEmpty() && QFileInfo(open->fullName()).canonicalFilePath() == canonical) {
            session().activate(open);
            return new Document(sessionPointer(), open);
        }
    }
    if (isWordBinary(path)) {
        std::shared_ptr<LegacyDocument> legacy;
        const EngineStatus status = LegacyDocument::open(path, &legacy);
        if (!status) {
            raise(status.message());
            return nullptr;
        }
        session().legacyDocuments.append(legacy);
        session().activate(legacy);
        return new Document(sessionPointer(), legacy);
    }
    std::shared_ptr<OpenDocument> document;
    const EngineStatus status = OpenDocument::open(path, &document);
    if (!status) {
        raise(status.message());
        return nullptr;
    }
    session().documents.append(document);
    session().activate(document);
    return new Document(sessionPointer(), document);
}

QObject *Documents::Add(const QVariant &templateName, const QVariant &newTemplate, const QVariant &documentType,
                        const QVariant &)
{
    if (!checkRunning())
        return nullptr;
    if (!templateName.toString().isEmpty() || newTemplate.toBool() || documentType.toInt() != 0) {
        raise(QStringLiteral("暂不支持基于模板新建文档或新建其他类型的文档，只能新建空白文档。"));
        return nullptr;
    }
    std::shared_ptr<OpenDocument> document;
    const EngineStatus status =
        OpenDocument::blank(QStringLiteral("文档%1").arg(session().created + 1), &document);
    if (!status) {
        raise(status.message());
        return nullptr;
    }
    ++session().created;
    session().documents.append(document);
    session().activate(document);
    return new Document(sessionPointer(), document);
}

QObject *Documents::Item(const QVariant &index)
{
    if (!checkRunning())
        return nullptr;
    bool isNumber = false;
    const int i = index.toInt(&isNumber);
    if (!isNumber || i < 1 || i > session().count()) {
        raise(QStringLiteral("集合所要求的成员不存在（第 %1 个文档，共有 %2 个）。")
                  .arg(index.toString())
                  .arg(session().count()));
        return nullptr;
    }
    // The .docx documents first, then the .doc ones, each in the order they were opened.
    if (i <= session().documents.size())
        return new Document(sessionPointer(), session().documents.at(i - 1));
    return new Document(sessionPointer(), session().legacyDocuments.at(i - 1 - session().documents.size()));
}
