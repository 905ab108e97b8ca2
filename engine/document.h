#pragma once

#include "engine/engineobject.h"

#include <QVariant>

// Word's Document object, over one open document of the session.
class Document : public EngineObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *Content READ content)
    Q_PROPERTY(QString FullName READ fullName)
    Q_PROPERTY(QString Name READ name)
    Q_PROPERTY(bool Saved READ saved)
public:
    Document(std::shared_ptr<EngineSession> session, std::shared_ptr<OpenDocument> document);

    QObject *content();
    QString fullName();
    QString name();
    bool saved();

    // Writes the document in place; a document without changes is not written at all.
    Q_INVOKABLE void Save();
    // Closes the document; SaveChanges true (or left out) saves it first, false discards.
    Q_INVOKABLE void Close(const QVariant &saveChanges = QVariant(), const QVariant &originalFormat = QVariant(),
                           const QVariant &routeDocument = QVariant());

private:
    // False (with the failure raised) once the document is closed or the application quit.
    bool checkOpen();

    std::shared_ptr<OpenDocument> m_document;
};
