#include "engine/model/inlineshapes.h"

#include "engine/document/inlinepicture.h"
#include "engine/document/picture.h"
#include "engine/model/inlineshape.h"

namespace {

constexpr double emuPerPoint = 12700;

} // namespace

InlineShapes::InlineShapes(std::shared_ptr<EngineSession> session, std::shared_ptr<OpenDocument> document)
    : EngineObject(std::move(session)), m_document(std::move(document))
{
}

QObject *InlineShapes::AddPicture(const QVariant &fileName, const QVariant &linkToFile, const QVariant &,
                                  const QVariant &range)
{
    if (!checkRunning())
        return nullptr;
    if (m_document->isClosed()) {
        raise(QStringLiteral("文档“%1”已关闭。").arg(m_document->name()));
        return nullptr;
    }
    // A linked picture lives outside the document and would not travel with it.
    if (linkToFile.toBool()) {
        raise(QStringLiteral("暂不支持链接到文件的图片，图片只能嵌入文档。文档未作修改。"));
        return nullptr;
    }
    if (range.isValid() && !(range.type() == QVariant::String && range.toString().isEmpty())) {
        raise(QStringLiteral("暂不支持指定插入位置（Range），图片只能插在选定位置。文档未作修改。"));
        return nullptr;
    }
    Picture picture;
    EngineStatus status = Picture::read(fileName.toString(), &picture);
    if (!status) {
        raise(status.message());
        return nullptr;
    }
    InlinePicture inserted;
    status = InlinePicture::prepare(*m_document, picture, &inserted);
    if (status)
        status = m_document->edit(inserted.mainXml, inserted.parts);
    if (!status) {
        raise(status.message());
        return nullptr;
    }
    return new InlineShape(inserted.widthEmu / emuPerPoint, inserted.heightEmu / emuPerPoint);
}
