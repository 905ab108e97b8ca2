#include "engine/model/documents.h"

#include "engine/model/document.h"

#include <QFileInfo>

Documents::Documents(std::shared_ptr<EngineSession> session) : EngineObject(std::move(session)) {}

int Documents::count() const
{
    return session().documents.size();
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
            session().active = open;
            return new Document(sessionPointer(), open);
        }
    }
    std::shared_ptr<OpenDocument> document;
    const EngineStatus status = OpenDocument::open(path, &document);
    if (!status) {
        raise(status.message);
        return nullptr;
    }
    session().documents.append(document);
    session().active = document;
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
        raise(status.message);
        return nullptr;
    }
    ++session().created;
    session().documents.append(document);
    session().active = document;
    return new Document(sessionPointer(), document);
}

QObject *Documents::Item(const QVariant &index)
{
    if (!checkRunning())
        return nullptr;
    bool isNumber = false;
    const int i = index.toInt(&isNumber);
    if (!isNumber || i < 1 || i > session().documents.size()) {
        raise(QStringLiteral("集合所要求的成员不存在（第 %1 个文档，共有 %2 个）。")
                  .arg(index.toString())
                  .arg(session().documents.size()));
        return nullptr;
    }
    return new Document(sessionPointer(), session().documents.at(i - 1));
}
