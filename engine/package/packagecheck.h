#pragma once

#include "engine/base/status.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

// What a file's first bytes say it is, for telling a user why a file is not a .docx package.
struct FileFormat
{
    enum Kind {
        Zip,               // a zip archive: may be a package, is looked at further
        EncryptedPackage,  // an OLE compound file holding an encrypted OOXML package
        Legacy,            // a legacy Word binary or another word-processing format
        Unknown,           // nothing we recognise
    };
    Kind kind = Unknown;
    QString description;   // the format's name for the user, e.g. "Word 97-2003 二进制文档（.doc）"
};

// Looks at the signature (and, for an OLE compound file, the names of its streams). `fileName`
// only decides how an unrecognised file is described: one named .doc is taken for a legacy
// document rather than for a random file.
FileFormat sniffFileFormat(const QByteArray &bytes, const QString &fileName);

// The stream and storage names of an OLE compound file; false when its sector chains cannot be
// followed (a damaged file).
bool oleEntryNames(const QByteArray &bytes, QStringList *names);

// One relationship of an OPC relationships part.
struct Relationship
{
    QString id;
    QString type;
    QString target;
    bool external = false;
};

namespace Opc {

extern const char *const relationshipsNamespace;
extern const char *const contentTypesNamespace;

// Relationship types, transitional first, then strict where the standard differs.
bool isOfficeDocumentRelationship(const QString &type);
bool isSettingsRelationship(const QString &type);
bool isSignatureOriginRelationship(const QString &type);
bool isSignatureRelationship(const QString &type);

// The main part content types of a WordprocessingML document, template and their macro-enabled
// forms (strict packages use the same ones).
bool isWordMainContentType(const QString &contentType);

// The part name a relationship target refers to, without the leading '/': relative targets are
// resolved against the folder of `sourcePart` ("" for the package's own relationships), '.' and
// '..' segments removed. Empty when the target climbs above the package root.
QString resolveTarget(const QString &sourcePart, const QString &target);
// Where the relationships of `partName` live: "word/_rels/document.xml.rels" for
// "word/document.xml", "_rels/.rels" for the package ("").
QString relationshipsPartName(const QString &partName);
// A part name with its %XX escapes decoded (UTF-8), as zip writers that do not escape store it.
QString percentDecoded(const QString &partName);

// Reads a relationships part. MalformedXml when it is not well-formed or carries a DTD (the kind
// in xmlError, the byte offset, line and column where the part is UTF-8, pugixml's words in
// libraryReason), or when its root is not Relationships in the OPC namespace (WrongRoot); the
// caller names the part.
EngineStatus parseRelationships(const QByteArray &xml, QVector<Relationship> *out);

// The content types of a package: Default by extension, Override by part name.
class ContentTypes
{
public:
    // Reads a content types part; fails as parseRelationships() does, the root being Types.
    EngineStatus parse(const QByteArray &xml);
    // The type of `partName` (no leading '/'): its Override, else the Default for its extension,
    // both compared without regard to ASCII case. Empty when neither applies.
    QString typeOf(const QString &partName) const;

private:
    QHash<QString, QString> defaults;   // lower-case extension -> type
    QHash<QString, QString> overrides;  // lower-case part name without '/' -> type
};

// Whether a settings part protects the document against editing (w:documentProtection with
// enforcement on and an edit restriction other than none, or w:writeProtection with a password).
// `*restriction` names what is allowed, for the user. MalformedXml as parseRelationships() gives
// it when the part is not well-formed; a root other than settings protects nothing.
EngineStatus settingsProtection(const QByteArray &xml, bool *isProtected, QString *restriction);

} // namespace Opc
