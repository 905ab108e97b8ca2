#pragma once

#include <QString>

// The outcome of an engine operation: a code, and for a failure a plain Chinese message that
// names what failed and why (shown to the user as it stands).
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
    };

    Code code = Ok;
    QString message;

    explicit operator bool() const { return code == Ok; }
    static EngineStatus ok() { return {}; }
    static EngineStatus error(Code code, const QString &message) { return {code, message}; }
};
