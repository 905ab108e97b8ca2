#pragma once

#include "engine/model/engineobject.h"

#include <QVariant>

// Word's Document object, over one open document of the session.
class Document : public EngineObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *Content READ content)
    Q_PROPERTY(QString FullName READ fullName)
    Q_PROPERTY(QString Name READ name)
    Q_PROPERTY(bool Saved READ saved)
    Q_PROPERTY(QObject *Tables READ tables)
    Q_PROPERTY(QObject *StoryRanges READ storyRanges)
public:
    // What the document's kind cannot do (a .doc: tables, undo, SaveAs) raises when asked.
    Document(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document);

    QObject *content();
    QString fullName();
    QString name();
    bool saved();
    QObject *tables();
    // Every story of the document, as Word's StoryRanges (a .doc has its main text alone here).
    QObject *storyRanges();

    // Writes the document in place; a document without changes is not written at all.
    Q_INVOKABLE void Save();
    // Closes the document; SaveChanges true (or left out) saves it first, false discards.
    Q_INVOKABLE void Close(const QVariant &saveChanges = QVariant(), const QVariant &originalFormat = QVariant(),
                           const QVariant &routeDocument = QVariant());
    // Makes this the session's active document.
    Q_INVOKABLE void Activate();
    // Takes back (or does again) the last Times edits of this session (1 when left out): each
    // replacement that changed something and each inserted picture is one. True when there were
    // that many to take back.
    Q_INVOKABLE bool Undo(const QVariant &times = QVariant());
    Q_INVOKABLE bool Redo(const QVariant &times = QVariant());
    // Writes the document as a .docx to FileName (".docx" added when it has no extension),
    // replacing a file that is there; the document is that file from then on. Left out,
    // FileName is the document's own file. Formats other than .docx (FileFormat 12 or 16) and
    // passwords raise and write nothing.
    Q_INVOKABLE void SaveAs(const QVariant &fileName = QVariant(), const QVariant &fileFormat = QVariant(),
                            const QVariant &lockComments = QVariant(), const QVariant &password = QVariant(),
                            const QVariant &addToRecentFiles = QVariant(), const QVariant &writePassword = QVariant(),
                            const QVariant &readOnlyRecommended = QVariant(),
                            const QVariant &embedTrueTypeFonts = QVariant(),
                            const QVariant &saveNativePictureFormat = QVariant(),
                            const QVariant &saveFormsData = QVariant(), const QVariant &saveAsAOCELetter = QVariant(),
                            const QVariant &encoding = QVariant(), const QVariant &insertLineBreaks = QVariant(),
                            const QVariant &allowSubstitutions = QVariant(), const QVariant &lineEnding = QVariant(),
                            const QVariant &addBiDiMarks = QVariant());
    // Word 2010's name for SaveAs, with CompatibilityMode last (ignored: we write one format).
    Q_INVOKABLE void SaveAs2(const QVariant &fileName = QVariant(), const QVariant &fileFormat = QVariant(),
                             const QVariant &lockComments = QVariant(), const QVariant &password = QVariant(),
                             const QVariant &addToRecentFiles = QVariant(), const QVariant &writePassword = QVariant(),
                             const QVariant &readOnlyRecommended = QVariant(),
                             const QVariant &embedTrueTypeFonts = QVariant(),
                             const QVariant &saveNativePictureFormat = QVariant(),
                             const QVariant &saveFormsData = QVariant(), const QVariant &saveAsAOCELetter = QVariant(),
                             const QVariant &encoding = QVariant(), const QVariant &insertLineBreaks = QVariant(),
                             const QVariant &allowSubstitutions = QVariant(), const QVariant &lineEnding = QVariant(),
                             const QVariant &addBiDiMarks = QVariant(), const QVariant &compatibilityMode = QVariant());

private:
    // False (with the failure raised) once the document is closed or the application quit.
    bool checkOpen() { return EngineObject::checkOpen(*m_document); }
    // Times as Word takes it: left out is 1; false (raised) when it is no number.
    bool stepCount(const QVariant &times, int *count);
    // Saves first when SaveChanges asks for it; false (raised) when saving failed.
    bool saveIfAsked(const QVariant &saveChanges);

    std::shared_ptr<ModelDocument> m_document;
};
