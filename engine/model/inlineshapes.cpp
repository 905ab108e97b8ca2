/*
 * Puts a picture file into the document and returns its size as an InlineShape. The arguments are
 * checked, the file is read, and only then is the document touched, so an earlier failure leaves
 * it unchanged.
 */
#include "engine/model/inlineshapes.h"

#include "engine/document/picture.h"
#include "engine/model/inlineshape.h"

InlineShapes::InlineShapes(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document)
    : EngineObject(std::move(session)), m_document(std::move(document))
{
}

QObject *InlineShapes::AddPicture(const QVariant &fileName, const QVariant &linkToFile, const QVariant &,
                                  const QVariant &range)
{
    if (!checkOpen(*m_document))
        return nullptr;
    auto refuse = [this](const QString &fault) {
        raise(EngineStatus::error(EngineStatus::Unsupported, fault).during(EngineStatus::Action::InsertPicture));
    };
    // A linked picture lives outside the document and would not travel with it.
    if (linkToFile.toBool()) {
        refuse(QStringLiteral("暂不支持链接到文件的图片，图片只能嵌入文档，文档未作修改"));
        return nullptr;
    }
    // An empty string counts as a Range left out, so callers can fill the position without naming
    // a place.
    if (range.isValid() && !(range.type() == QVariant::String && range.toString().isEmpty())) {
        refuse(QStringLiteral("暂不支持指定插入位置（Range），图片只能插在选定位置，文档未作修改"));
        return nullptr;
    }
    Picture picture;
    EngineStatus status = Picture::read(fileName.toString(), &picture);
    InsertedPicture inserted;
    // Insertion runs only after a good read; status then carries whichever step failed first to
    // the one raise below.
    if (status)
        status = m_document->insertPicture(picture, &inserted);
    if (!status) {
        raise(status);
        return nullptr;
    }
    return new InlineShape(inserted.widthPoints, inserted.heightPoints);
}
