/*
 * Implements the application object on top of a session that it shares with the collection,
 * document and selection objects it hands out. Calls first check that the session is still
 * running, and those needing a document also check that one is active; a failed check leaves the
 * method without acting. Quit saves on request, closes every document and marks the session as
 * ended. PrintOut turns its loosely typed arguments into a PrintJob, refusing what it cannot
 * honour before anything is written, then runs the job on a temporary copy or on a file from disk.
 */
#include "engine/model/application.h"

#include "engine/model/document.h"
#include "engine/model/documents.h"
#include "engine/model/selection.h"
#include "engine/print/printing.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Left out, or empty text as a caller passing every position fills the ones it does not use.
bool given(const QVariant &value)
{
    // A number or boolean counts as given even when it is 0 or false; only an invalid variant or
    // blank text counts as left out.
    return value.isValid() && !(value.type() == QVariant::String && value.toString().trimmed().isEmpty());
}

// Word's WdPrintOutRange.
enum PrintRange { PrintAllDocument = 0, PrintSelection = 1, PrintCurrentPage = 2, PrintFromTo = 3, PrintRangeOfPages = 4 };

} // namespace

Application::Application() : EngineObject(std::make_shared<EngineSession>()) {}

bool Application::visible() const
{
    return session().visible;
}

void Application::setVisible(bool visible)
{
    if (checkRunning())
        session().visible = visible;
}

QObject *Application::documents()
{
    if (!checkRunning())
        return nullptr;
    // Each call makes a new wrapper, but all of them work on the same session, so its state is
    // never held in the wrapper itself.
    return new Documents(sessionPointer());
}

QObject *Application::activeDocument()
{
    if (!checkActive())
        return nullptr;
    return new Document(sessionPointer(), session().active);
}

QObject *Application::selection()
{
    if (!checkActive())
        return nullptr;
    return new Selection(sessionPointer(), session().active);
}

// Raises NoDocument itself when nothing is active, so callers just return null on false.
bool Application::checkActive()
{
    if (!checkRunning())
        return false;
    if (session().active)
        return true;
    raise(EngineStatus::error(EngineStatus::NoDocument));
    return false;
}

// Failed saves are collected instead of ending the loop, so one bad document does not stop the
// others from being saved. They are raised only after the session has been torn down: an error
// from here does not mean that Quit was cancelled.
void Application::Quit(const QVariant &saveChanges, const QVariant &, const QVariant &)
{
    if (!checkRunning())
        return;
    QVector<EngineStatus> failures;
    if (saveChangesRequested(saveChanges)) {
        for (const std::shared_ptr<ModelDocument> &document : session().documents) {
            // A save that failed and is tried again unchanged fails again for the same reason: the
            // caller heard it once already.
            const QString reported = document->unchangedSaveFailure().message();
            // The earlier failure's message was copied before this call because saving may change
            // what the document remembers.
            const EngineStatus status = document->save();
            if (!status && status.message() != reported)
                failures << status;
        }
    }
    // Closing waits until every save has been tried.
    for (const std::shared_ptr<ModelDocument> &document : session().documents)
        document->close();
    session().documents.clear();
    session().active.reset();
    session().quit = true;
    // A single failure is raised as the status it is; several are merged into one text, one
    // message to a line.
    if (failures.size() == 1) {
        raise(failures.first());
    } else if (!failures.isEmpty()) {
        QStringList messages;
        for (const EngineStatus &failure : failures)
            messages << failure.message();
        raise(messages.join(QLatin1Char('\n')));
    }
}

void Application::PrintOut(const QVariant &, const QVariant &append, const QVariant &range,
                           const QVariant &outputFileName, const QVariant &from, const QVariant &to,
                           const QVariant &item, const QVariant &copies, const QVariant &pages,
                           const QVariant &pageType, const QVariant &printToFile, const QVariant &collate,
                           const QVariant &fileName, const QVariant &, const QVariant &manualDuplexPrint,
                           const QVariant &printZoomColumn, const QVariant &printZoomRow,
                           const QVariant &printZoomPaperWidth, const QVariant &printZoomPaperHeight)
{
    if (!checkRunning())
        return;
    // Raises a type mismatch and returns false when the value does not convert. The output is
    // overwritten with 0 in that case, so callers must return at once and not go on with their
    // default.
    auto number = [this](const QVariant &value, const char *name, int *out) {
        bool ok = false;
        *out = value.toInt(&ok);
        if (!ok)
            raise(EngineStatus::error(EngineStatus::InvalidArgument,
                                      QStringLiteral("参数 %1 应为数字，而不是“%2”").arg(QLatin1String(name), value.toString()))
                      .during(EngineStatus::Action::Print),
                  AutomationCode::TypeMismatch);
        return ok;
    };
    auto refuse = [this](const QString &what) {
        raise(EngineStatus::error(EngineStatus::Unsupported, QStringLiteral("%1，未打印任何内容").arg(what))
                  .during(EngineStatus::Action::Print));
    };

    if (given(append) && append.toBool())
        return refuse(QStringLiteral("暂不支持追加到已有的打印文件（Append）"));
    int value = 0;
    if (given(item)) {
        if (!number(item, "Item", &value))
            return;
        if (value != 0)
            return refuse(QStringLiteral("只能打印文档内容，暂不支持打印其他项目（Item=%1）").arg(value));
    }
    if (given(pageType)) {
        if (!number(pageType, "PageType", &value))
            return;
        if (value != 0)
            return refuse(QStringLiteral("暂不支持只打印奇数页或偶数页（PageType=%1）").arg(value));
    }
    if (given(manualDuplexPrint) && manualDuplexPrint.toBool())
        return refuse(QStringLiteral("暂不支持手动双面打印"));
    // Text that is no number converts to 0 here and is let through like an unused zoom argument.
    for (const QVariant &zoom : {printZoomColumn, printZoomRow, printZoomPaperWidth, printZoomPaperHeight}) {
        if (given(zoom) && zoom.toInt() != 0)
            return refuse(QStringLiteral("暂不支持缩放打印（PrintZoom）"));
    }

    PrintJob job;
    // Pages alone implies a range of pages, but an explicit Range wins: with Range 0 and Pages
    // "2-3" the whole document is printed.
    int rangeKind = given(pages) ? PrintRangeOfPages : PrintAllDocument;
    if (given(range) && !number(range, "Range", &rangeKind))
        return;
    switch (rangeKind) {
    case PrintAllDocument:
        break;
    case PrintSelection:
        return refuse(QStringLiteral("选定内容是文档开头的插入点，不包含任何内容"));
    case PrintCurrentPage:
        job.pages = QStringLiteral("1");
        break;
    case PrintFromTo: {
        // From defaults to page 1. The 0 in last never reaches the job, since a missing To is
        // refused below; To 5 without From gives "1-5".
        int first = 1;
        int last = 0;
        if ((given(from) && !number(from, "From", &first)) || (given(to) && !number(to, "To", &last)))
            return;
        if (!given(to))
            return refuse(QStringLiteral("按起止页打印（wdPrintFromTo）时需要给出终止页（To）"));
        job.pages = QStringLiteral("%1-%2").arg(first).arg(last);
        break;
    }
    case PrintRangeOfPages:
        job.pages = pages.toString();
        break;
    default:
        return refuse(QStringLiteral("打印范围（Range=%1）无效").arg(rangeKind));
    }
    if (given(copies) && !number(copies, "Copies", &job.copies))
        return;
    // Copies are collated unless the caller explicitly says otherwise.
    job.collate = !given(collate) || collate.toBool();
    if (given(printToFile) && printToFile.toBool()) {
        job.outputFile = outputFileName.toString().trimmed();
        if (job.outputFile.isEmpty())
            return refuse(QStringLiteral("打印到文件（PrintToFile）时需要给出输出文件名（OutputFileName）"));
        job.outputFile = QDir::fromNativeSeparators(job.outputFile);
    }

    // Word prints a document as the user sees it, unsaved changes and all: the active one, or the
    // one FileName names when it is open; a file that is not open is printed as it is on disk.
    std::shared_ptr<ModelDocument> document = session().active;
    // FileName replaces the active document even when no open document matches it. The job then
    // keeps the path and title set here, and the copying below is skipped.
    if (given(fileName)) {
        const QString path = QDir::fromNativeSeparators(fileName.toString().trimmed());
        // Looking up the canonical path lets a relative path or a symbolic link find the document
        // that is already open.
        document = session().openAt(QFileInfo(path).canonicalFilePath());
        job.documentFile = path;
        job.title = QFileInfo(path).fileName();
    } else if (!document) {
        raise(EngineStatus::error(EngineStatus::NoDocument).during(EngineStatus::Action::Print));
        return;
    }
    // The folder is deleted when this object goes out of scope, so it has to live in the
    // function's outer block until the job has run.
    QTemporaryDir copy(QDir(QDir::tempPath()).filePath(QStringLiteral("velqor-printdoc-XXXXXX")));
    if (document) {
        if (!copy.isValid()) {
            raise(EngineStatus::error(EngineStatus::SaveFailed, QStringLiteral("无法创建临时文件夹"))
                      .during(EngineStatus::Action::Print)
                      .because(copy.errorString()));
            return;
        }
        const QString copyPath = copy.filePath(QStringLiteral("document.docx"));
        // Writing a copy prints unsaved changes without touching the user's own file.
        EngineStatus status = document->writeCopy(copyPath);
        // A document that cannot write a copy of itself, with nothing unsaved, prints from its file.
        const bool fromFile = status.code == EngineStatus::Unsupported && document->isSaved() && document->hasFile();
        // Only an Unsupported status on a saved document that has a file falls back to that file;
        // with unsaved changes the print would not match what the user sees, so the error is
        // raised.
        if (!status && !fromFile) {
            raise(status.during(EngineStatus::Action::Print));
            return;
        }
        job.title = document->name();
        // An open document's name and path replace those taken from FileName above.
        job.documentFile = fromFile ? document->fullName() : copyPath;
    }
    const EngineStatus status = job.run();
    if (!status)
        raise(status);
}
