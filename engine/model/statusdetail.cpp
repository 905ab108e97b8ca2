// An engine status to and from the detail of a failure raised through the automation seam.
#include "engine/model/statusdetail.h"

namespace {

// The detail's keys. Part of what clients read: renaming one breaks them.
const QString codeKey = QStringLiteral("code");
const QString actionKey = QStringLiteral("action");
const QString fileKey = QStringLiteral("file");
const QString partKey = QStringLiteral("part");
const QString targetKey = QStringLiteral("target");
const QString lineKey = QStringLiteral("line");
const QString columnKey = QStringLiteral("column");
const QString offsetKey = QStringLiteral("offset");
const QString xmlErrorKey = QStringLiteral("xmlError");
const QString faultKey = QStringLiteral("fault");
const QString libraryReasonKey = QStringLiteral("libraryReason");
const QString fileUnchangedKey = QStringLiteral("fileUnchanged");

// Every action that has a name, for statusFromDetail to search; None is left out because its name
// is empty. An action added to the switch below but not here would be written into a detail and
// then not recognised when read back.
constexpr EngineStatus::Action everyAction[] = {
    EngineStatus::Action::Open,     EngineStatus::Action::Edit,          EngineStatus::Action::Create,
    EngineStatus::Action::Save,     EngineStatus::Action::SaveCopy,      EngineStatus::Action::InsertPicture,
    EngineStatus::Action::Print,
};

// Both directions use these names: statusDetail writes them and statusFromDetail compares against
// them, so a changed name changes what is written and what is accepted together.
QString actionName(EngineStatus::Action action)
{
    switch (action) {
    // The empty name makes putText leave the key out, so a status without an action has no
    // "action" entry.
    case EngineStatus::Action::None: return QString();
    case EngineStatus::Action::Open: return QStringLiteral("Open");
    case EngineStatus::Action::Edit: return QStringLiteral("Edit");
    case EngineStatus::Action::Create: return QStringLiteral("Create");
    case EngineStatus::Action::Save: return QStringLiteral("Save");
    case EngineStatus::Action::SaveCopy: return QStringLiteral("SaveCopy");
    case EngineStatus::Action::InsertPicture: return QStringLiteral("InsertPicture");
    case EngineStatus::Action::Print: return QStringLiteral("Print");
    }
    return QString();
}

// Leaves the key out for an empty value. The reader gets an empty string from an absent key as
// well, so nothing is lost on the way back.
void putText(QVariantMap &detail, const QString &key, const QString &value)
{
    if (!value.isEmpty())
        detail.insert(key, value);
}

} // namespace

// Besides naming codes for the detail, this marks the end of the search in statusFromDetail, which
// stops at the first empty name. A code added in the middle without a case here would hide itself
// and all codes after it from that search.
QString statusCodeName(EngineStatus::Code code)
{
    switch (code) {
    case EngineStatus::Ok: return QString();
    case EngineStatus::FileMissing: return QStringLiteral("FileMissing");
    case EngineStatus::FileUnreadable: return QStringLiteral("FileUnreadable");
    case EngineStatus::EmptyFile: return QStringLiteral("EmptyFile");
    case EngineStatus::NotZip: return QStringLiteral("NotZip");
    case EngineStatus::CorruptZip: return QStringLiteral("CorruptZip");
    case EngineStatus::Encrypted: return QStringLiteral("Encrypted");
    case EngineStatus::LegacyFormat: return QStringLiteral("LegacyFormat");
    case EngineStatus::NoMainDocument: return QStringLiteral("NoMainDocument");
    case EngineStatus::MalformedXml: return QStringLiteral("MalformedXml");
    case EngineStatus::ProtectedDocument: return QStringLiteral("ProtectedDocument");
    case EngineStatus::SignedDocument: return QStringLiteral("SignedDocument");
    case EngineStatus::InvalidArgument: return QStringLiteral("InvalidArgument");
    case EngineStatus::Unsupported: return QStringLiteral("Unsupported");
    case EngineStatus::SaveFailed: return QStringLiteral("SaveFailed");
    case EngineStatus::InUse: return QStringLiteral("InUse");
    case EngineStatus::ChangedOnDisk: return QStringLiteral("ChangedOnDisk");
    case EngineStatus::TooLarge: return QStringLiteral("TooLarge");
    case EngineStatus::OfficeMissing: return QStringLiteral("OfficeMissing");
    case EngineStatus::OfficeFailed: return QStringLiteral("OfficeFailed");
    case EngineStatus::OfficeTimedOut: return QStringLiteral("OfficeTimedOut");
    case EngineStatus::OfficeCrashed: return QStringLiteral("OfficeCrashed");
    case EngineStatus::SessionEnded: return QStringLiteral("SessionEnded");
    case EngineStatus::DocumentClosed: return QStringLiteral("DocumentClosed");
    case EngineStatus::NoDocument: return QStringLiteral("NoDocument");
    case EngineStatus::NoSuchMember: return QStringLiteral("NoSuchMember");
    case EngineStatus::InterruptedSave: return QStringLiteral("InterruptedSave");
    }
    // Reached by a number past the last code; the empty result is what ends the loop in
    // statusFromDetail.
    return QString();
}

QVariantMap statusDetail(const EngineStatus &status)
{
    QVariantMap detail;
    // The code alone decides: with Ok the map stays empty, even if other fields of the status are
    // filled in.
    if (status.code == EngineStatus::Ok)
        return detail;
    detail.insert(codeKey, statusCodeName(status.code));
    putText(detail, actionKey, actionName(status.action));
    putText(detail, fileKey, status.file);
    putText(detail, partKey, status.part);
    putText(detail, targetKey, status.target);
    if (status.line > 0) {
        detail.insert(lineKey, status.line);
        detail.insert(columnKey, status.column);
    }
    // Offset 0 is a real position, the very first byte or character, so only a negative offset
    // counts as unknown.
    if (status.offset >= 0)
        detail.insert(offsetKey, status.offset);
    // Travels as a plain number, unlike the code and action, so the numbering of XmlError is part
    // of what clients read.
    if (status.xmlError != XmlError::None)
        detail.insert(xmlErrorKey, int(status.xmlError));
    putText(detail, faultKey, status.fault);
    putText(detail, libraryReasonKey, status.libraryReason);
    // Written only when true; an absent key reads back as false.
    if (status.fileUnchanged)
        detail.insert(fileUnchangedKey, true);
    return detail;
}

// Works backwards through the same name functions: the code is found first, and the other fields
// are filled in only if it is known.
EngineStatus statusFromDetail(const QVariantMap &detail)
{
    EngineStatus status;
    // An absent key gives an empty string, which matches nothing below because the loop visits
    // only codes with a name.
    const QString code = detail.value(codeKey).toString();
    // Codes are numbered without gaps from Ok on: the first without a name is past the last.
    for (int known = EngineStatus::Ok + 1; !statusCodeName(EngineStatus::Code(known)).isEmpty(); ++known) {
        if (statusCodeName(EngineStatus::Code(known)) == code)
            status.code = EngineStatus::Code(known);
    }
    // An unknown code ends here with the other entries ignored, so no ok status comes back
    // carrying a file, line or fault.
    if (status.code == EngineStatus::Ok)
        return status;
    const QString action = detail.value(actionKey).toString();
    // An absent or unknown name matches no entry and leaves the action as a new status has it.
    for (const EngineStatus::Action known : everyAction) {
        if (actionName(known) == action)
            status.action = known;
    }
    status.file = detail.value(fileKey).toString();
    status.part = detail.value(partKey).toString();
    status.target = detail.value(targetKey).toString();
    // An absent line or column reads as 0, the value statusDetail takes as no known line.
    status.line = detail.value(lineKey).toInt();
    status.column = detail.value(columnKey).toInt();
    // The default must be given here: without it an absent offset would read as 0, which is a real
    // position.
    status.offset = detail.value(offsetKey, qint64(-1)).toLongLong();
    const int xmlError = detail.value(xmlErrorKey).toInt();
    // The number comes from outside, so it is checked before the cast; one beyond WrongRoot is
    // ignored. An enumerator added after WrongRoot needs this limit moved.
    if (xmlError > int(XmlError::None) && xmlError <= int(XmlError::WrongRoot))
        status.xmlError = XmlError(xmlError);
    status.fault = detail.value(faultKey).toString();
    status.libraryReason = detail.value(libraryReasonKey).toString();
    status.fileUnchanged = detail.value(fileUnchangedKey).toBool();
    return status;
}
