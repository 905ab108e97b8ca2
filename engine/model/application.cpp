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
    return new Documents(sessionPointer());
}

QObject *Application::activeDocument()
{
    if (!checkRunning())
        return nullptr;
    if (session().activeLegacy)
        return new Document(sessionPointer(), session().activeLegacy);
    if (!session().active) {
        raise(QStringLiteral("没有打开的文档，此命令无效。"));
        return nullptr;
    }
    return new Document(sessionPointer(), session().active);
}

QObject *Application::selection()
{
    if (!checkRunning())
        return nullptr;
    if (session().activeLegacy) {
        raise(QStringLiteral("旧版 .doc 文档暂不支持 Selection。"));
        return nullptr;
    }
    if (!session().active) {
        raise(QStringLiteral("没有打开的文档，此命令无效。"));
        return nullptr;
    }
    return new Selection(sessionPointer(), session().active);
}

void Application::Quit(const QVariant &saveChanges, const QVariant &, const QVariant &)
{
    if (!checkRunning())
        return;
    const bool save = saveChangesRequested(saveChanges);
    QStringList failures;
    for (const std::shared_ptr<OpenDocument> &document : session().documents) {
        if (!save)
            continue;
        // A save that failed and is tried again unchanged fails again for the same reason: the
        // caller heard it once already.
        const QString reported = document->unchangedSaveFailure();
        const EngineStatus status = document->save();
        if (!status && status.message() != reported)
            failures << status.message();
    }
    for (const std::shared_ptr<LegacyDocument> &document : session().legacyDocuments) {
        if (!save)
            continue;
        const EngineStatus status = document->save();
        if (!status)
            failures << status.message();
    }
    for (const std::shared_ptr<OpenDocument> &document : session().documents)
        document->close();
    for (const std::shared_ptr<LegacyDocument> &document : session().legacyDocuments)
        document->close();
    session().documents.clear();
    session().legacyDocuments.clear();
    session().activate(std::shared_ptr<OpenDocument>());
    session().quit = true;
    if (!failures.isEmpty())
        raise(failures.join(QLatin1Char('\n')));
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
    auto number = [this](const QVariant &value, const char *name, int *out) {
        bool ok = false;
        *out = value.toInt(&ok);
        if (!ok)
            raise(QStringLiteral("参数 %1 应为数字，而不是“%2”。").arg(QLatin1String(name), value.toString()),
                  AutomationCode::TypeMismatch);
        return ok;
    };
    auto refuse = [this](const QString &what) { raise(QStringLiteral("无法打印：%1未打印任何内容。").arg(what)); };

    if (given(append) && append.toBool())
        return refuse(QStringLiteral("暂不支持追加到已有的打印文件（Append）。"));
    int value = 0;
    if (given(item)) {
        if (!number(item, "Item", &value))
            return;
        if (value != 0)
            return refuse(QStringLiteral("只能打印文档内容，暂不支持打印其他项目（Item=%1）。").arg(value));
    }
    if (given(pageType)) {
        if (!number(pageType, "PageType", &value))
            return;
        if (value != 0)
            return refuse(QStringLiteral("暂不支持只打印奇数页或偶数页（PageType=%1）。").arg(value));
    }
    if (given(manualDuplexPrint) && manualDuplexPrint.toBool())
        return refuse(QStringLiteral("暂不支持手动双面打印。"));
    for (const QVariant &zoom : {printZoomColumn, printZoomRow, printZoomPaperWidth, printZoomPaperHeight}) {
        if (given(zoom) && zoom.toInt() != 0)
            return refuse(QStringLiteral("暂不支持缩放打印（PrintZoom）。"));
    }

    PrintJob job;
    int rangeKind = given(pages) ? PrintRangeOfPages : PrintAllDocument;
    if (given(range) && !number(range, "Range", &rangeKind))
        return;
    switch (rangeKind) {
    case PrintAllDocument:
        break;
    case PrintSelection:
        return refuse(QStringLiteral("选定内容是文档开头的插入点，不包含任何内容。"));
    case PrintCurrentPage:
        job.pages = QStringLiteral("1");
        break;
    case PrintFromTo: {
        int first = 1;
        int last = 0;
        if ((given(from) && !number(from, "From", &first)) || (given(to) && !number(to, "To", &last)))
            return;
        if (!given(to))
            return refuse(QStringLiteral("按起止页打印（wdPrintFromTo）时需要给出终止页（To）。"));
        job.pages = QStringLiteral("%1-%2").arg(first).arg(last);
        break;
    }
    case PrintRangeOfPages:
        job.pages = pages.toString();
        break;
    default:
        return refuse(QStringLiteral("打印范围（Range=%1）无效。").arg(rangeKind));
    }
    if (given(copies) && !number(copies, "Copies", &job.copies))
        return;
    job.collate = !given(collate) || collate.toBool();
    if (given(printToFile) && printToFile.toBool()) {
        job.outputFile = outputFileName.toString().trimmed();
        if (job.outputFile.isEmpty())
            return refuse(QStringLiteral("打印到文件（PrintToFile）时需要给出输出文件名（OutputFileName）。"));
        job.outputFile = QDir::fromNativeSeparators(job.outputFile);
    }

    // Word prints a document as the user sees it, unsaved changes and all: the active one, or the
    // one FileName names when it is open; a file that is not open is printed as it is on disk.
    std::shared_ptr<OpenDocument> document = session().active;
    if (!given(fileName) && session().activeLegacy)
        return refuse(QStringLiteral("暂不支持打印旧版 .doc 文档。"));
    if (given(fileName)) {
        const QString path = QDir::fromNativeSeparators(fileName.toString().trimmed());
        const QString canonical = QFileInfo(path).canonicalFilePath();
        document.reset();
        for (const std::shared_ptr<OpenDocument> &open : session().documents) {
            if (!canonical.isEmpty() && open->hasFile() && QFileInfo(open->fullName()).canonicalFilePath() == canonical)
                document = open;
        }
        job.documentFile = path;
        job.title = QFileInfo(path).fileName();
    } else if (!document) {
        raise(QStringLiteral("没有打开的文档，此命令无效。"));
        return;
    }
    QTemporaryDir copy(QDir(QDir::tempPath()).filePath(QStringLiteral("velqor-printdoc-XXXXXX")));
    if (document) {
        if (!copy.isValid())
            return refuse(QStringLiteral("无法创建临时文件夹（%1）。").arg(copy.errorString()));
        job.title = document->name();
        job.documentFile = copy.filePath(QStringLiteral("document.docx"));
        const EngineStatus status = document->writeCopy(job.documentFile);
        if (!status) {
            raise(status.message());
            return;
        }
    }
    const EngineStatus status = job.run();
    if (!status)
        raise(status.message());
}
