// The user's sentence for a status: the only place the engine's failures are worded.
#include "engine/base/status.h"

#include <QDir>

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// What went wrong when the failing layer said nothing more precise.
QString usualFault(EngineStatus::Code code)
{
    // There is no default case, so a compiler that checks enum switches can point out a new code
    // that has no words here.
    switch (code) {
    case EngineStatus::Ok: return QString();
    case EngineStatus::FileMissing: return QStringLiteral("找不到这个文件");
    case EngineStatus::FileUnreadable: return QStringLiteral("无法读取这个文件");
    case EngineStatus::EmptyFile: return QStringLiteral("文件是空的（0 字节）");
    case EngineStatus::NotZip:
    case EngineStatus::LegacyFormat: return QStringLiteral("它不是 Word 文档（.docx）");
    case EngineStatus::CorruptZip: return QStringLiteral("文件已损坏");
    case EngineStatus::Encrypted: return QStringLiteral("文档设有打开密码");
    case EngineStatus::NoMainDocument: return QStringLiteral("它不是 Word 文档");
    case EngineStatus::MalformedXml: return QStringLiteral("文件已损坏");
    case EngineStatus::ProtectedDocument: return QStringLiteral("文档设置了编辑限制");
    case EngineStatus::SignedDocument: return QStringLiteral("文档带有数字签名，修改会使签名失效");
    case EngineStatus::InvalidArgument: return QStringLiteral("参数无效");
    case EngineStatus::Unsupported: return QStringLiteral("暂不支持这项操作");
    // Seen only when the status has no fault of its own; writeFailure() in atomicfile.cpp sets
    // one, with the system's phrase in brackets when there is one.
    case EngineStatus::SaveFailed: return QStringLiteral("写入失败");
    case EngineStatus::InUse: return QStringLiteral("文件正被其他程序打开");
    case EngineStatus::ChangedOnDisk: return QStringLiteral("其他程序在此期间保存了这个文件");
    case EngineStatus::TooLarge: return QStringLiteral("文件中的内容过大");
    case EngineStatus::OfficeMissing: return QStringLiteral("处理 .doc 文档需要 LibreOffice，但没有安装");
    case EngineStatus::OfficeFailed: return QStringLiteral("LibreOffice 无法完成处理");
    case EngineStatus::OfficeTimedOut: return QStringLiteral("LibreOffice 处理超时");
    case EngineStatus::OfficeCrashed: return QStringLiteral("LibreOffice 意外退出");
    case EngineStatus::SessionEnded: return QStringLiteral("Word 已退出，无法继续操作");
    case EngineStatus::DocumentClosed: return QStringLiteral("文档已关闭");
    case EngineStatus::NoDocument: return QStringLiteral("没有打开的文档，此命令无效");
    case EngineStatus::NoSuchMember: return QStringLiteral("集合所要求的成员不存在");
    // restoreInterruptedSave() returns this code without a fault, so this text is what the user
    // reads: the file was put back, and the requested change still has to be made again.
    case EngineStatus::InterruptedSave:
        return QStringLiteral("上次保存这个文件时程序被中断，文件已恢复为那次保存之前的完整内容；本次未作修改，请再处理一次");
    }
    return QString();
}

// The opening half of the sentence, without a colon or full stop; message() adds those. An empty
// result means the body has to stand alone.
QString head(const EngineStatus &s)
{
    switch (s.action) {
    case EngineStatus::Action::Open:
        return s.file.isEmpty() ? QStringLiteral("无法打开文档") : QStringLiteral("无法打开“%1”").arg(shown(s.file));
    case EngineStatus::Action::Edit:
        return s.file.isEmpty() ? QStringLiteral("无法修改文档") : QStringLiteral("无法修改“%1”").arg(shown(s.file));
    case EngineStatus::Action::Create: return QStringLiteral("无法新建文档");
    case EngineStatus::Action::Save:
        return s.file.isEmpty() ? QStringLiteral("无法保存文档") : QStringLiteral("无法保存“%1”").arg(shown(s.file));
    case EngineStatus::Action::SaveCopy:
        return QStringLiteral("无法写出文档“%1”的副本“%2”").arg(shown(s.file), shown(s.target));
    case EngineStatus::Action::InsertPicture: return QStringLiteral("无法插入图片");
    case EngineStatus::Action::Print: return QStringLiteral("无法打印");
    case EngineStatus::Action::None: break;
    }
    // With no action the file itself becomes the subject, which is the case fileLeads() tests for;
    // the two must stay in step.
    return s.file.isEmpty() ? QString() : QStringLiteral("文件“%1”").arg(shown(s.file));
}

// "第 3 行第 17 列" with the fault after it, for a fault in XML.
QString where(const EngineStatus &s, const QString &fault)
{
    // Zero or a negative line means the position is unknown, so the fault is given without one.
    if (s.line <= 0)
        return fault;
    const QString position = QStringLiteral("第 %1 行第 %2 列").arg(s.line).arg(s.column);
    return fault.isEmpty() ? position : QStringLiteral("%1：%2").arg(position, fault);
}

// Whether the sentence starts "文件“a.docx”" (no action, a file known): damage then reads as that
// file's own predicate, "文件“a.docx”已损坏，其中的…", not "文件“a.docx”：文件已损坏，…".
bool fileLeads(const EngineStatus &s)
{
    return s.action == EngineStatus::Action::None && !s.file.isEmpty();
}

// The half that says why. A fault from the failing layer wins over the usual one, and a named part
// changes the grammar around it.
QString body(const EngineStatus &s)
{
    const QString fault = s.fault.isEmpty() ? usualFault(s.code) : s.fault;
    if (s.code == EngineStatus::MalformedXml && s.xmlError != XmlError::None && s.xmlError != XmlError::WrongRoot) {
        // Takes s.fault, not the fallback: the sentence already says the XML is malformed, and the
        // usual "文件已损坏" in brackets would only repeat the damage.
        const QString detail = where(s, s.fault);
        const QString remark = detail.isEmpty() ? QString() : QStringLiteral("（%1）").arg(detail);
        if (s.part.isEmpty())
            return QStringLiteral("XML 格式错误%1").arg(remark);
        return QStringLiteral("%1已损坏，其中的“%2”不是格式正确的 XML%3")
            .arg(fileLeads(s) ? QString() : QStringLiteral("文件"), s.part, remark);
    }
    if (s.part.isEmpty())
        return fault;
    // With a part, the fault says what is wrong with it: "其中的“word/styles.xml”无法解压".
    const bool damaged = s.code == EngineStatus::CorruptZip || s.code == EngineStatus::MalformedXml;
    // Must keep starting with "已损坏" when the file leads, because message() looks for exactly that
    // text to join the halves without a colon.
    const QString lead = !damaged ? QString() : fileLeads(s) ? QStringLiteral("已损坏，") : QStringLiteral("文件已损坏，");
    if (s.xmlError == XmlError::WrongRoot)
        return QStringLiteral("%1其中“%2”的%3").arg(lead, s.part, fault);
    // The part is the subject here, so the fallback is a bare predicate; usualFault() would put a
    // second subject, "文件", after the part's name.
    const QString said = s.fault.isEmpty() ? QStringLiteral("已损坏") : s.fault;
    return QStringLiteral("%1其中的“%2”%3").arg(lead, s.part, said);
}

// Looks for the full-width 。, ？ and ！ only; text ending in an ASCII full stop still gets a 。
// added.
bool endsSentence(const QString &text)
{
    return text.endsWith(QChar(0x3002)) || text.endsWith(QChar(0xFF1F)) || text.endsWith(QChar(0xFF01));
}

} // namespace

// Joins head() and body() into one sentence. Save on a.docx with the fault "写入失败" and
// fileUnchanged set gives "无法保存“a.docx”：写入失败。原文件未作任何改动。"
QString EngineStatus::message() const
{
    if (code == Ok)
        return QString();
    const QString start = head(*this);
    const QString what = body(*this);
    // An open document is known by its name: "文档“a.docx”已关闭".
    if (code == DocumentClosed && action == Action::None && !file.isEmpty() && fault.isEmpty())
        return QStringLiteral("文档“%1”已关闭。").arg(shown(file));
    // CorruptZip in word/styles.xml with the fault "无法解压" and no action gives
    // "文件“a.docx”已损坏，其中的“word/styles.xml”无法解压。"
    const bool predicate = fileLeads(*this) && what.startsWith(QStringLiteral("已损坏"));
    // Both halves go into one arg() call, which fills the places in a single pass: a file name
    // containing "%2" stays as it is, where chained calls would replace it.
    QString sentence = start.isEmpty() ? what : predicate ? start + what : QStringLiteral("%1：%2").arg(start, what);
    if (!endsSentence(sentence))
        sentence += QChar(0x3002);
    // A complete sentence with its own full stop, so it has to follow the check that closes the
    // first one.
    if (fileUnchanged)
        sentence += QStringLiteral("原文件未作任何改动。");
    return sentence;
}

// Clears the name on a copy, so this status keeps it and the wording adapts: "无法打开“a.docx”"
// becomes "无法打开文档". A path already written into the fault text stays.
QString EngineStatus::messageWithoutFile() const
{
    EngineStatus unnamed = *this;
    unnamed.file.clear();
    return unnamed.message();
}
