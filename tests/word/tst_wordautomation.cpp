/*
 * Checks WordAutomation against a RecordingServer, which takes Word's place, logs each call as a
 * line of text and gives scripted answers. A table of cases pairs an operation with the exact log
 * lines and the result it must give. One pass runs the cases as they are, a second breaks them at
 * each step in turn, and a third runs all but one of them with no server at all. The remaining
 * tests follow failures, object ownership and threads beyond a single operation. A new server is
 * made before each test row and dropped after it, so logs and scripted answers do not carry over.
 */
#include "word/wordautomation.h"

#include "automation/automationobject.h"
#include "support/recordingserver.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

using Session = std::unique_ptr<WordAutomation>;
// One operation on a session (which it may destroy), its result in a comparable form.
using Operation = std::function<QVariant(Session &)>;
// Lets an Operation be stored in a QVariant, which addColumn and QFETCH need for a table column.
// The macro has to stand at global scope, so it cannot move into the unnamed namespace below.
Q_DECLARE_METATYPE(Operation)

namespace {

// The path holds non-ASCII characters and must turn up unchanged in the logged Open line and in a
// failure's documentPath. The expected lines spell it out again, so a change here has to be
// repeated there.
const QString docPath = QStringLiteral("/文档/季度报告.docx");
// The start of a logged Find.Execute call, with the types of its fifteen arguments. Rows append
// the bracketed values, which must keep the same number and order.
const QString findLine = QStringLiteral("Application.ActiveDocument.Content.Find: "
                                        "Execute(string,bool,bool,bool,bool,bool,bool,int,bool,string,int,bool,bool,bool,bool) ");
// The three lookups that come before Execute in the search and replace rows. A line is the path of
// the object called, a colon, then the member asked for, so the path grows by one name from line
// to line.
const QStringList findChain{QStringLiteral("Application: ActiveDocument"),
                            QStringLiteral("Application.ActiveDocument: Content"),
                            QStringLiteral("Application.ActiveDocument.Content: Find")};

// An operation that gives an object is compared by whether it gave one.
QVariant given(AutomationObject *object)
{
    return object != nullptr;
}

// One table row before it is handed to QTest. The chain is the full expected log in order, and an
// empty one means that nothing may be logged. An invalid QVariant as result stands for an
// operation that returns nothing; the failure tests rely on it to tell whether a default value is
// due.
struct ChainCase
{
    QByteArray name;
    Operation operation;
    QStringList chain;
    QVariant result;
};

// "Application.Documents: Open(QString) [...]" -> "Application.Documents.Open", the key a script uses.
QString keyOf(const QString &line)
{
    // The first colon ends the object path, because arguments come after it. "Application: write
    // Visible [bool false]" leaves "write Visible [bool false]", of which the second word is
    // taken, and the key is "Application.Visible". A read and a write of one property therefore
    // share a key.
    const int colon = line.indexOf(QStringLiteral(": "));
    QString member = line.mid(colon + 2);
    if (member.startsWith(QStringLiteral("read ")) || member.startsWith(QStringLiteral("write ")))
        member = member.section(QLatin1Char(' '), 1, 1);
    // Cutting at the parenthesis and then at the space covers both forms: "Item(int) [int 2]"
    // becomes "Item", and a bare name such as "Documents" passes unchanged.
    member = member.section(QLatin1Char('('), 0, 0).section(QLatin1Char(' '), 0, 0);
    return line.left(colon) + QLatin1Char('.') + member;
}

// True for object lookups and method calls, false for property reads and writes.
// missingObjectStopsChain_data uses it to pick the steps that can be scripted to give no object.
bool isQuery(const QString &line)
{
    return !line.contains(QStringLiteral(": read ")) && !line.contains(QStringLiteral(": write "));
}

} // namespace

// QTest runs init and cleanup around each row, but calls a _data slot before the first init of its
// function. There is no server at that moment, so the tables can hold code that scripts an answer
// but cannot script it themselves.
class TestWordAutomation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sessionOperations_data();
    void sessionOperations() { checkChain(); }
    void documentOperations_data();
    void documentOperations() { checkChain(); }
    void editingOperations_data();
    void editingOperations() { checkChain(); }
    void printingAndSearching_data();
    void printingAndSearching() { checkChain(); }

    void missingObjectStopsChain_data();
    void missingObjectStopsChain();
    void failuresOutliveSession();
    void sessionWithoutReplaceStillSaves();
    void countedReplaceAll_data();
    void countedReplaceAll();
    void openedDocumentBelongsToSession();
    void unknownProgramId();
    void sessionsOnTwoThreads();

private:
    // Each value names the block of cases that one _data slot loads; allCases joins the four for
    // the tests that run the operations under failure.
    enum Group { SessionGroup, DocumentGroup, EditingGroup, PrintingGroup };
    QVector<ChainCase> cases(Group group);
    QVector<ChainCase> allCases();
    void addRows(Group group);
    void checkChain();
    // Forgets what the session did so far, so that a row sees only its own operation.
    void clearLog();
    // Scripts the server's answer, when there is a server.
    void answer(const QString &key, const RecordedAnswer &answer);

    // Null while the tables are built and throughout the main part of unknownProgramId, which is
    // why the helpers that use it from inside an operation test it first.
    std::unique_ptr<RecordingServer> server;
};

void TestWordAutomation::initTestCase()
{
    // The failures provoked here would flood the output with the seam's warnings.
    QLoggingCategory::setFilterRules(QStringLiteral("velqor.automation.warning=false"));
}

void TestWordAutomation::init()
{
    // Has to exist before the test function builds its session: a session started with no server
    // alive records a NotStarted failure, as unknownProgramId shows.
    server = std::make_unique<RecordingServer>();
}

void TestWordAutomation::cleanup()
{
    server.reset();
}

void TestWordAutomation::clearLog()
{
    // Both tests matter: unknownProgramId runs the same operations without a server, and a server
    // may not have started a session yet.
    if (server && server->lastSession())
        server->lastSession()->clear();
}

void TestWordAutomation::answer(const QString &key, const RecordedAnswer &answer)
{
    // With no server the call does nothing, so an operation that scripts its own answer can still
    // run in unknownProgramId, where it then has to return a default value.
    if (server)
        server->answer(key, answer);
}

// Builds the cases of one group. Lambdas that need a scripted answer capture this and call
// answer() when they run, since the server does not exist yet when the table is built. A case
// added here also gets rows in missingObjectStopsChain for each line of its chain and a run in
// unknownProgramId, so its chain has to be complete.
QVector<ChainCase> TestWordAutomation::cases(Group group)
{
    const QString cell12 = QStringLiteral("Application: cell(int,int) [int 1, int 2]");
    switch (group) {
    // Covers a session from construction to destruction. Construction logs nothing, so checkChain
    // need not clear the log before an operation. Destruction saves the active document and then
    // quits, even in this row, where no document was opened.
    case SessionGroup:
        return {
            {"construct", [](Session &) { return QVariant(); }, {}, QVariant()},
            {"set-visible-false", [](Session &s) { s->setWordVisible(false); return QVariant(); },
             {QStringLiteral("Application: write Visible [bool false]")}, QVariant()},
            {"set-visible-true", [](Session &s) { s->setWordVisible(true); return QVariant(); },
             {QStringLiteral("Application: write Visible [bool true]")}, QVariant()},
            {"open-document", [](Session &s) { return given(s->openDocument(docPath)); },
             {QStringLiteral("Application: Documents"),
              QStringLiteral("Application.Documents: Open(QString) [QString \"/文档/季度报告.docx\"]")},
             true},
            {"replace-all",
             [](Session &s) {
                 // The two texts become the first and tenth values of Execute and the flag the
                 // second. The eighth value is 1 and the eleventh 2, where the find rows have 0 in
                 // both places.
                 s->replaceAll(QStringLiteral("甲方"), QStringLiteral("乙方"), true);
                 return QVariant();
             },
             findChain
                 + QStringList{findLine
                               + QStringLiteral("[QString \"甲方\", bool true, bool false, bool false, bool false, "
                                                "bool false, bool true, int 1, bool false, QString \"乙方\", int 2, "
                                                "bool false, bool false, bool false, bool false]")},
             QVariant()},
            // The texts go to Word as they stand: no escaping, an empty replacement stays empty.
            {"replace-all-ignoring-case",
             [](Session &s) {
                 s->replaceAll(QStringLiteral("a.*(b)^p"), QString(), false);
                 return QVariant();
             },
             findChain
                 + QStringList{findLine
                               + QStringLiteral("[QString \"a.*(b)^p\", bool false, bool false, bool false, "
                                                "bool false, bool false, bool true, int 1, bool false, QString \"\", "
                                                "int 2, bool false, bool false, bool false, bool false]")},
             QVariant()},
            {"save-document", [](Session &s) { s->saveDocument(); return QVariant(); },
             {QStringLiteral("Application: ActiveDocument"), QStringLiteral("Application.ActiveDocument: Save")},
             QVariant()},
            {"destroy", [](Session &s) { s.reset(); return QVariant(); },
             {QStringLiteral("Application: ActiveDocument"), QStringLiteral("Application.ActiveDocument: Save"),
              QStringLiteral("Application: Quit(bool) [bool true]")},
             QVariant()},
        };
    // The by-index rows reach their document through Documents.Item, which makes three log lines.
    // The object rows call straight on the object they are given, which makes one.
    case DocumentGroup:
        return {
            {"is-word-visible",
             [this](Session &s) {
                 answer(QStringLiteral("Application.Visible"), RecordedAnswer::value(true));
                 return QVariant(s->isWordVisible());
             },
             {QStringLiteral("Application: read Visible")}, true},
            {"print-preview",
             [this](Session &s) {
                 answer(QStringLiteral("Application.Documents.PrintPreview"), RecordedAnswer::value(true));
                 return QVariant(s->printPreview());
             },
             {QStringLiteral("Application: Documents"), QStringLiteral("Application.Documents: PrintPreview")}, true},
            {"add-document", [](Session &s) { return given(s->addDocument()); },
             {QStringLiteral("Application: Documents"), QStringLiteral("Application.Documents: Add")}, true},
            {"close-document", [](Session &s) { return given(s->closeDocument(2)); },
             {QStringLiteral("Application: Documents"), QStringLiteral("Application.Documents: Item(int) [int 2]"),
              QStringLiteral("Application.Documents.Item: Close")},
             true},
            {"close-document-yielding-nothing",
             [this](Session &s) {
                 // Close is the last step, so its empty answer breaks no chain: the result turns
                 // false, yet checkChain still demands an empty failure list.
                 answer(QStringLiteral("Application.Documents.Item.Close"), RecordedAnswer::nothing());
                 return given(s->closeDocument(2));
             },
             {QStringLiteral("Application: Documents"), QStringLiteral("Application.Documents: Item(int) [int 2]"),
              QStringLiteral("Application.Documents.Item: Close")},
             false},
            {"save-document-as", [](Session &s) { return given(s->saveDocumentAs(QStringLiteral("/文档/副本.docx"))); },
             {QStringLiteral("Application: Documents"),
              QStringLiteral("Application.Documents: SaveAs(QString) [QString \"/文档/副本.docx\"]")},
             true},
            {"activate-by-index", [](Session &s) { s->activateDocument(3); return QVariant(); },
             {QStringLiteral("Application: Documents"), QStringLiteral("Application.Documents: Item(int) [int 3]"),
              QStringLiteral("Application.Documents.Item: Activate")},
             QVariant()},
            {"activate-object",
             [this](Session &s) {
                 AutomationObject *doc = s->openDocument(docPath);
                 // Opening the document logs lines of its own. They are cleared so that the chain
                 // starts with the call on the object, whose path ends in Open because that call
                 // gave it.
                 clearLog();
                 s->activateDocument(doc);
                 return QVariant();
             },
             {QStringLiteral("Application.Documents.Open: Activate")}, QVariant()},
            {"undo-object",
             [this](Session &s) {
                 AutomationObject *doc = s->openDocument(docPath);
                 clearLog();
                 s->undoDocument(doc, 4);
                 return QVariant();
             },
             {QStringLiteral("Application.Documents.Open: Undo(int) [int 4]")}, QVariant()},
            {"undo-by-index", [](Session &s) { s->undoDocument(1, 4); return QVariant(); },
             {QStringLiteral("Application: Documents"), QStringLiteral("Application.Documents: Item(int) [int 1]"),
              QStringLiteral("Application.Documents.Item: Undo(int) [int 4]")},
             QVariant()},
            {"redo-object",
             [this](Session &s) {
                 AutomationObject *doc = s->openDocument(docPath);
                 clearLog();
                 s->redoDocument(doc, 2);
                 return QVariant();
             },
             {QStringLiteral("Application.Documents.Open: Redo(int) [int 2]")}, QVariant()},
            {"redo-by-index", [](Session &s) { s->redoDocument(5, 2); return QVariant(); },
             {QStringLiteral("Application: Documents"), QStringLiteral("Application.Documents: Item(int) [int 5]"),
              QStringLiteral("Application.Documents.Item: Redo(int) [int 2]")},
             QVariant()},
        };
    // The cell, row and column cases start at Application itself, while the table cases go through
    // ActiveDocument.Tables. Log lines are compared with case, so Range in the font case and range
    // in the text cases must each stay as written.
    case EditingGroup:
        return {
            {"insert-picture", [](Session &s) { s->insertPicture(QStringLiteral("/图片/标志.png")); return QVariant(); },
             {QStringLiteral("Application: Selection"), QStringLiteral("Application.Selection: InlineShapes"),
              QStringLiteral("Application.Selection.InlineShapes: AddPicture(QString) [QString \"/图片/标志.png\"]")},
             QVariant()},
            {"table-count",
             [this](Session &s) {
                 answer(QStringLiteral("Application.ActiveDocument.Tables.Count"), RecordedAnswer::value(4));
                 return QVariant(s->tableCount());
             },
             {QStringLiteral("Application: ActiveDocument"), QStringLiteral("Application.ActiveDocument: Tables"),
              QStringLiteral("Application.ActiveDocument.Tables: read Count")},
             4},
            {"table-at", [](Session &s) { return given(s->tableAt(2)); },
             {QStringLiteral("Application: ActiveDocument"), QStringLiteral("Application.ActiveDocument: Tables"),
              QStringLiteral("Application.ActiveDocument.Tables: Item(int) [int 2]")},
             true},
            {"select-cell", [](Session &s) { s->selectCell(3, 4); return QVariant(); },
             {QStringLiteral("Application: cell(int,int) [int 3, int 4]"), QStringLiteral("Application.cell: Select")},
             QVariant()},
            {"add-table-row", [](Session &s) { s->addTableRow(); return QVariant(); },
             {QStringLiteral("Application: Rows"), QStringLiteral("Application.Rows: Add")}, QVariant()},
            {"set-cell-font",
             [](Session &s) {
                 // The chain also fixes the order of the writes: Bold, Size, Name, Italic, Color,
                 // although the arguments arrive as name, size, bold, italic, color. Font is
                 // looked up once and serves all five.
                 s->setCellFont(2, 5, QStringLiteral("宋体"), 12, true, false, 255);
                 return QVariant();
             },
             {QStringLiteral("Application: cell(int,int) [int 2, int 5]"), QStringLiteral("Application.cell: Range"),
              QStringLiteral("Application.cell.Range: Font"),
              QStringLiteral("Application.cell.Range.Font: write Bold [bool true]"),
              QStringLiteral("Application.cell.Range.Font: write Size [int 12]"),
              QStringLiteral("Application.cell.Range.Font: write Name [QString \"宋体\"]"),
              QStringLiteral("Application.cell.Range.Font: write Italic [bool false]"),
              QStringLiteral("Application.cell.Range.Font: write Color [int 255]")},
             QVariant()},
            {"table-column-count",
             [this](Session &s) {
                 answer(QStringLiteral("Application.Columns.Count"), RecordedAnswer::value(5));
                 return QVariant(s->tableColumnCount());
             },
             {QStringLiteral("Application: Columns"), QStringLiteral("Application.Columns: read Count")}, 5},
            {"table-row-count",
             [this](Session &s) {
                 answer(QStringLiteral("Application.Rows.Count"), RecordedAnswer::value(6));
                 return QVariant(s->tableRowCount());
             },
             {QStringLiteral("Application: Rows"), QStringLiteral("Application.Rows: read Count")}, 6},
            {"cell-text",
             [this](Session &s) {
                 answer(QStringLiteral("Application.cell.range.text"),
                                RecordedAnswer::value(QStringLiteral("单元格内容")));
                 return QVariant(s->cellText(1, 2));
             },
             {cell12, QStringLiteral("Application.cell: range"), QStringLiteral("Application.cell.range: read text")},
             QStringLiteral("单元格内容")},
            {"set-cell-text",
             [](Session &s) {
                 s->setCellText(1, 2, QStringLiteral("新内容"));
                 return QVariant();
             },
             {cell12, QStringLiteral("Application.cell: range"),
              QStringLiteral("Application.cell.range: write text [QString \"新内容\"]")},
             QVariant()},
        };
    case PrintingGroup: {
        // The last thirteen of Execute's fifteen values for a search that replaces nothing. The
        // rows put the text and the case flag in front and leave the closing bracket to this
        // string.
        const QString findNoReplace = QStringLiteral(
            "bool false, bool false, bool false, bool false, bool true, int 0, bool false, QString \"\", int 0, "
            "bool false, bool false, bool false, bool false]");
        return {
            {"print-out",
             [](Session &s) {
                 // PrintOut takes its thirteen strings by position: the second argument here lands
                 // in the ninth place and the first in the last. The other eleven are sent as
                 // empty strings, not left out.
                 s->printOut(QStringLiteral("/输出/报告.prn"), QStringLiteral("2-5"));
                 return QVariant();
             },
             {QStringLiteral("Application: PrintOut(QString,QString,QString,QString,QString,QString,QString,QString,"
                             "QString,QString,QString,QString,QString) [QString \"\", QString \"\", QString \"\", "
                             "QString \"\", QString \"\", QString \"\", QString \"\", QString \"\", QString \"2-5\", "
                             "QString \"\", QString \"\", QString \"\", QString \"/输出/报告.prn\"]")},
             QVariant()},
            {"find-matching-case",
             [](Session &s) {
                 s->findInDocument(QStringLiteral("甲方"), true);
                 return QVariant();
             },
             findChain + QStringList{findLine + QStringLiteral("[QString \"甲方\", bool true, ") + findNoReplace},
             QVariant()},
            {"find-ignoring-case",
             [](Session &s) {
                 s->findInDocument(QStringLiteral("甲方"), false);
                 return QVariant();
             },
             findChain + QStringList{findLine + QStringLiteral("[QString \"甲方\", bool false, ") + findNoReplace},
             QVariant()},
            {"find",
             [](Session &s) {
                 // Leaving out the flag must log the same line as passing false.
                 s->findInDocument(QStringLiteral("甲方"));
                 return QVariant();
             },
             findChain + QStringList{findLine + QStringLiteral("[QString \"甲方\", bool false, ") + findNoReplace},
             QVariant()},
        };
    }
    }
    // The switch handles each enumerator, so this is reached only with a value outside the enum.
    return {};
}

QVector<ChainCase> TestWordAutomation::allCases()
{
    return cases(SessionGroup) + cases(DocumentGroup) + cases(EditingGroup) + cases(PrintingGroup);
}

void TestWordAutomation::addRows(Group group)
{
    // QFETCH looks columns up by name and type, so these three must agree with the ones checkChain
    // fetches, and the values streamed into a row must follow the same order.
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QStringList>("chain");
    QTest::addColumn<QVariant>("result");
    for (const ChainCase &c : cases(group))
        QTest::newRow(c.name.constData()) << c.operation << c.chain << c.result;
}

void TestWordAutomation::checkChain()
{
    QFETCH(Operation, operation);
    QFETCH(QStringList, chain);
    QFETCH(QVariant, result);

    Session session = std::make_unique<WordAutomation>();
    // Taken before the operation runs, because the destroy case ends the session and its failures
    // must still be readable afterwards.
    const std::shared_ptr<const QVector<WordFailure>> failures = session->failures();
    QCOMPARE(server->sessions().size(), 1);
    const QVariant actual = operation(session);
    // The whole log is compared, so an extra, missing or reordered call fails the row just as a
    // wrong argument does.
    QCOMPARE(server->lines(), chain);
    QCOMPARE(actual, result);
    // The message may be built even when the list is empty. value(0) then gives a default
    // WordFailure, where first() would be out of range.
    QVERIFY2(failures->isEmpty(), qPrintable(failures->value(0).description));
}

void TestWordAutomation::sessionOperations_data()
{
    addRows(SessionGroup);
}

void TestWordAutomation::documentOperations_data()
{
    addRows(DocumentGroup);
}

void TestWordAutomation::editingOperations_data()
{
    addRows(EditingGroup);
}

void TestWordAutomation::printingAndSearching_data()
{
    addRows(PrintingGroup);
}

void TestWordAutomation::missingObjectStopsChain_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("raises");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QVariant>("result");

    // Every step of every chain fails once; every step whose object a later step needs also
    // yields no object without a word.
    for (const ChainCase &c : allCases()) {
        // A case with an empty chain, such as construct, gets no rows here.
        for (int step = 0; step < c.chain.size(); ++step) {
            const QString line = c.chain.at(step);
            const QString key = keyOf(line);
            // What comes after the step and works on its object, or on objects got from it, is skipped.
            QStringList expected = c.chain.mid(0, step + 1);
            bool needed = false;
            // In destroy, the first step has the key Application.ActiveDocument. Save is logged on
            // that path and drops out, while Quit is called on Application and stays, so the
            // expected log is ActiveDocument, then Quit. In set-cell-font a failed Bold write
            // drops nothing, because no later line starts with its key.
            for (int later = step + 1; later < c.chain.size(); ++later) {
                const QString &next = c.chain.at(later);
                // The added colon or dot makes the match end at a whole name, so a longer member
                // name with the same beginning does not count as depending on this step.
                if (next.startsWith(key + QStringLiteral(": ")) || next.startsWith(key + QLatin1Char('.')))
                    needed = true;
                else
                    expected << next;
            }
            // A broken operation must return the default value of its usual type: true becomes
            // false, 4 becomes 0 and a text becomes an empty one. Operations without a result stay
            // invalid.
            const QVariant result = c.result.isValid() ? QVariant(c.result.userType(), nullptr) : QVariant();
            // Row names join the case and the failing member: the Bold step of set-cell-font gives
            // "set-cell-font-at-bold-fails".
            const QByteArray row = c.name + "-at-" + key.section(QLatin1Char('.'), -1).toLower().toUtf8();
            QTest::newRow((row + "-fails").constData()) << c.operation << key << true << expected << result;
            // Steps that nothing builds on get no such row, since an empty answer at the end of a
            // chain is no failure; close-document-yielding-nothing relies on that.
            if (needed && isQuery(line))
                QTest::newRow((row + "-gives-nothing").constData()) << c.operation << key << false << expected << result;
        }
    }
}

void TestWordAutomation::missingObjectStopsChain()
{
    QFETCH(Operation, operation);
    QFETCH(QString, key);
    QFETCH(bool, raises);
    QFETCH(QStringList, expected);
    QFETCH(QVariant, result);

    Session session = std::make_unique<WordAutomation>();
    const std::shared_ptr<const QVector<WordFailure>> failures = session->failures();
    // Opening comes before the script is set, or a row that breaks Documents or Open would already
    // fail here. It also gives the session the path that the failure must name, and its log lines
    // are cleared.
    session->openDocument(docPath);
    clearLog();
    const QString description = QStringLiteral("磁盘已满");
    const QVariantMap detail{{QStringLiteral("code"), QStringLiteral("SaveFailed")}};
    // Calls are matched by key, so arguments do not matter. Returning false means the script has
    // no answer for the call, which leaves the other steps of the chain working.
    server->setScript([key, raises, description, detail](const RecordedCall &call, RecordedAnswer &answer) {
        if (keyOf(call.line()).compare(key, Qt::CaseInsensitive) != 0)
            return false;
        answer = raises ? RecordedAnswer::failure(description, detail) : RecordedAnswer::nothing();
        return true;
    });

    const QVariant actual = operation(session);
    QCOMPARE(server->lines(), expected);
    QCOMPARE(actual, result);
    // Exactly one entry shows that the skipped steps were not reported as well. The count comes
    // before session.reset(), because the ending session saves and quits with the script still in
    // place and may add failures of its own.
    QCOMPARE(failures->size(), 1);
    const WordFailure &failure = failures->first();
    QCOMPARE(failure.documentPath, docPath);
    // The operation under way, whatever link of its chain failed, kept apart from the reason.
    QVERIFY(failure.step != WordFailure::Step::None);
    if (raises) {
        QCOMPARE(failure.origin, WordFailure::Origin::Server);
        QCOMPARE(failure.code, AutomationCode::ServerException);
        QCOMPARE(failure.description, description);
        QCOMPARE(failure.detail, detail);
    } else {
        QCOMPARE(failure.origin, WordFailure::Origin::NothingGiven);
        QCOMPARE(failure.code, 0);
        const QString member = key.section(QLatin1Char('.'), -1);
        // Only the beginning is compared, so the recorded member may carry more text after the
        // name.
        QVERIFY2(failure.member.startsWith(member, Qt::CaseInsensitive), qPrintable(failure.member));
    }
    // In the destroy rows the session is already gone and this does nothing. In the others it ends
    // the session, and a broken chain must leave no object behind on the server.
    session.reset();
    QCOMPARE(server->lastSession()->liveObjects(), 0);
}

void TestWordAutomation::failuresOutliveSession()
{
    // Both closing steps are scripted to fail, which shows that a failed Save does not keep the
    // session from trying to quit.
    server->answer(QStringLiteral("Application.ActiveDocument.Save"), RecordedAnswer::failure(QStringLiteral("磁盘已满")));
    server->answer(QStringLiteral("Application.Quit"), RecordedAnswer::failure(QStringLiteral("Word 没有响应")));
    std::shared_ptr<const QVector<WordFailure>> failures;
    {
        WordAutomation session;
        session.setWordVisible(false);
        session.openDocument(docPath);
        session.replaceAll(QStringLiteral("甲"), QStringLiteral("乙"), true);
        // The list is still empty here. The destructor at the end of the block fills the same
        // shared list, which this pointer keeps alive after the session.
        failures = session.failures();
        QVERIFY(failures->isEmpty());
    }
    // The entries stand in the order of the closing steps, Save before Quit, and both still name
    // the document opened earlier.
    QCOMPARE(failures->size(), 2);
    QCOMPARE(failures->at(0).documentPath, docPath);
    QCOMPARE(failures->at(0).step, WordFailure::Step::Save);
    QCOMPARE(failures->at(0).description, QStringLiteral("磁盘已满"));
    QCOMPARE(failures->at(0).code, AutomationCode::ServerException);
    QCOMPARE(failures->at(1).documentPath, docPath);
    QCOMPARE(failures->at(1).step, WordFailure::Step::Quit);
    QCOMPARE(failures->at(1).description, QStringLiteral("Word 没有响应"));
}

void TestWordAutomation::sessionWithoutReplaceStillSaves()
{
    std::shared_ptr<const QVector<WordFailure>> failures;
    {
        WordAutomation session;
        session.setWordVisible(false);
        session.openDocument(docPath);
        failures = session.failures();
    }
    // The server's log can still be read after the session has ended. Its last three lines come
    // from the destructor, with no saveDocument call in the block.
    QCOMPARE(server->lines(),
             QStringList({QStringLiteral("Application: write Visible [bool false]"),
                          QStringLiteral("Application: Documents"),
                          QStringLiteral("Application.Documents: Open(QString) [QString \"/文档/季度报告.docx\"]"),
                          QStringLiteral("Application: ActiveDocument"),
                          QStringLiteral("Application.ActiveDocument: Save"),
                          QStringLiteral("Application: Quit(bool) [bool true]")}));
    QVERIFY(failures->isEmpty());
}

void TestWordAutomation::countedReplaceAll_data()
{
    QTest::addColumn<int>("answerKind");  // RecordedAnswer::Kind
    QTest::addColumn<QVariant>("answerValue");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<int>("failures");

    // Count and found flag come back with their own types, 3 as an int and true as a bool. An
    // empty answer leaves the result invalid without a failure, because Execute ends the chain;
    // only the raised error is recorded.
    QTest::newRow("a-count") << int(RecordedAnswer::Value) << QVariant(3) << QVariant(3) << 0;
    QTest::newRow("found-only") << int(RecordedAnswer::Value) << QVariant(true) << QVariant(true) << 0;
    QTest::newRow("not-found") << int(RecordedAnswer::Value) << QVariant(false) << QVariant(false) << 0;
    QTest::newRow("no-answer") << int(RecordedAnswer::Nothing) << QVariant() << QVariant() << 0;
    QTest::newRow("raises") << int(RecordedAnswer::Failure) << QVariant() << QVariant() << 1;
}

// The counting replace-all walks replaceAll's chain with the same fifteen values and gives back
// what Find.Execute answered.
void TestWordAutomation::countedReplaceAll()
{
    QFETCH(int, answerKind);
    QFETCH(QVariant, answerValue);
    QFETCH(QVariant, result);
    QFETCH(int, failures);

    RecordedAnswer answer;
    answer.kind = RecordedAnswer::Kind(answerKind);
    answer.result = answerValue;
    answer.description = QStringLiteral("脚本设定的失败");
    server->answer(QStringLiteral("Application.ActiveDocument.Content.Find.Execute"), answer);
    WordAutomation session;
    const QVariant counted = session.replaceAllCounted(QStringLiteral("甲方"), QStringLiteral("乙方"), true);
    QCOMPARE(counted, result);
    QCOMPARE(session.failures()->size(), failures);
    const QStringList counting = server->lines();
    // Only the log is cleared and the scripted answer stays, so replaceAll runs under the same
    // conditions. In the raises row it fails again, which is why the failures were counted before.
    server->lastSession()->clear();
    session.replaceAll(QStringLiteral("甲方"), QStringLiteral("乙方"), true);
    QCOMPARE(counting, server->lines());
    // Three lookups and one Execute; the fixed number also rules out two empty logs passing as
    // equal.
    QCOMPARE(counting.size(), 4);
}

void TestWordAutomation::openedDocumentBelongsToSession()
{
    Session session = std::make_unique<WordAutomation>();
    AutomationObject *doc = session->openDocument(docPath);
    QVERIFY(doc);
    // Walks up the parents from the document to Documents and on to the application object, which
    // must have none. This chain is what lets the end of the session delete the document.
    auto *documents = dynamic_cast<AutomationObject *>(doc->parent());
    QVERIFY(documents);
    auto *root = dynamic_cast<AutomationObject *>(documents->parent());
    QVERIFY(root);
    QVERIFY(!root->parent());
    QCOMPARE(root->programId(), QStringLiteral("Word.Application"));

    const std::shared_ptr<RecordingSession> recorded = server->lastSession();
    // The application, Documents and the document make three. The recorded session is held by its
    // own shared pointer, so the count can be read again after the WordAutomation is gone.
    QCOMPARE(recorded->liveObjects(), 3);
    QPointer<AutomationObject> watchDoc(doc);
    QPointer<AutomationObject> watchRoot(root);
    // The raw pointers dangle after this call; the QPointers turn null when their objects are
    // deleted, so they can be tested.
    session.reset();
    QVERIFY(watchDoc.isNull());
    QVERIFY(watchRoot.isNull());
    // The server's side of every object is released too.
    QCOMPARE(recorded->liveObjects(), 0);
}

void TestWordAutomation::unknownProgramId()
{
    // Dropped before the session is made, so that starting Word fails. cleanup() resets the
    // pointer again, which does nothing on null.
    server.reset();
    Session session = std::make_unique<WordAutomation>();
    const std::shared_ptr<const QVector<WordFailure>> failures = session->failures();
    QCOMPARE(failures->size(), 1);
    QCOMPARE(failures->first().origin, WordFailure::Origin::NotStarted);
    QCOMPARE(failures->first().step, WordFailure::Step::StartWord);
    QVERIFY(!session->openDocument(docPath));
    // Before a document was named the failure concerned none; now it concerns this one.
    QCOMPARE(failures->first().documentPath, docPath);

    for (const ChainCase &c : allCases()) {
        // This case would reset the session, and the cases after it would then call through a null
        // pointer.
        if (c.name == "destroy")
            continue;
        const QVariant result = c.operation(session);
        // Same rule as in missingObjectStopsChain: the default value of the usual type, or an
        // invalid QVariant where nothing is returned.
        QCOMPARE(result, c.result.isValid() ? QVariant(c.result.userType(), nullptr) : QVariant());
    }
    session.reset();
    // Still the one failure from the start: neither the operations above nor the end of the
    // session may add another for an application that never ran.
    QCOMPARE(failures->size(), 1);
}

void TestWordAutomation::sessionsOnTwoThreads()
{
    std::atomic<int> failed{0};
    // Runs wholly on its worker thread, where the session is both made and destroyed. The test's
    // own thread reads the logs only after both waits have returned.
    auto work = [&failed](const QString &path) {
        WordAutomation session;
        session.setWordVisible(false);
        session.openDocument(path);
        for (int i = 0; i < 50; ++i)
            session.replaceAll(QString::number(i), QStringLiteral("第%1项").arg(i), true);
        // Adds the failures up to the last replace. The closing Save and Quit come after this line
        // and show in the line count below.
        failed += session.failures()->size();
    };
    std::unique_ptr<QThread> first(QThread::create(work, QStringLiteral("/文档/一.docx")));
    std::unique_ptr<QThread> second(QThread::create(work, QStringLiteral("/文档/二.docx")));
    first->start();
    second->start();
    QVERIFY(first->wait());
    QVERIFY(second->wait());

    QCOMPARE(failed.load(), 0);
    const auto sessions = server->sessions();
    QCOMPARE(sessions.size(), 2);
    QStringList opened;
    for (const auto &recorded : sessions) {
        const QStringList lines = recorded->lines();
        // One line for Visible, two for Documents and Open, four for each of the 50 replacements
        // and three for saving and quitting: 206. A call logged in the wrong session would upset
        // both counts.
        QCOMPARE(lines.size(), 1 + 2 + 50 * 4 + 3);
        // Index 2 is the Open line, after Visible and Documents.
        opened << lines.at(2);
        QCOMPARE(recorded->liveObjects(), 0);
    }
    // Either thread may start its session first, so the order of the two is not fixed and the
    // lines are sorted before comparing.
    opened.sort();
    QCOMPARE(opened, QStringList({QStringLiteral("Application.Documents: Open(QString) [QString \"/文档/一.docx\"]"),
                                  QStringLiteral("Application.Documents: Open(QString) [QString \"/文档/二.docx\"]")}));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file has to be
// included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestWordAutomation)
#include "tst_wordautomation.moc"
