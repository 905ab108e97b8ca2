#include "engine/model/modeldocument.h"

#include "engine/model/docxmodeldocument.h"
#include "engine/model/legacymodeldocument.h"
#include "engine/office/legacyformat.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool isWordBinary(const QString &path)
{
    // Reading a named pipe or a device blocks or never ends: what is not a plain file is left to the
    // package's checks, which refuse it without reading.
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !isCompoundFile(file.peek(8)))
        return false;
    // An encrypted .docx is a compound file too; telling it apart takes the whole directory.
    return isCompoundFile(file.readAll());
}

} // namespace

EngineStatus ModelDocument::open(const QString &path, std::shared_ptr<ModelDocument> *out)
{
    out->reset();
    if (isWordBinary(path)) {
        std::shared_ptr<LegacyDocument> legacy;
        const EngineStatus status = LegacyDocument::open(path, &legacy);
        if (status)
            *out = std::make_shared<LegacyModelDocument>(std::move(legacy));
        return status;
    }
    std::shared_ptr<DocxDocument> document;
    const EngineStatus status = DocxDocument::open(path, &document);
    if (status)
        *out = std::make_shared<DocxModelDocument>(std::move(document));
    return status;
}

EngineStatus ModelDocument::blank(const QString &name, std::shared_ptr<ModelDocument> *out)
{
    out->reset();
    std::shared_ptr<DocxDocument> document;
    const EngineStatus status = DocxDocument::blank(name, &document);
    if (status)
        *out = std::make_shared<DocxModelDocument>(std::move(document));
    return status;
}
