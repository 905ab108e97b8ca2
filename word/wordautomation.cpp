/*
 * Drives Word through automation calls and logs what goes wrong on the way. An operation opens a
 * Step, which names it to the log, then fetches objects link by link through need() until it holds
 * the one it acts on. Failures arrive from two sides, the root object's failed signal and the
 * session's own checks, and both end in record(), which stamps them with the current Step and
 * document path. Within a session the log only grows, so several methods compare its size before
 * and after a call to learn whether that call failed. This relies on a failure being recorded
 * before the call returns.
 */
#include "word/wordautomation.h"

#include "automation/automationobject.h"

namespace {

// Fifteen parameter types, matched by position with the list executeArguments() builds: the int in
// eighth place is Wrap, the one in eleventh is Replace. Change the two together.
const char *const executePrototype =
    "Execute(string,bool,bool,bool,bool,bool,bool,int,bool,string,int,bool,bool,bool,bool)";
const char *const printOutPrototype =
    "PrintOut(QString,QString,QString,QString,QString,QString,QString,QString,QString,QString,QString,QString,QString)";

// Word's find options: Wrap 1 goes on past the end of the range, Replace 2 replaces every occurrence.
constexpr int wrapStop = 0;
constexpr int wrapContinue = 1;
// With this value Execute only searches; acceptsReplacement() and findInDocument() pass it so that
// the document stays as it is.
constexpr int replaceNone = 0;
constexpr int replaceAllOccurrences = 2;

} // namespace

// The operation under way: which it is in a failure's record, and which document it concerns.
class WordAutomation::Step
{
public:
    // Makes itself the session's current step for as long as it lives. The path is copied here, so
    // documentPath must already be right when a Step is built; openDocument() sets it first for
    // that reason. m_outer has to take the old pointer in the initialiser list, before the body
    // overwrites it.
    Step(WordAutomation *session, WordFailure::Step what, const QVariantList &arguments = QVariantList())
        : m_session(session), m_outer(session->step), what(what), arguments(arguments), path(session->documentPath)
    {
        session->step = this;
    }
    // Puts back the step that was current before, or null for an outermost operation, on every way
    // out of a method, early returns included. Without it the session would keep a pointer to a
    // dead local.
    ~Step() { m_session->step = m_outer; }
    Step(const Step &) = delete;
    Step &operator=(const Step &) = delete;

private:
    WordAutomation *m_session;
    const Step *m_outer;

public:
    const WordFailure::Step what;
    const QVariantList arguments;
    const QString path;
};

namespace {

// A failure the session found itself: code stays 0 and description and detail stay empty, since
// the server supplied nothing. record() fills in step and path later.
WordFailure failureOf(WordFailure::Origin origin)
{
    WordFailure failure;
    failure.origin = origin;
    return failure;
}

} // namespace

// The log exists before the signal is connected, because the handler appends to it. The handler
// captures this, which holds because the destructor deletes wordApp, and the connection with it,
// while the log member is still alive.
WordAutomation::WordAutomation()
    : wordApp(new AutomationObject(QStringLiteral("Word.Application"))),
      log(std::make_shared<QVector<WordFailure>>())
{
    // The root hears the failures of every object of the session.
    QObject::connect(wordApp, &AutomationSignals::failed, [this](const AutomationError &error) {
        WordFailure failure;
        failure.code = error.code;
        failure.description = error.description;
        failure.detail = error.detail;
        record(failure);
    });
    // The root is constructed before anything listens to it, so a failed start is detected by
    // asking it afterwards. This is the one record for the whole session: need() adds none while
    // the root is null.
    if (wordApp->isNull()) {
        Step start(this, WordFailure::Step::StartWord);
        record(failureOf(WordFailure::Origin::NotStarted));
    }
}

// The order matters: saving needs a running Word, Quit needs the root object, and the root is
// deleted last. The inner block ends the Quit step before that deletion.
WordAutomation::~WordAutomation()
{
    if (saveAtEnd)
        saveDocument();
    {
        Step quit(this, WordFailure::Step::Quit);
        // The same flag that decided the save above tells Word what to do with changes still
        // unsaved: true keeps them, false drops them.
        wordApp->dynamicCall("Quit(bool)", saveAtEnd);
    }
    delete wordApp;
}

// The fault named in detail takes precedence over the code. An absent entry reads as an empty
// string and falls through to the code, so TypeMismatch with no entry gives BadArguments, while
// any non-empty entry other than out of memory gives Internal whatever the code is.
WordFailure::SeamFault WordFailure::seamFault() const
{
    const QString fault = detail.value(AutomationDetail::seamFault()).toString();
    if (fault == AutomationDetail::outOfMemory())
        return SeamFault::OutOfMemory;
    if (!fault.isEmpty())
        return SeamFault::Internal;
    switch (code) {
    case AutomationCode::MemberNotFound: return SeamFault::NoSuchMember;
    case AutomationCode::TypeMismatch:
    case AutomationCode::BadParamCount: return SeamFault::BadArguments;
    default: return SeamFault::None;
    }
}

std::shared_ptr<const QVector<WordFailure>> WordAutomation::failures() const
{
    // Shares the live log rather than a snapshot: failures recorded later show up through a
    // pointer obtained earlier.
    return log;
}

void WordAutomation::setWordVisible(bool visible)
{
    Step step(this, WordFailure::Step::SetVisible);
    wordApp->setProperty("Visible", visible);
}

bool WordAutomation::isWordVisible()
{
    Step step(this, WordFailure::Step::ReadVisible);
    return wordApp->property("Visible").toBool();
}

AutomationObject *WordAutomation::openDocument(const QString &filePath)
{
    // The session serves this document from now on; what failed before it was named concerns it too.
    documentPath = filePath;
    // Only entries without a path are filled in, such as a failed start. When a second document is
    // opened, failures already tied to the first keep its path.
    for (WordFailure &failure : *log) {
        if (failure.documentPath.isEmpty())
            failure.documentPath = filePath;
    }
    Step step(this, WordFailure::Step::Open);
    AutomationObject *documents = need(wordApp, "Documents");
    if (!documents)
        return nullptr;
    // Called directly and not through need(), so a null result without a reported failure adds no
    // NothingGiven entry; the caller sees the null itself.
    return documents->querySubObject("Open(QString)", filePath);
}

void WordAutomation::replaceAll(const QString &findText, const QString &replaceText, bool matchCase)
{
    Step step(this, WordFailure::Step::Replace, {findText, replaceText});
    execute(findText, matchCase, wrapContinue, replaceText, replaceAllOccurrences);
}

// Uses dynamicCall, which hands back the value Execute returns, where replaceAll() goes through
// execute() and drops it.
QVariant WordAutomation::replaceAllCounted(const QString &findText, const QString &replaceText, bool matchCase,
                                           bool matchWholeWord)
{
    Step step(this, WordFailure::Step::Replace, {findText, replaceText});
    AutomationObject *find = findObject();
    if (!find)
        return QVariant();
    QList<QVariant> args =
        executeArguments(findText, matchCase, wrapContinue, replaceText, replaceAllOccurrences, matchWholeWord);
    return find->dynamicCall(executePrototype, args);
}

// Totals are gathered in a local and copied to counts only after the whole walk. A failure midway
// returns an invalid value and leaves counts untouched, though replacements made in earlier
// stories stay in the document.
QVariant WordAutomation::replaceAllInStories(const QString &findText, const QString &replaceText, bool matchCase,
                                             bool matchWholeWord, StoryCounts *counts)
{
    Step step(this, WordFailure::Step::Replace, {findText, replaceText});
    StoryCounts found;
    AutomationObject *storyRanges = need(need(wordApp, "ActiveDocument"), "StoryRanges");
    if (!storyRanges)
        return QVariant();
    const QVariantList types = storyRanges->property("Types").toList();
    int replaced = 0;
    // Turns false at the first true/false answer and stays so, since a sum would then be
    // incomplete. Numeric answers 2, 0 and 5 return 7; answers false and true return true; 3
    // followed by false also returns true, because replaced is above 0.
    bool counted = true;
    bool any = false;
    for (const QVariant &type : types) {
        const StoryCounts::Kind kind = StoryCounts::kindOf(type.toInt());
        // NextStoryRange gives no object after the last story: the end of the walk, no failure.
        for (AutomationObject *range = need(storyRanges, "Item(int)", type.toInt()); range;
             range = range->querySubObject("NextStoryRange")) {
            AutomationObject *find = need(range, "Find");
            if (!find)
                return QVariant();
            // Taken afresh for each range, so that only a failure of this Execute ends the walk
            // and not one logged earlier in the session.
            const int reported = log->size();
            QList<QVariant> args =
                executeArguments(findText, matchCase, wrapContinue, replaceText, replaceAllOccurrences, matchWholeWord);
            const QVariant answer = find->dynamicCall(executePrototype, args);
            if (!answer.isValid() || log->size() > reported)
                return QVariant();
            // The type must be tested before toInt(), which would turn true into 1 and pass it off
            // as one replacement. Yes/no answers therefore never reach the per-kind counts.
            if (answer.userType() == QMetaType::Bool) {
                counted = false;
                any = any || answer.toBool();
            } else {
                replaced += answer.toInt();
                found.replaced[kind] += answer.toInt();
            }
        }
    }
    if (counts)
        *counts = found;
    if (!counted)
        return any || replaced > 0;
    return replaced;
}

// counts must not be null. On false it holds whatever was added before the failure, so its numbers
// are partial and should not be used.
bool WordAutomation::countOutsideMainText(const QStringList &findTexts, bool matchCase, bool matchWholeWord,
                                          QVector<StoryCounts> *counts)
{
    Step step(this, WordFailure::Step::Find);
    // Resizes and zeroes in one go, dropping old contents, so entry i belongs to findTexts[i]. The
    // same text listed twice gets two entries with equal treatment.
    counts->fill(StoryCounts(), findTexts.size());
    AutomationObject *storyRanges = need(need(wordApp, "ActiveDocument"), "StoryRanges");
    if (!storyRanges)
        return false;
    const QVariantList types = storyRanges->property("Types").toList();
    for (const QVariant &type : types) {
        const StoryCounts::Kind kind = StoryCounts::kindOf(type.toInt());
        if (kind == StoryCounts::MainText)
            continue;
        for (AutomationObject *range = need(storyRanges, "Item(int)", type.toInt()); range;
             range = range->querySubObject("NextStoryRange")) {
            AutomationObject *find = need(range, "Find");
            if (!find)
                return false;
            // One Find object serves all the texts for this range, so each story is walked once
            // however long the list is.
            for (int i = 0; i < findTexts.size(); ++i) {
                const int reported = log->size();
                const QVariant n =
                    find->dynamicCall("CountMatches(QString,bool,bool)", findTexts.at(i), matchCase, matchWholeWord);
                if (log->size() > reported)
                    return false;
                (*counts)[i].elsewhere[kind] += n.toInt();
            }
        }
    }
    return true;
}

// Judges by the log alone and ignores what Execute returns: a text that does not occur is still an
// accepted pair. The size is read before findObject(), so a chain that breaks there also counts
// against the pair.
bool WordAutomation::acceptsReplacement(const QString &findText, const QString &replaceText, bool matchCase,
                                        bool matchWholeWord)
{
    Step step(this, WordFailure::Step::Replace, {findText, replaceText});
    const int reported = log->size();
    AutomationObject *find = findObject();
    if (!find)
        return false;
    QList<QVariant> args = executeArguments(findText, matchCase, wrapStop, replaceText, replaceNone, matchWholeWord);
    find->dynamicCall(executePrototype, args);
    return log->size() == reported;
}

void WordAutomation::saveDocument()
{
    Step step(this, WordFailure::Step::Save);
    if (AutomationObject *document = need(wordApp, "ActiveDocument"))
        document->querySubObject("Save");
}

bool WordAutomation::printPreview()
{
    Step step(this, WordFailure::Step::PrintPreview);
    AutomationObject *documents = need(wordApp, "Documents");
    return documents ? documents->dynamicCall("PrintPreview").toBool() : false;
}

AutomationObject *WordAutomation::addDocument()
{
    Step step(this, WordFailure::Step::AddDocument);
    AutomationObject *documents = need(wordApp, "Documents");
    return documents ? documents->querySubObject("Add") : nullptr;
}

AutomationObject *WordAutomation::closeDocument(int docIndex)
{
    Step step(this, WordFailure::Step::CloseDocument, {docIndex});
    AutomationObject *document = need(need(wordApp, "Documents"), "Item(int)", docIndex);
    return document ? document->querySubObject("Close") : nullptr;
}

AutomationObject *WordAutomation::saveDocumentAs(const QString &filePath)
{
    Step step(this, WordFailure::Step::SaveAs, {filePath});
    AutomationObject *documents = need(wordApp, "Documents");
    return documents ? documents->querySubObject("SaveAs(QString)", filePath) : nullptr;
}

void WordAutomation::activateDocument(int docIndex)
{
    Step step(this, WordFailure::Step::Activate, {docIndex});
    if (AutomationObject *document = need(need(wordApp, "Documents"), "Item(int)", docIndex))
        document->dynamicCall("Activate");
}

// A null document is skipped without a log entry, unlike the index overload, where need() records
// a document that cannot be fetched. The undo and redo pairs behave the same way.
void WordAutomation::activateDocument(AutomationObject *doc)
{
    Step step(this, WordFailure::Step::Activate);
    if (doc)
        doc->querySubObject("Activate");
}

void WordAutomation::undoDocument(AutomationObject *doc, int times)
{
    Step step(this, WordFailure::Step::Undo, {times});
    if (doc)
        doc->dynamicCall("Undo(int)", times);
}

void WordAutomation::undoDocument(int docIndex, int times)
{
    // The count comes first in the step arguments, as in the overload taking an object, so a
    // reader of the log finds it at index 0 in both; the document index follows.
    Step step(this, WordFailure::Step::Undo, {times, docIndex});
    if (AutomationObject *document = need(need(wordApp, "Documents"), "Item(int)", docIndex))
        document->dynamicCall("Undo(int)", times);
}

void WordAutomation::redoDocument(AutomationObject *doc, int times)
{
    Step step(this, WordFailure::Step::Redo, {times});
    if (doc)
        doc->dynamicCall("Redo(int)", times);
}

void WordAutomation::redoDocument(int docIndex, int times)
{
    Step step(this, WordFailure::Step::Redo, {times, docIndex});
    if (AutomationObject *document = need(need(wordApp, "Documents"), "Item(int)", docIndex))
        document->dynamicCall("Redo(int)", times);
}

void WordAutomation::insertPicture(const QString &filePath)
{
    Step step(this, WordFailure::Step::InsertPicture, {filePath});
    if (AutomationObject *shapes = need(need(wordApp, "Selection"), "InlineShapes"))
        shapes->dynamicCall("AddPicture(QString)", filePath);
}

int WordAutomation::tableCount()
{
    Step step(this, WordFailure::Step::CountTables);
    AutomationObject *tables = need(need(wordApp, "ActiveDocument"), "Tables");
    return tables ? tables->property("Count").toInt() : 0;
}

// The index goes to the server unchanged, and Word numbers its collections from 1.
AutomationObject *WordAutomation::tableAt(int tableIndex)
{
    Step step(this, WordFailure::Step::GetTable, {tableIndex});
    AutomationObject *tables = need(need(wordApp, "ActiveDocument"), "Tables");
    return tables ? tables->querySubObject("Item(int)", tableIndex) : nullptr;
}

void WordAutomation::selectCell(int row, int column)
{
    Step step(this, WordFailure::Step::SelectCell, {row, column});
    if (AutomationObject *cell = need(wordApp, "cell(int,int)", row, column))
        cell->dynamicCall("Select");
}

void WordAutomation::addTableRow()
{
    Step step(this, WordFailure::Step::AddTableRow);
    if (AutomationObject *rows = need(wordApp, "Rows"))
        rows->querySubObject("Add");
}

// Each property is set by its own call, and one that fails does not hold back the rest, so a cell
// can end up partly formatted. The log entry names the cell but not the values.
void WordAutomation::setCellFont(int row, int column, const QString &name, int size, bool bold, bool italic,
                                 int color)
{
    Step step(this, WordFailure::Step::SetCellFont, {row, column});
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
    Step step(this, WordFailure::Step::CountTableColumns);
    AutomationObject *columns = need(wordApp, "Columns");
    return columns ? columns->property("Count").toInt() : 0;
}

int WordAutomation::tableRowCount()
{
    Step step(this, WordFailure::Step::CountTableRows);
    AutomationObject *rows = need(wordApp, "Rows");
    return rows ? rows->property("Count").toInt() : 0;
}

// The text is returned as the server gives it, untrimmed; Word itself closes a cell's text with an
// end-of-cell mark. An empty result can mean an empty string from the server or a broken chain,
// which failures() tells apart.
QString WordAutomation::cellText(int row, int column)
{
    Step step(this, WordFailure::Step::ReadCell, {row, column});
    AutomationObject *range = need(need(wordApp, "cell(int,int)", row, column), "range");
    return range ? range->property("text").toString() : QString();
}

void WordAutomation::setCellText(int row, int column, const QString &text)
{
    Step step(this, WordFailure::Step::WriteCell, {row, column});
    if (AutomationObject *range = need(need(wordApp, "cell(int,int)", row, column), "range"))
        range->setProperty("text", text);
}

void WordAutomation::printOut(const QString &fileName, const QString &pages)
{
    Step step(this, WordFailure::Step::Print, {fileName, pages});
    // Word's PrintOut takes Pages ninth and OutputFileName thirteenth; the rest stay empty.
    QList<QVariant> args;
    // Counts from 1 to match Word's own numbering and yields thirteen strings, as many as
    // printOutPrototype declares: eight empty, pages, three empty, fileName.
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
    Step step(this, WordFailure::Step::Find, {text});
    execute(text, matchCase, wrapStop, QString(), replaceNone);
}

void WordAutomation::findInDocument(const QString &text)
{
    findInDocument(text, false);
}

// A null `on` passes straight through without a record, which is what lets calls be nested: with
// no active document, need(need(wordApp, "ActiveDocument"), "Tables") logs the first link only.
// Unused arguments are left as invalid variants.
AutomationObject *WordAutomation::need(AutomationObject *on, const char *prototype, const QVariant &arg1,
                                       const QVariant &arg2)
{
    if (!on)
        return nullptr;
    const int reported = log->size();
    AutomationObject *object = on->querySubObject(prototype, arg1, arg2);
    // A server that yields no object without a word would otherwise end the chain unnoticed.
    // A root that wraps nothing was reported once when the session began.
    if (!object && log->size() == reported && !wordApp->isNull()) {
        WordFailure failure = failureOf(WordFailure::Origin::NothingGiven);
        failure.member = QString::fromLatin1(prototype);
        record(failure);
    }
    return object;
}

// Calls through querySubObject and discards the result. It bypasses need() on purpose of the log:
// an Execute that answers with a plain value gives no object, and need() would record that as a
// failure.
void WordAutomation::execute(const QString &findText, bool matchCase, int wrap, const QString &replaceText,
                             int replace, bool matchWholeWord)
{
    AutomationObject *find = findObject();
    if (!find)
        return;
    QList<QVariant> args = executeArguments(findText, matchCase, wrap, replaceText, replace, matchWholeWord);
    find->querySubObject(executePrototype, args);
}

AutomationObject *WordAutomation::findObject()
{
    return need(need(need(wordApp, "ActiveDocument"), "Content"), "Find");
}

// The single place where argument order is set, shared by searching, testing and replacing.
// Searching for "a" with matchCase true, wrapStop and replaceNone gives "a", true, false, three
// times false, true for Forward, 0, false, the replacement, 0 and four times false.
QList<QVariant> WordAutomation::executeArguments(const QString &findText, bool matchCase, int wrap,
                                                 const QString &replaceText, int replace, bool matchWholeWord)
{
    // FindText, MatchCase, MatchWholeWord, MatchWildcards, MatchSoundsLike, MatchAllWordForms, Forward,
    // Wrap, Format, ReplaceWith, Replace, MatchKashida, MatchDiacritics, MatchAlefHamza, MatchControl.
    return {findText, matchCase, matchWholeWord, false, false, false, true, wrap,
            false, replaceText, replace, false, false, false, false};
}

// Appends exactly one entry per call and drops none, duplicates included; the size comparisons
// elsewhere depend on that. Outside any operation the step stays None and the session's current
// path is used.
void WordAutomation::record(const WordFailure &reported)
{
    WordFailure failure = reported;
    failure.documentPath = step ? step->path : documentPath;
    if (step) {
        failure.step = step->what;
        failure.stepArguments = step->arguments;
    }
    log->append(failure);
}
