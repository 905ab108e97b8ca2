// Wording a document's failures for the result report, from what they carry as values.
#include "report/failurewords.h"

#include "engine/model/statusdetail.h"
#include "run/fileerror.h"

#include <QDir>
#include <QFileInfo>

namespace {

// What the user knows the operation as. Starting, showing and quitting the engine are our own
// bookkeeping: the user knows them as handling the document.
QString stepWords(const WordFailure &failure)
{
    // Arguments are read with value(), so a missing one becomes an empty string instead of an
    // out-of-range access.
    const QVariantList &a = failure.stepArguments;
    using Step = WordFailure::Step;
    switch (failure.step) {
    case Step::None: return QString();
    case Step::StartWord:
    case Step::SetVisible:
    case Step::ReadVisible:
    case Step::Quit: return QStringLiteral("处理文档");
    case Step::Open: return QStringLiteral("打开文档");
    // Both texts go into one arg() call, which fills the markers in a single pass. With chained
    // calls, a keyword that itself contains "%2" would have the replacement put inside it.
    case Step::Replace: return QStringLiteral("将“%1”替换为“%2”").arg(a.value(0).toString(), a.value(1).toString());
    case Step::Save: return QStringLiteral("保存文档");
    case Step::PrintPreview: return QStringLiteral("打印预览");
    case Step::AddDocument: return QStringLiteral("新建文档");
    case Step::CloseDocument: return QStringLiteral("关闭文档");
    case Step::SaveAs: return QStringLiteral("另存文档");
    case Step::Activate: return QStringLiteral("激活文档");
    case Step::Undo: return QStringLiteral("撤销");
    case Step::Redo: return QStringLiteral("重做");
    case Step::InsertPicture: return QStringLiteral("插入图片");
    case Step::CountTables: return QStringLiteral("读取表格数");
    case Step::GetTable: return QStringLiteral("读取表格");
    case Step::SelectCell: return QStringLiteral("选中单元格");
    case Step::AddTableRow: return QStringLiteral("添加表格行");
    case Step::SetCellFont: return QStringLiteral("设置单元格的字体");
    case Step::CountTableColumns: return QStringLiteral("读取表格列数");
    case Step::CountTableRows: return QStringLiteral("读取表格行数");
    case Step::ReadCell: return QStringLiteral("读取单元格");
    case Step::WriteCell: return QStringLiteral("写入单元格");
    case Step::Print: return QStringLiteral("打印");
    case Step::Find: return QStringLiteral("查找“%1”").arg(a.value(0).toString());
    }
    return QString();
}

// Adds the ideographic full stop (U+3002) only when the text does not already end with one, so a
// reason that is a whole sentence does not get two.
QString sentence(const QString &text)
{
    return text.endsWith(QChar(0x3002)) ? text : text + QChar(0x3002);
}

// "step失败：reason。", or the reason alone when no step is known.
QString stepFailed(const WordFailure &failure, const QString &reason)
{
    // For Step::Open and the reason "没有得到文档" this gives "打开文档失败：没有得到文档。".
    const QString step = stepWords(failure);
    return sentence(step.isEmpty() ? reason : QStringLiteral("%1失败：%2").arg(step, reason));
}

// What the seam itself caught, or a code with nothing more: the failure of the engine, not of
// the document, and said so.
QString seamReason(const WordFailure &failure)
{
    switch (failure.seamFault()) {
    case WordFailure::SeamFault::OutOfMemory: return QStringLiteral("内存不足，文档太大，无法处理");
    case WordFailure::SeamFault::Internal: return QStringLiteral("文档处理引擎内部出错");
    case WordFailure::SeamFault::NoSuchMember: return QStringLiteral("文档处理引擎不支持这项操作");
    case WordFailure::SeamFault::BadArguments: return QStringLiteral("文档处理引擎不接受这项操作的参数");
    case WordFailure::SeamFault::None: break;
    }
    return QStringLiteral("文档处理引擎报告了错误");
}

// The origin is settled first, since only a Server failure goes on to the detail. Then the
// engine's own status is preferred, and the seam's fault serves when that status is Ok.
QString sessionWords(const WordFailure &failure)
{
    switch (failure.origin) {
    case WordFailure::Origin::NotStarted: return QStringLiteral("无法启动文档处理引擎。");
    case WordFailure::Origin::NothingGiven:
        // Opening is told apart because what was not given there is the document itself; for other
        // steps it is some object the step needed.
        return stepFailed(failure, failure.step == WordFailure::Step::Open ? QStringLiteral("没有得到文档")
                                                                            : QStringLiteral("没有得到所需的对象"));
    case WordFailure::Origin::Server: break;
    }
    const EngineStatus status = statusFromDetail(failure.detail);
    if (status.code == EngineStatus::Ok)
        return stepFailed(failure, seamReason(failure));
    // The engine's sentence says what it was doing when it knew; else the step says it.
    const QString words = status.messageWithoutFile();
    // A status with an action already says what was being done, so putting the step in front would
    // say it twice. Without an action, stepFailed() supplies that part.
    return status.action == EngineStatus::Action::None ? stepFailed(failure, words) : words;
}

// The reason goes in brackets inside the sentence, so it should be a phrase without a full stop.
// An empty one drops the brackets altogether.
QString backupWords(const QString &why)
{
    return why.isEmpty() ? QStringLiteral("无法备份原文档，为免丢失原文档，未作任何修改。")
                         : QStringLiteral("无法备份原文档（%1），为免丢失原文档，未作任何修改。").arg(why);
}

} // namespace

// A cause outside the enumerators gives an empty string, which failuresWords() leaves out.
QString failureWords(const DocumentFailure &failure)
{
    switch (failure.cause) {
    case DocumentFailure::Session: return sessionWords(failure.session);
    case DocumentFailure::BackupNotMade: return backupWords(fileErrorPhrase(failure.fileError, failure.systemError));
    case DocumentFailure::BackupFolderNotMade:
        // The folder failure is itself the bracketed reason, so the user reads the same sentence
        // as for a failed backup, with the folder named in it.
        return backupWords(QStringLiteral("无法创建备份文件夹“%1”").arg(QDir::toNativeSeparators(failure.path)));
    case DocumentFailure::NoDocument: return QStringLiteral("打开文档失败：没有得到文档。");
    case DocumentFailure::ThreadRefused: return QStringLiteral("无法启动处理线程。");
    case DocumentFailure::CopyNotWritten:
        // The path is the copy's file, so it is cut back to its folder to match the wording.
        // Folder and reason are filled in one arg() call, which keeps a "%2" in a folder name as
        // it is.
        return QStringLiteral("无法写入输出文件夹“%1”（%2），原文档未作任何修改。")
            .arg(QDir::toNativeSeparators(QFileInfo(failure.path).absolutePath()),
                 fileErrorPhrase(failure.fileError, failure.systemError));
    case DocumentFailure::Unexpected: return QStringLiteral("处理时出现意外错误，文档可能未处理完。");
    }
    return QString();
}

// Repeats are judged by the finished wording, not by cause or values: failures worded A, B, A give
// AB. Two failures that differ only in details the words do not show are therefore said once. The
// texts are joined with nothing between them.
QString failuresWords(const QVector<DocumentFailure> &failures)
{
    QStringList said;
    for (const DocumentFailure &failure : failures) {
        const QString words = failureWords(failure);
        if (!words.isEmpty() && !said.contains(words))
            said << words;
    }
    return said.join(QString());
}
