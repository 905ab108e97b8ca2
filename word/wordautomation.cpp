#include "word/wordautomation.h"

#include "automation/automationobject.h"

namespace {

const char *const executePrototype =
    "Execute(string,bool,bool,bool,bool,bool,bool,int,bool,string,int,bool,bool,bool,bool)";
const char *const printOutPrototype =
    "PrintOut(QString,QString,QString,QString,QString,QString,QString,QString,QString,QString,QString,QString,QString)";

// Word's find options: Wrap 1 goes on past the end of the range, Replace 2 replaces every occurrence.
constexpr int wrapStop = 0;
constexpr int wrapContinue = 1;
constexpr int replaceNone = 0;
constexpr int replaceAllOccurrences = 2;

} // namespace

// The operation under way: what to call it in a failure's message, and which document it concerns.
class WordAutomation::Step
{
public:
    Step(WordAutomation *session, const QString &what)
        : m_session(session), m_outer(session->step), what(what), path(session->documentPath)
    {
        session->step = this;
    }
    ~Step() { m_session->step = m_outer; }
    Step(const Step &) = delete;
    Step &operator=(const Step &) = delete;

private:
    WordAutomation *m_session;
    const Step *m_outer;

public:
    const QString what;
    const QString path;
};

WordAutomation::WordAutomation()
    : wordApp(new AutomationObject(QStringLiteral("Word.Application"))),
      log(std::make_shared<QVector<WordFailure>>())
{
    // The root hears the failures of every object of the session.
    QObject::connect(wordApp, &AutomationSignals::exception,
                     [this](int code, const QString &, const QString &description, const QString &) {
                         record(description, code);
                     });
    if (wordApp->isNull())
        record(QStringLiteral("无法启动 Word.Application"), 0);
}

WordAutomation::~WordAutomation()
{
    saveDocument();
    {
        Step quit(this, QStringLiteral("退出 Word 程序"));
        wordApp->dynamicCall("Quit(bool)", true);
    }
    delete wordApp;
}

std::shared_ptr<const QVector<WordFailure>> WordAutomation::failures() const
{
    return log;
}

void WordAutomation::setWordVisible(bool visible)
{
    Step step(this, QStringLiteral("设置 Word 窗口的可见性"));
    wordApp->setProperty("Visible", visible);
}

bool WordAutomation::isWordVisible()
{
    Step step(this, QStringLiteral("读取 Word 窗口的可见性"));
    return wordApp->property("Visible").toBool();
}

AutomationObject *WordAutomation::openDocument(const QString &filePath)
{
    // The session serves this document from now on; what failed before it was named concerns it too.
    documentPath = filePath;
    for (WordFailure &failure : *log) {
        if (failure.documentPath.isEmpty())
            failure.documentPath = filePath;
    }
    Step step(this, QStringLiteral("打开文档"));
    AutomationObject *documents = need(wordApp, "Documents");
    if (!documents)
        return nullptr;
    return documents->querySubObject("Open(QString)", filePath);
}

void WordAutomation::replaceAll(const QString &findText, const QString &replaceText, bool matchCase)
{
    Step step(this, QStringLiteral("将“%1”替换为“%2”").arg(findText, replaceText));
    execute(findText, matchCase, wrapContinue, replaceText, replaceAllOccurrences);
}

QVariant WordAutomation::replaceAllCounted(const QString &findText, const QString &replaceText, bool matchCase)
{
    Step step(this, QStringLiteral("将“%1”替换为“%2”").arg(findText, replaceText));
    AutomationObject *find = findObject();
    if (!find)
        return QVariant();
    QList<QVariant> args = executeArguments(findText, matchCase, wrapContinue, replaceText, replaceAllOccurrences);
    return find->dynamicCall(executePrototype, args);
}

void WordAutomation::saveDocument()
{
    Step step(this, QStringLiteral("保存文档"));
    if (AutomationObject *document = need(wordApp, "ActiveDocument"))
        document->querySubObject("Save");
}

bool WordAutomation::printPreview()
{
    Step step(this, QStringLiteral("打印预览"));
    AutomationObject *documents = need(wordApp, "Documents");
    return documents ? documents->dynamicCall("PrintPreview").toBool() : false;
}

AutomationObject *WordAutomation::addDocument()
{
    Step step(this, QStringLiteral("新建文档"));
    AutomationObject *documents = need(wordApp, "Documents");
    return documents ? documents->querySubObject("Add") : nullptr;
}

AutomationObject *WordAutomation::closeDocument(int docIndex)
{
    Step step(this, QStringLiteral("关闭第 %1 个文档").arg(docIndex));
    AutomationObject *document = need(need(wordApp, "Documents"), "Item(int)", docIndex);
    return document ? document->querySubObject("Close") : nullptr;
}

AutomationObject *WordAutomation::saveDocumentAs(const QString &filePath)
{
    Step step(this, QStringLiteral("另存为“%1”").arg(filePath));
    AutomationObject *documents = need(wordApp, "Documents");
    return documents ? documents->querySubObject("SaveAs(QString)", filePath) : nullptr;
}

void WordAutomation::activateDocument(int docIndex)
{
    Step step(this, QStringLiteral("激活第 %1 个文档").arg(docIndex));
    if (AutomationObject *document = need(need(wordApp, "Documents"), "Item(int)", docIndex))
        document->dynamicCall("Activate");
}

void WordAutomation::activateDocument(AutomationObject *doc)
{
    Step step(this, QStringLiteral("激活文档"));
    if (doc)
        doc->querySubObject("Activate");
}

void WordAutomation::undoDocument(AutomationObject *doc, int times)
{
    Step step(this, QStringLiteral("撤销 %1 步").arg(times));
    if (doc)
        doc->dynamicCall("Undo(int)", times);
}

void WordAutomation::undoDocument(int docIndex, int times)
{
    Step step(this, QStringLiteral("撤销第 %1 个文档的 %2 步").arg(docIndex).arg(times));
    if (AutomationObject *document = need(need(wordApp, "Documents"), "Item(int)", docIndex))
        document->dynamicCall("Undo(int)", times);
}

void WordAutomation::redoDocument(AutomationObject *doc, int times)
{
    Step step(this, QStringLiteral("重做 %1 步").arg(times));
    if (doc)
        doc->dynamicCall("Redo(int)", times);
}

void WordAutomation::redoDocument(int docIndex, int times)
{
    Step step(this, QStringLiteral("重做第 %1 个文档的 %2 步").arg(docIndex).arg(times));
    if (AutomationObject *document = need(need(wordApp, "Documents"), "Item(int)", docIndex))
        document->dynamicCall("Redo(int)", times);
}

void WordAutomation::insertPicture(const QString &filePath)
{
    Step step(this, QStringLiteral("插入图片“%1”").arg(filePath));
    if (AutomationObject *shapes = need(need(wordApp, "Selection"), "InlineShapes"))
        shapes->dynamicCall("AddPicture(QString)", filePath);
}

int WordAutomation::tableCount()
{
    Step step(this, QStringLiteral("读取表格数"));
    AutomationObject *tables = need(need(wordApp, "ActiveDocument"), "Tables");
    return tables ? tables->property("Count").toInt() : 0;
}

AutomationObject *WordAutomation::tableAt(int tableIndex)
{
    Step step(this, QStringLiteral("取第 %1 个表格").arg(tableIndex));
    AutomationObject *tables = need(need(wordApp, "ActiveDocument"), "Tables");
    return tables ? tables->querySubObject("Item(int)", tableIndex) : nullptr;
}

void WordAutomation::selectCell(int row, int column)
{
    Step step(this, QStringLiteral("选中单元格（%1, %2）").arg(row).arg(column));
    if (AutomationObject *cell = need(wordApp, "cell(int,int)", row, column))
        cell->dynamicCall("Select");
}

void WordAutomation::addTableRow()
{
    Step step(this, QStringLiteral("添加表格行"));
    if (AutomationObject *rows = need(wordApp, "Rows"))
        rows->querySubObject("Add");
}

void WordAutomation::setCellFont(int row, int column, const QString &name, int size, bool bold, bool italic,
                                 int color)
{
    Step step(this, QStringLiteral("设置单元格（%1, %2）的字体").arg(row).arg(column));
    AutomationObject *font = need(need(need(wordApp, "cell(int,int)", row, column), "Range"), "Font");
    if (!font)
        return;
    font->setProperty("Bold", bold);
    font->setProperty("Size", size);
    font->setProperty("Name", name);
    font->setProperty("Italic", italic);
    font->setProperty("Color", color);
}

int WordAutomation::tableColumnCount()
{
    Step step(this, QStringLiteral("读取表格列数"));
    AutomationObject *columns = need(wordApp, "Columns");
    return columns ? columns->property("Count").toInt() : 0;
}

int WordAutomation::tableRowCount()
{
    Step step(this, QStringLiteral("读取表格行数"));
    AutomationObject *rows = need(wordApp, "Rows");
    return rows ? rows->property("Count").toInt() : 0;
}

QString WordAutomation::cellText(int row, int column)
{
    Step step(this, QStringLiteral("读取单元格（%1, %2）的文字").arg(row).arg(column));
    AutomationObject *range = need(need(wordApp, "cell(int,int)", row, column), "range");
    return range ? range->property("text").toString() : QString();
}

void WordAutomation::setCellText(int row, int column, const QString &text)
{
    Step step(this, QStringLiteral("写入单元格（%1, %2）的文字").arg(row).arg(column));
    if (AutomationObject *range = need(need(wordApp, "cell(int,int)", row, column), "range"))
        range->setProperty("text", text);
}

void WordAutomation::printOut(const QString &fileName, const QString &pages)
{
    Step step(this, QStringLiteral("打印"));
    // Word's PrintOut takes Pages ninth and OutputFileName thirteenth; the rest stay empty.
    QList<QVariant> args;
    for (int position = 1; position <= 13; ++position) {
        if (position == 9)
            args << pages;
        else if (position == 13)
            args << fileName;
        else
            args << QString();
    }
    wordApp->dynamicCall(printOutPrototype, args);
}

void WordAutomation::findInDocument(const QString &text, bool matchCase)
{
    Step step(this, QStringLiteral("查找“%1”").arg(text));
    execute(text, matchCase, wrapStop, QString(), replaceNone);
}

void WordAutomation::findInDocument(const QString &text)
{
    findInDocument(text, false);
}

AutomationObject *WordAutomation::need(AutomationObject *on, const char *prototype, const QVariant &arg1,
                                       const QVariant &arg2)
{
    if (!on)
        return nullptr;
    const int reported = log->size();
    AutomationObject *object = on->querySubObject(prototype, arg1, arg2);
    // A server that yields no object without a word would otherwise end the chain unnoticed.
    // A root that wraps nothing was reported once when the session began.
    if (!object && log->size() == reported && !wordApp->isNull())
        record(QStringLiteral("成员“%1”没有返回对象").arg(QString::fromLatin1(prototype)), 0);
    return object;
}

void WordAutomation::execute(const QString &findText, bool matchCase, int wrap, const QString &replaceText,
                             int replace)
{
    AutomationObject *find = findObject();
    if (!find)
        return;
    QList<QVariant> args = executeArguments(findText, matchCase, wrap, replaceText, replace);
    find->querySubObject(executePrototype, args);
}

AutomationObject *WordAutomation::findObject()
{
    return need(need(need(wordApp, "ActiveDocument"), "Content"), "Find");
}

QList<QVariant> WordAutomation::executeArguments(const QString &findText, bool matchCase, int wrap,
                                                 const QString &replaceText, int replace)
{
    // FindText, MatchCase, MatchWholeWord, MatchWildcards, MatchSoundsLike, MatchAllWordForms, Forward,
    // Wrap, Format, ReplaceWith, Replace, MatchKashida, MatchDiacritics, MatchAlefHamza, MatchControl.
    return {findText, matchCase, false, false, false, false, true, wrap,
            false, replaceText, replace, false, false, false, false};
}

void WordAutomation::record(const QString &description, int code)
{
    WordFailure failure;
    failure.documentPath = step ? step->path : documentPath;
    failure.code = code;
    QString reason = description;
    if (reason.isEmpty())
        reason = QStringLiteral("错误代码 0x%1").arg(uint(code), 8, 16, QLatin1Char('0'));
    failure.message = step ? QStringLiteral("%1失败：%2").arg(step->what, reason) : reason;
    log->append(failure);
}
