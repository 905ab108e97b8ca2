#pragma once

#include "word/storycounts.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <memory>

class AutomationObject;

// One failure of a Word session, as values: the document it concerned, the operation under way,
// and what the server said of it. Nothing here is worded for the user; the result report words it.
struct WordFailure
{
    // The session's operations, one value each.
    enum class Step {
        None, StartWord, SetVisible, ReadVisible, Open, Replace, Save, PrintPreview, AddDocument, CloseDocument,
        SaveAs, Activate, Undo, Redo, InsertPicture, CountTables, GetTable, SelectCell, AddTableRow, SetCellFont,
        CountTableColumns, CountTableRows, ReadCell, WriteCell, Print, Find, Quit
    };
    // Who found the failure: the server, or the session itself when the server said nothing.
    enum class Origin {
        Server,        // reported through the seam: code, description and detail say what
        NotStarted,    // nothing serves "Word.Application"
        NothingGiven   // `member` gave no object, without a word
    };

    QString documentPath;  // the document the session worked on; empty when it never had one
    Step step = Step::None;
    QVariantList stepArguments;  // what the step acted on: keyword and replacement, an index, a cell
    Origin origin = Origin::Server;
    int code = 0;          // the automation code that came with it (AutomationCode), 0 for our own
    QString member;        // NothingGiven: the member, as the session called it
    QString description;   // the server's own sentence, as a COM client would read it: for a log
    QVariantMap detail;    // what the server knows of it as values (AutomationError::detail)

    // What the seam itself says of a failure it caught or coded, rather than the document's server.
    enum class SeamFault {
        None,           // the server's own failure: `detail` says what
        OutOfMemory,    // the server ran out of memory
        Internal,       // the server threw, or gave what is no automation object
        NoSuchMember,   // the server has no such member
        BadArguments    // the member does not take these arguments
    };
    SeamFault seamFault() const;
};

// One session with "Word.Application": every operation is a fixed chain of automation calls on
// the session's objects. A chain stops at the first object that is missing and returns its null
// or default result; every failure reported during the session, up to its saving and quitting
// in the destructor, is kept in failures(). Created, used and destroyed on one thread.
class WordAutomation
{
public:
    // Starts "Word.Application"; when it cannot be started, every operation returns quietly and
    // failures() says so once.
    WordAutomation();
    // Saves the active document (unless discardChangesAtEnd() was called), quits Word and releases
    // every object of the session.
    ~WordAutomation();
    WordAutomation(const WordAutomation &) = delete;
    WordAutomation &operator=(const WordAutomation &) = delete;

    // The failures of this session so far; the log outlives the session, so a caller may keep
    // the pointer, destroy the session and then read what its saving and quitting reported.
    std::shared_ptr<const QVector<WordFailure>> failures() const;

    // The session's operations. Each returns null, false, 0 or empty text when its chain stopped
    // at a missing object; an operation given a null document does nothing.
    void setWordVisible(bool visible);
    bool isWordVisible();
    // The opened document, owned by the session (valid until it is destroyed), or null.
    AutomationObject *openDocument(const QString &filePath);
    // Replaces every occurrence in the active document's main text; learns nothing of what it found.
    void replaceAll(const QString &findText, const QString &replaceText, bool matchCase);
    // The same replace-all, called so that Find.Execute's result comes back: a number of
    // replacements from a server that counts, true/false from one that only says whether it
    // found the text; invalid when the chain stopped or the call failed.
    QVariant replaceAllCounted(const QString &findText, const QString &replaceText, bool matchCase,
                               bool matchWholeWord = false);
    // The same replace-all in every story of the active document, walked as Word's well-known
    // loop walks them: each story type StoryRanges has, then NextStoryRange to the next story of
    // that type. The result is what replaceAllCounted() gives, summed over the stories;
    // `*counts` (when given) says where.
    QVariant replaceAllInStories(const QString &findText, const QString &replaceText, bool matchCase,
                                 bool matchWholeWord, StoryCounts *counts = nullptr);
    // Counts, changing nothing, the occurrences of each of `findTexts` in the stories of the
    // active document other than its main text (Find.CountMatches on each), into the
    // `elsewhere` of `(*counts)[i]`. False when the walk stopped at a failure.
    bool countOutsideMainText(const QStringList &findTexts, bool matchCase, bool matchWholeWord,
                              QVector<StoryCounts> *counts);
    // Puts the pair to the server without replacing anything (Find.Execute with the replacement
    // given and Replace none), so that a list can be checked whole before its first pair changes
    // the document. False when the server refused the pair; its failure is logged as that
    // replacement's own.
    bool acceptsReplacement(const QString &findText, const QString &replaceText, bool matchCase,
                            bool matchWholeWord = false);
    // The session ends without saving anything: Quit(SaveChanges:=False), for a run that only counts.
    void discardChangesAtEnd() { saveAtEnd = false; }
    void saveDocument();

    bool printPreview();
    AutomationObject *addDocument();
    // What the document's Close gives: null when it gives no object, which is no failure.
    AutomationObject *closeDocument(int docIndex);
    AutomationObject *saveDocumentAs(const QString &filePath);
    void activateDocument(int docIndex);
    void activateDocument(AutomationObject *doc);
    void undoDocument(AutomationObject *doc, int times);
    void undoDocument(int docIndex, int times);
    void redoDocument(AutomationObject *doc, int times);
    void redoDocument(int docIndex, int times);

    // Cells, rows and columns are asked of the application object itself, not of a table.
    void insertPicture(const QString &filePath);
    int tableCount();
    AutomationObject *tableAt(int tableIndex);
    void selectCell(int row, int column);
    void addTableRow();
    void setCellFont(int row, int column, const QString &name, int size, bool bold, bool italic, int color);
    int tableColumnCount();
    int tableRowCount();
    QString cellText(int row, int column);
    void setCellText(int row, int column, const QString &text);

    // Prints `pages` of the document `fileName` (Word's PrintOut positions 9 and 13) on the default printer.
    void printOut(const QString &fileName, const QString &pages);
    // Searches the active document's content without replacing; reports nothing of what it found.
    void findInDocument(const QString &text, bool matchCase);
    void findInDocument(const QString &text);

private:
    class Step;
    // Query `prototype` on `on` for an object the chain goes on with; null stops the chain.
    AutomationObject *need(AutomationObject *on, const char *prototype, const QVariant &arg1 = QVariant(),
                           const QVariant &arg2 = QVariant());
    void execute(const QString &findText, bool matchCase, int wrap, const QString &replaceText, int replace,
                 bool matchWholeWord = false);
    AutomationObject *findObject();
    static QList<QVariant> executeArguments(const QString &findText, bool matchCase, int wrap,
                                            const QString &replaceText, int replace, bool matchWholeWord);
    void record(const WordFailure &failure);

    AutomationObject *wordApp;
    std::shared_ptr<QVector<WordFailure>> log;
    QString documentPath;
    bool saveAtEnd = true;
    const Step *step = nullptr;  // the operation under way, which names the failures it meets
};
