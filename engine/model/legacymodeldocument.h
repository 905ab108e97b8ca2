#pragma once

#include "engine/model/modeldocument.h"
#include "engine/office/legacydocument.h"

// A Word 97-2003 document as the model sees it, answered by LibreOffice: its main text, Find,
// Save and Close; tables, pictures, undo and writing it elsewhere are refused.
class LegacyModelDocument : public ModelDocument
{
public:
    explicit LegacyModelDocument(std::shared_ptr<LegacyDocument> document) : m_document(std::move(document)) {}

    QString fullName() const override { return m_document->fullName(); }
    QString name() const override { return m_document->name(); }
    bool hasFile() const override { return true; }
    bool isSaved() const override { return m_document->isSaved(); }
    bool isClosed() const override { return m_document->isClosed(); }
    void close() override { m_document->close(); }

    EngineStatus text(QString *out) override { return m_document->text(out); }
    EngineStatus find(const FindRequest &request, int *result) override;
    // LibreOffice serves the main text story alone here.
    EngineStatus stories(QVector<Story> *out) override;
    EngineStatus storyText(const Story &story, QString *out) override;
    EngineStatus findInStory(const Story &story, const FindRequest &request, int *result) override;
    EngineStatus countInStory(const Story &story, const FindRequest &request, int *count) override;
    EngineStatus tables(QVector<TableLayout> *out) override;
    EngineStatus cellText(const CellAddress &cell, QString *out) override;
    EngineStatus insertPicture(const Picture &picture, InsertedPicture *out) override;

    EngineStatus save() override { return m_document->save(); }
    EngineStatus unchangedSaveFailure() const override { return EngineStatus::ok(); }
    EngineStatus saveAs(const QString &path) override;
    EngineStatus writeCopy(const QString &path) const override;
    EngineStatus undo(int times, bool *done) override;
    EngineStatus redo(int times, bool *done) override;

private:
    // What a .doc cannot do here, `what` naming it.
    EngineStatus refuse(const QString &what) const;

    std::shared_ptr<LegacyDocument> m_document;
};
