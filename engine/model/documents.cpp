/*
 * Opens, creates and looks up the documents of a session. Opening and creating first get a
 * ModelDocument, then add it to the session, and return a new Document object over it; failures
 * are raised and give null.
 */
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
        raise(EngineStatus::error(EngineStatus::InvalidArgument, QStringLiteral("未指定要打开的文件"))
                  .during(EngineStatus::Action::Open));
        return nullptr;
    }
    // Looked up by canonical path, in which relative paths and links to one file come out the
    // same, so opening it again finds the document already held instead of loading a second copy.
    std::shared_ptr<ModelDocument> document = session().openAt(QFileInfo(path).canonicalFilePath());
    if (document) {
        session().active = document;
        return new Document(sessionPointer(), document);
    }
    const EngineStatus status = ModelDocument::open(path, &document);
    if (!status) {
        raise(status);
        return nullptr;
    }
    session().add(document);
    return new Document(sessionPointer(), document);
}

QObject *Documents::Add(const QVariant &templateName, const QVariant &newTemplate, const QVariant &documentType,
                        const QVariant &)
{
    if (!checkRunning())
        return nullptr;
    // Arguments left out convert to empty text, false and 0, so a plain Add() passes.
    if (!templateName.toString().isEmpty() || newTemplate.toBool() || documentType.toInt() != 0) {
        raise(EngineStatus::error(EngineStatus::Unsupported,
                                  QStringLiteral("暂不支持基于模板新建文档或新建其他类型的文档，只能新建空白文档"))
                  .during(EngineStatus::Action::Create));
        return nullptr;
    }
    std::shared_ptr<ModelDocument> document;
    // With 0 created so far the name is "文档1". The counter moves only after success, so a failed
    // attempt uses up no number.
    const EngineStatus status = ModelDocument::blank(QStringLiteral("文档%1").arg(session().created + 1), &document);
    if (!status) {
        raise(status);
        return nullptr;
    }
    ++session().created;
    session().add(document);
    return new Document(sessionPointer(), document);
}

QObject *Documents::Item(const QVariant &index)
{
    if (!checkRunning())
        return nullptr;
    bool isNumber = false;
    const int i = index.toInt(&isNumber);
    // With two documents open, 1 and 2 are valid and map to list positions 0 and 1.
    if (!isNumber || i < 1 || i > count()) {
        raise(EngineStatus::error(EngineStatus::NoSuchMember,
                                  QStringLiteral("集合所要求的成员不存在（第 %1 个文档，共有 %2 个）")
                                      .arg(index.toString())
                                      .arg(count())));
        return nullptr;
    }
    // Numbered in the order they were opened, as Word numbers them, whatever their kind.
    return new Document(sessionPointer(), session().documents.at(i - 1));
}
