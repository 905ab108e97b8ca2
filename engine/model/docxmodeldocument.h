/*
 * Fits a DocxDocument to the ModelDocument interface, so callers can work without knowing the
 * document's kind. Calls whose terms already agree are passed straight through here, while those
 * that convert text, results or units are defined in the source file. The adapter keeps no state
 * besides the pointer, so the saved and closed states are always the engine's own.
 */
#pragma once

#include "engine/document/docxdocument.h"
#include "engine/model/modeldocument.h"

// A .docx (or a new document) as the model sees it, answered by the built-in engine.
class DocxModelDocument : public ModelDocument
{
public:
    // The pointer must not be null, as the overrides use it unchecked.
    explicit DocxModelDocument(std::shared_ptr<DocxDocument> document) : m_document(std::move(document)) {}

    QString fullName() const override { return m_document->fullName(); }
    QString name() const override { return m_document->name(); }
    bool hasFile() const override { return m_document->hasFile(); }
    bool isSaved() const override { return m_document->isSaved(); }
    bool isClosed() const override { return m_document->isClosed(); }
    // The engine object is kept after closing, so isClosed() can still be asked.
    void close() override { m_document->close(); }

    EngineStatus text(QString *out) override;
    EngineStatus find(const FindRequest &request, int *result) override;
    EngineStatus stories(QVector<Story> *out) override { return m_document->stories(out); }
    EngineStatus storyText(const Story &story, QString *out) override;
    EngineStatus findInStory(const Story &story, const FindRequest &request, int *result) override;
    EngineStatus countInStory(const Story &story, const FindRequest &request, int *count) override;
    EngineStatus tables(QVector<TableLayout> *out) override;
    EngineStatus cellText(const CellAddress &cell, QString *out) override;
    EngineStatus insertPicture(const Picture &picture, InsertedPicture *out) override;

    EngineStatus save() override { return m_document->save(); }
    EngineStatus unchangedSaveFailure() const override { return m_document->unchangedSaveFailure(); }
    EngineStatus saveAs(const QString &path) override { return m_document->saveAs(path); }
    // Const, unlike saveAs(), so it can be called through a const document.
    EngineStatus writeCopy(const QString &path) const override { return m_document->writeCopy(path); }
    EngineStatus undo(int times, bool *done) override;
    EngineStatus redo(int times, bool *done) override;

private:
    std::shared_ptr<DocxDocument> m_document;
};
