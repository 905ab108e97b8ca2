#pragma once

#include <QString>

#include <cstdint>

// Why a part is not well-formed XML, as pugixml's parse result tells it: one code per kind of
// fault, with the byte offset kept beside it in the status.
enum class XmlError : std::uint8_t {
    None,
    BadCharacter,       // not UTF-8, or a character XML 1.0 does not allow
    BadDeclaration,     // the XML declaration misplaced or malformed, or naming an encoding other than UTF-8
    Doctype,            // a DTD, refused on purpose: no entity is ever expanded or fetched
    BadComment,
    BadCdata,
    BadPi,              // a processing instruction
    UnknownMarkup,      // "<!" followed by none of the above
    BadName,            // a name or qualified name breaking the rules (first character, colons)
    BadStartTag,        // a stray "/", no space before an attribute
    BadAttribute,       // "=" or quotes missing, "<" in a value, the same attribute twice
    BadReference,       // an undefined entity or an invalid character reference
    BadText,            // "]]>" in text
    BadEndTag,          // an end tag with no element open, or without its ">"
    TagMismatch,        // an end tag naming another element than the open one
    BadNamespace,       // a prefix undeclared, a reserved prefix or namespace misused, a prefix declared empty
    OutsideRoot,        // text or a second element outside the root element
    NoRoot,             // no root element at all
    UnexpectedEnd,      // the input ends inside markup or before the root element closes
    WrongRoot,          // well-formed, but its root element is not the one the part must have
};

// The outcome of an engine operation. A failure carries a code and what is known of where it
// happened, each in a field of its own; every layer it passes through fills in what it knows
// (the scanner the position, the package the part, the document the file and what was being
// done) instead of wrapping the text of the layer below. message() is the one place that words
// it for the user.
struct EngineStatus
{
    enum Code {
        Ok,
        FileMissing,        // no such file
        FileUnreadable,     // exists but cannot be read
        EmptyFile,          // zero bytes
        NotZip,             // not a zip archive at all
        CorruptZip,         // a zip, but truncated or damaged
        Encrypted,          // a password-protected document (an OLE container holding an encrypted package)
        LegacyFormat,       // a binary .doc or another format that is not a .docx package
        NoMainDocument,     // a zip without a WordprocessingML main document part
        MalformedXml,       // a part that is not well-formed XML, or one carrying a DTD
        ProtectedDocument,  // protected against editing in its settings
        SignedDocument,     // carries a digital signature that an edit would break
        InvalidArgument,    // e.g. a replacement holding characters XML 1.0 cannot carry
        Unsupported,        // an option or member the engine does not implement
        SaveFailed,         // writing the file failed; the original is untouched
        InUse,              // another program has the document open (its lock file stands beside it)
        ChangedOnDisk,      // another program saved the document during the session; its save is kept
        TooLarge,           // a part that inflates past what the engine will hold in memory
        OfficeMissing,      // a .doc needs LibreOffice, and it is not installed
        OfficeFailed,       // LibreOffice could not be started, reported an error or broke the connection
        OfficeTimedOut,     // LibreOffice took too long and was ended
        OfficeCrashed,      // LibreOffice ended while it held the document; unsaved edits went with it
        SessionEnded,       // the application has quit: its objects answer nothing more
        DocumentClosed,     // the document was closed
        NoDocument,         // no document is open for a command that needs one
        NoSuchMember,       // an index outside a collection, or an object that is gone
        InterruptedSave,    // an earlier save of the document was cut off: its old bytes were put back
    };

    // What the engine was doing; the user's sentence starts from it.
    enum class Action : std::uint8_t { None, Open, Edit, Create, Save, SaveCopy, InsertPicture, Print };

    Code code = Ok;
    Action action = Action::None;
    QString file;            // the document, as the user knows its path
    QString part;            // the package part, e.g. "word/document.xml"
    QString target;          // SaveCopy: the copy's path
    int line = 0;            // in the part, from 1; 0 when not known
    int column = 0;
    qint64 offset = -1;      // byte offset in the part; -1 when not known
    XmlError xmlError = XmlError::None;
    QString fault;           // what is wrong, in the engine's own (Chinese) words, without file, part
                             // or position: a phrase, no closing punctuation
    QString libraryReason;   // a library's or the system's own words (often English): kept for
                             // tests and logs, never put in the user's sentence
    bool fileUnchanged = false;  // the file on disk is as it was before: the sentence ends saying so

    explicit operator bool() const { return code == Ok; }
    static EngineStatus ok() { return {}; }
    static EngineStatus error(Code code, const QString &fault = QString())
    {
        EngineStatus s;
        s.code = code;
        s.fault = fault;
        return s;
    }

    // Filling in what a layer knows of a failure; an earlier, closer value is kept, and a status
    // that is ok stays as it is, so a layer may pass on whatever it got.
    EngineStatus &during(Action a)
    {
        if (code != Ok && action == Action::None)
            action = a;
        return *this;
    }
    EngineStatus &inFile(const QString &path)
    {
        if (code != Ok && file.isEmpty())
            file = path;
        return *this;
    }
    EngineStatus &inPart(const QString &name)
    {
        if (code != Ok && part.isEmpty())
            part = name;
        return *this;
    }
    EngineStatus &leavingFileUnchanged()
    {
        fileUnchanged = code != Ok;
        return *this;
    }
    EngineStatus &because(const QString &libraryWords)
    {
        if (code != Ok && libraryReason.isEmpty())
            libraryReason = libraryWords;
        return *this;
    }

    // The sentence the user reads, in Chinese.
    QString message() const;
    // The same sentence for a place that names the file already (a row of the result report).
    QString messageWithoutFile() const;
};
