/*
 * Drives AutomationObject, the client side, against small in-process servers and checks what
 * callers see: results, child objects, failure signals and lifetimes. Factories registered at the
 * start build a fresh Calc for each Test.Calc session, and Calc hands out Item objects, some kept
 * in the server's tree and some owned by the client that receives them. Calls go by textual
 * prototype, property name or sub-object query, while signal spies count the failures that come
 * back. The count of living Items is shared by the whole run and compared with a starting value or
 * with zero, so a session left alive can break a later test.
 */
#include "automation/automationobject.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace {
// Atomic because sessions on several threads create and destroy Items at the same time while the
// test thread reads the count.
std::atomic<int> liveItems{0};
}

// A served object the tests can count: every one alive is in liveItems.
class Item : public AutomationServerObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ name)
public:
    explicit Item(const QString &name, QObject *parent = nullptr) : AutomationServerObject(parent), m_name(name)
    {
        ++liveItems;
    }
    ~Item() override { --liveItems; }

    QString name() const { return m_name; }
    // Gives the same text as the Name property, so a test can reach one value both as a member
    // call and as a property read.
    Q_INVOKABLE QString Describe() const { return m_name; }
    // Stays in the server's tree: the client must not delete it.
    Q_INVOKABLE Item *Next() { return new Item(m_name + QLatin1Char('+'), this); }

private:
    QString m_name;
};

// The main server under test. It owns one Item from construction on, so merely opening a session
// raises liveItems by one; the expected counts in the tests include that Item.
class Calc : public AutomationServerObject
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(int Count READ count)
    Q_PROPERTY(Item *Current READ current)
public:
    // Being a child of this Calc, the Item is deleted with it and also follows it when the Calc is
    // moved to another thread.
    Calc() : m_current(new Item(QStringLiteral("current"), this)) {}

    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    int count() const { return 7; }
    Item *current() const { return m_current; }

    Q_INVOKABLE int Add(int a, int b) const { return a + b; }
    // Same name and same number of parameters as the int version, so the count alone can't pick
    // one: the types in the prototype or the values must decide.
    Q_INVOKABLE QString Add(const QString &a, const QString &b) const { return a + b; }
    // Lists the values it was given as "type:value", in order.
    Q_INVOKABLE QString Execute(const QVariant &v1 = QVariant(), const QVariant &v2 = QVariant(),
                                const QVariant &v3 = QVariant(), const QVariant &v4 = QVariant(),
                                const QVariant &v5 = QVariant(), const QVariant &v6 = QVariant(),
                                const QVariant &v7 = QVariant(), const QVariant &v8 = QVariant(),
                                const QVariant &v9 = QVariant(), const QVariant &v10 = QVariant(),
                                const QVariant &v11 = QVariant(), const QVariant &v12 = QVariant(),
                                const QVariant &v13 = QVariant(), const QVariant &v14 = QVariant(),
                                const QVariant &v15 = QVariant()) const
    {
        QStringList parts;
        // Unset parameters hold invalid variants and are skipped, so a call with three values
        // lists three parts, not fifteen. An invalid value passed in the middle would vanish from
        // the list in the same way.
        for (const QVariant &v : {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15}) {
            if (v.isValid())
                parts << QStringLiteral("%1:%2").arg(QString::fromLatin1(v.typeName()), v.toString());
        }
        return parts.join(QLatin1Char('|'));
    }
    // Parentless: the client that receives it owns it.
    Q_INVOKABLE Item *Open(const QString &name) { return new Item(name); }
    // A bare QObject is not an AutomationServerObject, so the client can't wrap it; the call is
    // expected to end as a failure.
    Q_INVOKABLE QObject *Plain() { return new QObject; }
    Q_INVOKABLE Item *Broken()
    {
        // Raises and still returns a new parentless Item. The caller gets a failure and never sees
        // that Item, so it has to be destroyed on the way; the liveItems checks would catch it
        // otherwise.
        raise(QStringLiteral("磁盘已满"));
        return new Item(QStringLiteral("lost"));
    }
    // Raised with what the server knows of the failure beside its sentence.
    Q_INVOKABLE void Full()
    {
        raise(QStringLiteral("磁盘已满"), {{QStringLiteral("code"), QStringLiteral("SaveFailed")}, {QStringLiteral("line"), 3}});
    }
    Q_INVOKABLE void Throw() { throw std::runtime_error("boom"); }
    Q_INVOKABLE void Exhaust() { throw std::bad_alloc(); }
    // The vector is empty, so at(3) throws std::out_of_range with a text chosen by the standard
    // library. That is the difference from Throw, whose text is fixed here.
    Q_INVOKABLE int OutOfRange() { return std::vector<int>().at(3); }
    Q_INVOKABLE QString NameOf(Item *item) const { return item ? item->name() : QStringLiteral("none"); }
    Q_INVOKABLE bool Save() { return true; }
    // The address of the current QThread object serves as a number that a test can compare with
    // the thread it expects the member to run on.
    Q_INVOKABLE qulonglong ThreadId() const { return qulonglong(quintptr(QThread::currentThread())); }
    Q_INVOKABLE void DropCurrent()
    {
        // Deleting the Item also takes it out of this object's child list, so the destructor won't
        // delete it again. The pointer is then cleared so that Current reads as null instead of
        // dangling.
        delete m_current;
        m_current = nullptr;
    }

private:
    QString m_text = QStringLiteral("initial");
    Item *m_current;
};

// Qt Test runs initTestCase first and cleanupTestCase last, and calls a test once for each row of
// the _data slot that shares its name. A new test has to be a private slot to be found.
class TestAutomation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void caseInsensitiveLookup_data();
    void caseInsensitiveLookup();
    void fifteenArguments();
    void failures_data();
    void failures();
    void exceptionReachesRoot();
    void properties();
    void objectTree();
    void staleObject();
    void objectArgument();
    void unknownProgramId_data();
    void unknownProgramId();
    void sessionsOnTwoThreads();
    void serverOnAnotherThread();
};

void TestAutomation::initTestCase()
{
    // Every failure here is provoked on purpose; its warning line would only bury real output.
    QLoggingCategory::setFilterRules(QStringLiteral("velqor.automation.warning=false"));
    registerAutomationServer(QStringLiteral("Test.Calc"), [] { return new Calc; });
    // The return type is spelled out because the lambda would otherwise deduce the type of nullptr
    // here, and void in the throwing factory below.
    registerAutomationServer(QStringLiteral("Test.Nothing"), []() -> AutomationServerObject * { return nullptr; });
    registerAutomationServer(QStringLiteral("Test.Throwing"), []() -> AutomationServerObject * {
        throw std::runtime_error("cannot start");
    });
}

void TestAutomation::cleanupTestCase()
{
    unregisterAutomationServer(QStringLiteral("Test.Calc"));
    unregisterAutomationServer(QStringLiteral("Test.Nothing"));
    unregisterAutomationServer(QStringLiteral("Test.Throwing"));
    // By now each session is gone, so a count above zero means that some test leaked an Item.
    QCOMPARE(liveItems.load(), 0);
}

void TestAutomation::caseInsensitiveLookup_data()
{
    QTest::addColumn<QByteArray>("prototype");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("exact") << QByteArray("Add(int,int)") << QVariantList{2, 3} << QVariant(5);
    // No types are given, so both Add overloads fit by name and count; the two int values have to
    // select the one that returns 5.
    QTest::newRow("lower-case-bare-name") << QByteArray("add") << QVariantList{2, 3} << QVariant(5);
    QTest::newRow("upper-case") << QByteArray("ADD(int,int)") << QVariantList{2, 3} << QVariant(5);
    QTest::newRow("overload-by-type") << QByteArray("Add(QString,QString)")
                                      << QVariantList{QStringLiteral("a"), QStringLiteral("b")}
                                      << QVariant(QStringLiteral("ab"));
    // The first value is a double. It must be converted for the int parameter, giving 2 + 3 = 5 as
    // an int.
    QTest::newRow("converted-argument") << QByteArray("Add") << QVariantList{2.0, 3} << QVariant(5);
    // A property name called without values acts as a read. The row relies on a fresh Calc, whose
    // text is still "initial".
    QTest::newRow("property-by-call") << QByteArray("text") << QVariantList{} << QVariant(QStringLiteral("initial"));
    QTest::newRow("property-spelled-oddly") << QByteArray("cOUNT") << QVariantList{} << QVariant(7);
}

void TestAutomation::caseInsensitiveLookup()
{
    QFETCH(QByteArray, prototype);
    QFETCH(QVariantList, args);
    QFETCH(QVariant, expected);

    // A new session per row keeps one row's server state from reaching the next.
    AutomationObject calc(QStringLiteral("Test.Calc"));
    QSignalSpy spy(&calc, &AutomationSignals::exception);
    // QVariant comparison covers the whole result, and the spy then shows that the odd spellings
    // were resolved without a failure being reported along the way.
    QCOMPARE(calc.dynamicCall(prototype.constData(), args), expected);
    QCOMPARE(spy.count(), 0);
}

void TestAutomation::fifteenArguments()
{
    AutomationObject calc(QStringLiteral("Test.Calc"));
    QSignalSpy spy(&calc, &AutomationSignals::exception);
    // None of these type names matches the server's parameters, which are all QVariant; name and
    // number of values must be enough to find the member.
    const char *prototype = "Execute(string,bool,bool,bool,bool,bool,bool,int,bool,string,int,bool,bool,bool,bool)";
    QList<QVariant> args{QStringLiteral("甲"), true, false, false, false, false, true, 1,
                         false, QStringLiteral("乙"), 2, false, false, false, true};
    // Each part shows the type the value had on arrival, so this proves order as well as type: the
    // eighth value must still be an int and not become a bool or a string.
    QCOMPARE(calc.dynamicCall(prototype, args).toString(),
             QStringLiteral("QString:甲|bool:true|bool:false|bool:false|bool:false|bool:false|bool:true|int:1|"
                            "bool:false|QString:乙|int:2|bool:false|bool:false|bool:false|bool:true"));
    // The query form runs the member as well; its text result is no object.
    QVERIFY(!calc.querySubObject(prototype, args));
    // Fewer values reach the clone that moc made for the defaults.
    QCOMPARE(calc.dynamicCall("execute", 1, QStringLiteral("x"), true).toString(),
             QStringLiteral("int:1|QString:x|bool:true"));
    QCOMPARE(spy.count(), 0);
}

void TestAutomation::failures_data()
{
    QTest::addColumn<QByteArray>("prototype");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QVariantMap>("detail");

    const QString seamFault = AutomationDetail::seamFault();
    // The name exists neither as a member nor as a property. This row passes a value and the next
    // passes none, so both the write-like and the read-like form must end in the same code.
    QTest::newRow("missing-member") << QByteArray("Nope(int)") << QVariantList{1} << AutomationCode::MemberNotFound
                                    << QStringLiteral("Nope") << QVariantMap();
    QTest::newRow("missing-property") << QByteArray("Nope") << QVariantList{} << AutomationCode::MemberNotFound
                                      << QStringLiteral("Nope") << QVariantMap();
    // Both Add overloads take two values, so one value is a wrong count and not an unknown member.
    QTest::newRow("wrong-count") << QByteArray("Add(int)") << QVariantList{1} << AutomationCode::BadParamCount
                                 << QStringLiteral("Add") << QVariantMap();
    // The count fits, but a map converts neither to int nor to QString, so both overloads are
    // ruled out by type.
    QTest::newRow("wrong-type") << QByteArray("Add") << QVariantList{QVariantMap(), 1}
                                << AutomationCode::TypeMismatch << QStringLiteral("Add") << QVariantMap();
    QTest::newRow("raised") << QByteArray("Broken") << QVariantList{} << AutomationCode::ServerException
                            << QStringLiteral("磁盘已满") << QVariantMap();
    QTest::newRow("raised-with-detail")
        << QByteArray("Full") << QVariantList{} << AutomationCode::ServerException << QStringLiteral("磁盘已满")
        << QVariantMap{{QStringLiteral("code"), QStringLiteral("SaveFailed")}, {QStringLiteral("line"), 3}};
    QTest::newRow("thrown") << QByteArray("Throw") << QVariantList{} << AutomationCode::ServerException
                            << QStringLiteral("boom")
                            << QVariantMap{{seamFault, AutomationDetail::exception()},
                                           {AutomationDetail::libraryReason(), QStringLiteral("boom")}};
    // A part too large once reached the user as "服务端异常：std::bad_alloc".
    QTest::newRow("out-of-memory") << QByteArray("Exhaust") << QVariantList{} << AutomationCode::ServerException
                                   << QStringLiteral("内存不足")
                                   << QVariantMap{{seamFault, AutomationDetail::outOfMemory()}};
    QTest::newRow("library-wording")
        << QByteArray("OutOfRange") << QVariantList{} << AutomationCode::ServerException << QStringLiteral("内部错误")
        << QVariantMap{{seamFault, AutomationDetail::exception()}, {AutomationDetail::libraryReason(), QString()}};
    QTest::newRow("not-an-automation-object") << QByteArray("Plain") << QVariantList{}
                                              << AutomationCode::ServerException << QStringLiteral("Plain")
                                              << QVariantMap{{seamFault, AutomationDetail::notAnObject()}};
    // A property called with one value is a write. Count has no setter, so the write is reported
    // as a member not found even though reading it works.
    QTest::newRow("read-only-property-as-call") << QByteArray("Count") << QVariantList{3}
                                                << AutomationCode::MemberNotFound << QStringLiteral("Count")
                                                << QVariantMap();
}

void TestAutomation::failures()
{
    QFETCH(QByteArray, prototype);
    QFETCH(QVariantList, args);
    QFETCH(int, code);
    QFETCH(QString, description);
    QFETCH(QVariantMap, detail);

    AutomationObject calc(QStringLiteral("Test.Calc"));
    // Taken after the session is open, so it already includes the Calc's own Item.
    const int itemsBefore = liveItems;
    QSignalSpy spy(&calc, &AutomationSignals::exception);
    QVector<AutomationError> whole;
    // The failed signal carries the whole error, including the detail map, whereas the exception
    // signal is read below for code, program id and sentence only.
    connect(&calc, &AutomationSignals::failed, &calc, [&whole](const AutomationError &e) { whole.append(e); });

    // Both call forms run the member, so Broken makes two Items here, and each call must report
    // once.
    QVERIFY(!calc.querySubObject(prototype.constData(), args));
    QVERIFY(!calc.dynamicCall(prototype.constData(), args).isValid());
    // One report per failed call: the root is not told twice about its own failure.
    QCOMPARE(spy.count(), 2);
    // The const view keeps the range loop from detaching the spy's list.
    for (const QList<QVariant> &signal : qAsConst(spy)) {
        QCOMPARE(signal.at(0).toInt(), code);
        QCOMPARE(signal.at(1).toString(), QStringLiteral("Test.Calc"));
        // Only containment is checked, so a row may name just the key part, such as the member's
        // name. The next line keeps C++ type names out of what a user would read.
        QVERIFY2(signal.at(2).toString().contains(description), qPrintable(signal.at(2).toString()));
        QVERIFY2(!signal.at(2).toString().contains(QLatin1String("std::")), qPrintable(signal.at(2).toString()));
    }
    // The detail travels beside the sentence as the server gave it; the seam adds its own for
    // what it caught itself (the library's words kept apart from the sentence).
    QCOMPARE(whole.size(), 2);
    for (const AutomationError &e : qAsConst(whole)) {
        QCOMPARE(e.code, code);
        // Compared with the first signal for both errors, so the two call forms must produce the
        // same sentence.
        QCOMPARE(e.description, spy.first().at(2).toString());
        // Walks the expected keys only: a row with some detail tolerates further keys, while a row
        // with none requires the map to be empty.
        for (auto it = detail.constBegin(); it != detail.constEnd(); ++it) {
            // The library's own wording differs between standard libraries, so a row that leaves
            // it empty asks only that some text is present.
            if (it.key() == AutomationDetail::libraryReason() && it.value().toString().isEmpty())
                QVERIFY(!e.detail.value(it.key()).toString().isEmpty());
            else
                QCOMPARE(e.detail.value(it.key()), it.value());
        }
        if (detail.isEmpty())
            QVERIFY(e.detail.isEmpty());
    }
    // A failed call must not leave a half-made child object under the session.
    QVERIFY(calc.children().isEmpty());
    // A member that raised gives its object to no one, and nothing leaks.
    QCOMPARE(liveItems.load(), itemsBefore);
}

void TestAutomation::exceptionReachesRoot()
{
    AutomationObject root(QStringLiteral("Test.Calc"));
    QSignalSpy rootSpy(&root, &AutomationSignals::exception);
    // Builds a chain of three client objects, root, doc and next, to see which of them signal a
    // failure.
    AutomationObject *doc = root.querySubObject("Open(QString)", QStringLiteral("a"));
    QVERIFY(doc);
    AutomationObject *next = doc->querySubObject("next");
    QVERIFY(next);
    QSignalSpy docSpy(doc, &AutomationSignals::exception);
    QSignalSpy nextSpy(next, &AutomationSignals::exception);

    // A failure on doc is signalled by doc and again by the root, once each.
    QVERIFY(!doc->dynamicCall("Missing").isValid());
    QCOMPARE(docSpy.count(), 1);
    QCOMPARE(rootSpy.count(), 1);

    // Describe takes no values, so passing one is a wrong count. The failure is signalled by next
    // and by the root, while doc between them stays at one: reports go straight to the root and
    // don't climb the parents.
    QVERIFY(!next->querySubObject("Describe(int)", 1));
    QCOMPARE(nextSpy.count(), 1);
    QCOMPARE(docSpy.count(), 1);
    QCOMPARE(rootSpy.count(), 2);
    QCOMPARE(rootSpy.at(1).at(0).toInt(), AutomationCode::BadParamCount);
    // The source is the session's program id even when a grandchild failed.
    QCOMPARE(rootSpy.at(1).at(1).toString(), QStringLiteral("Test.Calc"));
}

void TestAutomation::properties()
{
    AutomationObject calc(QStringLiteral("Test.Calc"));
    QSignalSpy spy(&calc, &AutomationSignals::exception);

    // The server's properties are declared up front; other spellings are added when asked for.
    const int declared = calc.metaObject()->indexOfProperty("Text");
    QVERIFY(declared >= 0);
    // The client declares the property as QVariant although the server's is a QString, so a value
    // passes through untyped and is checked on the server's side.
    QCOMPARE(calc.metaObject()->property(declared).typeName(), "QVariant");
    QCOMPARE(calc.property("Text"), QVariant(QStringLiteral("initial")));
    // QObject::setProperty returns true only for a declared property, so this also proves that the
    // lower-case spelling was added to the meta object before the write.
    QVERIFY(calc.setProperty("text", QStringLiteral("changed")));
    QCOMPARE(calc.property("TEXT"), QVariant(QStringLiteral("changed")));
    QCOMPARE(calc.dynamicCall("Text"), QVariant(QStringLiteral("changed")));
    // A call with one value writes the property and has no result; the next read shows that the
    // write took place.
    QVERIFY(calc.dynamicCall("Text", QStringLiteral("by call")).isNull());
    QCOMPARE(calc.property("Text"), QVariant(QStringLiteral("by call")));
    QCOMPARE(calc.property("count"), QVariant(7));
    QCOMPARE(spy.count(), 0);

    // From here each failing access must add exactly one report, taking the count from one to
    // four.
    QVERIFY(!calc.setProperty("Count", 3));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), AutomationCode::MemberNotFound);
    QVERIFY(!calc.property("Missing").isValid());
    QCOMPARE(spy.count(), 2);
    QVERIFY(!calc.setProperty("Missing", 1));
    QCOMPARE(spy.count(), 3);
    // An invalid variant has no text to offer a QString property, so it is refused as a type
    // mismatch and not stored as an empty value.
    QVERIFY(!calc.setProperty("Text", QVariant()));
    QCOMPARE(spy.count(), 4);
    QCOMPARE(spy.at(3).at(0).toInt(), AutomationCode::TypeMismatch);
    // Nothing was kept on the client side as a Qt dynamic property.
    QVERIFY(calc.dynamicPropertyNames().isEmpty());

    // A property that holds an object yields a child object.
    auto *current = dynamic_cast<AutomationObject *>(calc.property("Current").value<QObject *>());
    QVERIFY(current);
    QCOMPARE(current->parent(), &calc);
    QCOMPARE(current->property("name"), QVariant(QStringLiteral("current")));
    QCOMPARE(calc.objectName(), QString());
}

void TestAutomation::objectTree()
{
    const int itemsBefore = liveItems;
    auto *root = new AutomationObject(QStringLiteral("Test.Calc"));
    // One Item more: the one the new Calc makes for itself.
    QCOMPARE(liveItems.load(), itemsBefore + 1);
    AutomationObject *doc = root->querySubObject("Open(QString)", QStringLiteral("a"));
    QVERIFY(doc);
    QCOMPARE(doc->parent(), root);
    QVERIFY(doc->inherits("AutomationObject"));
    QCOMPARE(doc->programId(), QStringLiteral("Test.Calc"));
    QCOMPARE(doc->dynamicCall("Describe"), QVariant(QStringLiteral("a")));
    // Next parents its Item to the server's "a", so doc's server object owns it. With "current",
    // "a" and "a+" alive, the count is three above the start.
    AutomationObject *next = doc->querySubObject("Next");
    QVERIFY(next);
    QCOMPARE(next->parent(), doc);
    QCOMPARE(liveItems.load(), itemsBefore + 3);

    // A member without an object yields null without a failure.
    QSignalSpy spy(root, &AutomationSignals::exception);
    QVERIFY(!root->querySubObject("Save"));
    QCOMPARE(spy.count(), 0);
    // Still only doc: the bool result of Save produced no child.
    QVERIFY(root->children().size() == 1);

    // dynamicCall hands an object out as a child too.
    auto *viaCall = dynamic_cast<AutomationObject *>(root->dynamicCall("Open", QStringLiteral("b")).value<QObject *>());
    QVERIFY(viaCall);
    QCOMPARE(viaCall->parent(), root);

    // An object from the server's own tree outlives its client object.
    delete root->querySubObject("current");
    QCOMPARE(root->querySubObject("current")->dynamicCall("describe"), QVariant(QStringLiteral("current")));

    // Guarded pointers turn null on deletion, which lets the test look at the children after the
    // root is gone.
    QPointer<AutomationObject> watchDoc(doc);
    QPointer<AutomationObject> watchNext(next);
    // One delete must release both sides: the client objects below the root, the parentless Items
    // "a" and "b" they own, and the Calc with its own Item.
    delete root;
    QVERIFY(watchDoc.isNull());
    QVERIFY(watchNext.isNull());
    QCOMPARE(liveItems.load(), itemsBefore);
}

void TestAutomation::staleObject()
{
    AutomationObject root(QStringLiteral("Test.Calc"));
    AutomationObject *current = root.querySubObject("Current");
    QVERIFY(current && !current->isNull());
    // The server destroys an Item that the client still holds. The client object itself survives,
    // but it has to notice the loss and turn null instead of calling into freed memory.
    root.dynamicCall("DropCurrent");
    QVERIFY(current->isNull());

    // Unlike a root that never had a server, a lost object says so.
    QSignalSpy spy(&root, &AutomationSignals::exception);
    // Calls and property reads on the lost object both fail, and the spy on the root sees each of
    // them.
    QVERIFY(!current->dynamicCall("Describe").isValid());
    QVERIFY(!current->property("Name").isValid());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toInt(), AutomationCode::ServerException);
}

void TestAutomation::objectArgument()
{
    AutomationObject root(QStringLiteral("Test.Calc"));
    AutomationObject *doc = root.querySubObject("Open(QString)", QStringLiteral("given"));
    QVERIFY(doc);
    // The client object is passed as a plain QObject pointer. It has to be replaced by the server
    // Item behind it before NameOf runs, which the returned name proves.
    QCOMPARE(root.dynamicCall("NameOf(Item*)", QVariant::fromValue<QObject *>(doc)),
             QVariant(QStringLiteral("given")));
    QSignalSpy spy(&root, &AutomationSignals::exception);
    // The root stands for a Calc, not an Item, so the argument must be refused before NameOf would
    // use it as the wrong class.
    QVERIFY(!root.dynamicCall("NameOf(Item*)", QVariant::fromValue<QObject *>(&root)).isValid());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), AutomationCode::TypeMismatch);
}

// Three ways to end up without a server; a caller must not be able to tell them apart by
// behaviour.
void TestAutomation::unknownProgramId_data()
{
    QTest::addColumn<QString>("programId");
    QTest::newRow("never-registered") << QStringLiteral("No.Such.Server");
    QTest::newRow("factory-gives-nothing") << QStringLiteral("Test.Nothing");
    QTest::newRow("factory-throws") << QStringLiteral("Test.Throwing");
}

void TestAutomation::unknownProgramId()
{
    QFETCH(QString, programId);

    // Construction must succeed even when the factory throws. The spy is attached afterwards, so
    // the zero count below covers the calls and property accesses, not the constructor.
    AutomationObject none(programId);
    QSignalSpy spy(&none, &AutomationSignals::exception);
    QVERIFY(none.isNull());
    QCOMPARE(none.programId(), programId);
    QVERIFY(!none.querySubObject("Documents"));
    QList<QVariant> args{QStringLiteral("x"), true};
    QVERIFY(!none.querySubObject("Execute(string,bool)", args));
    QVERIFY(!none.dynamicCall("Quit(bool)", true).isValid());
    // Two values for a one-type prototype: without a server even a mismatched call stays silent.
    QVERIFY(!none.dynamicCall("PrintOut(QString)", args).isValid());
    QVERIFY(!none.property("Visible").isValid());
    QVERIFY(!none.setProperty("Visible", false));
    // Read again after the refused write, to show that the value was not kept on the client.
    QVERIFY(!none.property("Visible").isValid());
    QCOMPARE(spy.count(), 0);
    QVERIFY(none.children().isEmpty());
}

void TestAutomation::sessionsOnTwoThreads()
{
    // Each thread drives its own session; the registry is all they share.
    std::atomic<int> wrong{0};
    auto work = [&wrong](int offset) {
        // Created inside the worker, so client and server share that thread and ThreadId must
        // return the worker's own address.
        AutomationObject calc(QStringLiteral("Test.Calc"));
        if (calc.dynamicCall("ThreadId").toULongLong() != qulonglong(quintptr(QThread::currentThread())))
            ++wrong;
        // With offset 1000 and i = 5, Add gives 1005, the opened Item is named "1005" and Text
        // reads back 5. The opened objects pile up as children of the session, 300 in all, and go
        // when the lambda returns.
        for (int i = 0; i < 300; ++i) {
            if (calc.dynamicCall("Add(int,int)", i, offset).toInt() != i + offset)
                ++wrong;
            AutomationObject *doc = calc.querySubObject("Open(QString)", QString::number(i + offset));
            if (!doc || doc->property("Name").toString() != QString::number(i + offset))
                ++wrong;
            if (!calc.setProperty("Text", QString::number(i)) || calc.property("text").toInt() != i)
                ++wrong;
        }
    };
    // The offsets give sums of 1000 to 1299 and 2000 to 2299. The ranges don't overlap, so a
    // result that strayed from one session into the other would be noticed.
    std::unique_ptr<QThread> first(QThread::create(work, 1000));
    std::unique_ptr<QThread> second(QThread::create(work, 2000));
    first->start();
    second->start();
    QVERIFY(first->wait());
    QVERIFY(second->wait());
    QCOMPARE(wrong.load(), 0);
    // Both sessions ended inside their workers before wait returned, so no Item may be left.
    QCOMPARE(liveItems.load(), 0);
}

void TestAutomation::serverOnAnotherThread()
{
    QThread serverThread;
    serverThread.start();
    // Runs on early returns from failed checks too, since destroying a running QThread aborts the
    // program. The factory goes first because it holds a reference to serverThread; then the event
    // loop is told to quit and the thread is joined.
    const auto stop = qScopeGuard([&serverThread] {
        unregisterAutomationServer(QStringLiteral("Test.Remote"));
        serverThread.quit();
        serverThread.wait();
    });
    registerAutomationServer(QStringLiteral("Test.Remote"), [&serverThread] {
        auto *calc = new Calc;
        // Must happen on the thread that created the Calc, and needs it to have no parent. Its
        // Item moves along as a child.
        calc->moveToThread(&serverThread);
        return calc;
    });

    auto *root = new AutomationObject(QStringLiteral("Test.Remote"));
    QSignalSpy spy(root, &AutomationSignals::exception);
    // Proves that the member ran on the server's thread although the call was made and answered on
    // this one.
    QCOMPARE(root->dynamicCall("ThreadId").toULongLong(), qulonglong(quintptr(&serverThread)));
    QCOMPARE(root->dynamicCall("Add(int,int)", 2, 3), QVariant(5));
    AutomationObject *doc = root->querySubObject("Open(QString)", QStringLiteral("remote"));
    QVERIFY(doc);
    QCOMPARE(doc->dynamicCall("Describe"), QVariant(QStringLiteral("remote")));
    QVERIFY(root->setProperty("text", QStringLiteral("over there")));
    QCOMPARE(root->property("Text"), QVariant(QStringLiteral("over there")));
    // The error raised on the other thread must come back through the same signal and with its
    // sentence unchanged.
    QVERIFY(!root->dynamicCall("Broken").isValid());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(2).toString(), QStringLiteral("磁盘已满"));
    // The Calc's own Item and "remote". The one Broken returned must already be gone at this
    // point.
    QCOMPARE(liveItems.load(), 2);

    // Must come before the guard stops the server thread, whose event loop is still needed for the
    // deletion.
    delete root;
    // The server's objects die on their own thread.
    QTRY_COMPARE(liveItems.load(), 0);
}

// Supplies a main with a QCoreApplication and no GUI. The moc file is included after it because
// the Q_OBJECT classes are defined in this source file, so their generated code must see those
// definitions.
QTEST_GUILESS_MAIN(TestAutomation)
#include "tst_automation.moc"
