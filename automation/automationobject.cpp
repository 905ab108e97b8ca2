/*
 * Lets client code use a server object by member name, even when that object lives on another
 * thread. Calls and property access meet in serve(), which runs the request on the server object's
 * thread and waits for the reply. accept() or the caller then turns the reply into a plain value,
 * a new child wrapper or a reported failure. Reads and writes of Qt properties arrive through
 * qt_metacall(), backed by a meta-object that is built on first use and grows as new names are
 * asked for. Wrappers form a tree under the session's root, and the destructor takes it down from
 * the leaves.
 */
#include "automation/automationobject.h"
#include "automation/threadhandoff.h"

#include <QLoggingCategory>
#include <QThread>
#include <QtCore/private/qmetaobjectbuilder_p.h>
#include <QtCore/private/qobject_p.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

Q_LOGGING_CATEGORY(lcAutomation, "velqor.automation")

namespace {

// The arguments of the eight-value forms: the values before the first invalid one.
QVariantList leadingValues(std::initializer_list<const QVariant *> values)
{
    QVariantList list;
    for (const QVariant *value : values) {
        // A gap ends the list: (1, invalid, 3) passes just the 1. To pass an invalid value on
        // purpose, use the overload that takes a list.
        if (!value->isValid())
            break;
        list.append(*value);
    }
    return list;
}

AutomationError error(int code, const QString &description, const QVariantMap &detail)
{
    AutomationError e;
    e.code = code;
    e.description = description;
    e.detail = detail;
    return e;
}

// Deletes a server object the client owns; one living on another thread goes there to die.
void release(QObject *object)
{
    QThread *home = object->thread();
    // deleteLater() needs an event loop at the object's home, so with no running thread there the
    // object is deleted on the spot.
    if (!home || home == QThread::currentThread() || !home->isRunning())
        delete object;
    else
        object->deleteLater();
}

} // namespace

// The meta-object of one client object: QObject's members and the exception signal, then one
// QVariant property per name the server declared. Qt 5's QMetaObject::indexOfProperty asks a
// dynamic meta-object to create a property it lacks, which is how QObject::property and
// QObject::setProperty reach server members under any spelling ("text" for "Text").
struct AutomationMetaObject : QAbstractDynamicMetaObject
{
    explicit AutomationMetaObject(const QList<QByteArray> &declared) : names(declared) { rebuild(); }
    ~AutomationMetaObject() override { std::free(block); }

    int createProperty(const char *name, const char *) override
    {
        // Refusing a name with -1 makes Qt fall back to an ordinary dynamic property.
        if (!name || !*name || std::strncmp(name, "_q_", 3) == 0)
            return -1;
        // Qt looks names up by exact case, so asking for "text" beside a declared "Text" adds a
        // second entry; the server matches both to one property. The index returned counts
        // inherited properties: with objectName before them and three names present, a fourth gets
        // 1 + 4 - 1 = 4.
        names.append(QByteArray(name));
        rebuild();
        return propertyOffset() + names.size() - 1;
    }

    // Names are only appended, so indices handed out earlier stay valid across rebuilds.
    void rebuild()
    {
        QMetaObjectBuilder builder;
        builder.setClassName("AutomationObject");
        builder.setSuperClass(&AutomationSignals::staticMetaObject);
        // Without this flag indexOfProperty() would not call createProperty() for a missing name.
        builder.setFlags(QMetaObjectBuilder::DynamicMetaObject);
        for (const QByteArray &name : qAsConst(names)) {
            QMetaPropertyBuilder property = builder.addProperty(name, "QVariant");
            property.setReadable(true);
            property.setWritable(true);
            property.setScriptable(true);
            property.setDesignable(false);
            property.setStored(false);
        }
        QMetaObject *next = builder.toMetaObject();
        *static_cast<QMetaObject *>(this) = *next;
        // The old block goes after the copy above, once this meta-object's pointers lead into the
        // new one.
        std::free(block);
        block = next;
    }

    QList<QByteArray> names;
    QMetaObject *block = nullptr;  // the builder's allocation that this meta-object's data lives in
};

struct AutomationObject::Private
{
    QPointer<AutomationServerObject> server;
    // Stays true when the server object dies later. That separates a wrapper that never had a
    // server, which answers silently, from one that lost it, which reports a failure.
    bool served = false;      // wrapped a server object at its creation
    bool ownsServer = false;
    QPointer<AutomationObject> root;
    QString programId;
    AutomationMetaObject *meta = nullptr;

    void adopt(AutomationServerObject *object)
    {
        server = object;
        served = true;
        // The first wrapper of a parentless server object becomes its owner. The mark on the
        // object keeps a second wrapper of the same object from deleting it again; an object with
        // a parent is left to that parent.
        if (!object->parent() && !object->m_ownedByClient) {
            object->m_ownedByClient = true;
            ownsServer = true;
        }
    }
};

AutomationObject::AutomationObject(const QString &programId, QObject *parent)
    : AutomationSignals(parent), d(new Private)
{
    d->root = this;
    d->programId = programId;
    if (AutomationServerObject *server = AutomationServerObject::create(programId))
        d->adopt(server);
    else
        qCWarning(lcAutomation).noquote() << "no automation server could be created for" << programId;
}

AutomationObject::AutomationObject(AutomationServerObject *server, AutomationObject *parent)
    : AutomationSignals(parent), d(new Private)
{
    d->root = parent->d->root;
    d->programId = parent->d->programId;
    d->adopt(server);
}

AutomationObject::~AutomationObject()
{
    // Objects obtained later may lean on the ones they came from: they go first.
    while (!children().isEmpty())
        delete children().constFirst();
    // The QPointer is empty if the server object has already been deleted elsewhere, so it is not
    // released twice.
    if (d->ownsServer && d->server)
        release(d->server.data());
    delete d->meta;
    delete d;
}

bool AutomationObject::isNull() const
{
    return d->server.isNull();
}

QString AutomationObject::programId() const
{
    return d->programId;
}

AutomationObject *AutomationObject::querySubObject(const char *prototype, const QVariant &var1, const QVariant &var2,
                                                   const QVariant &var3, const QVariant &var4, const QVariant &var5,
                                                   const QVariant &var6, const QVariant &var7, const QVariant &var8)
{
    QVariantList vars = leadingValues({&var1, &var2, &var3, &var4, &var5, &var6, &var7, &var8});
    return querySubObject(prototype, vars);
}

AutomationObject *AutomationObject::querySubObject(const char *prototype, QList<QVariant> &vars)
{
    if (!d->served)
        return nullptr;
    AutomationObject *object = nullptr;
    // The result of accept() is not needed: object stays null both for a failure, which has been
    // reported by then, and for a member that gives a plain value or nothing.
    accept(serve(AutomationServerObject::Request::Invoke, QByteArray(prototype), vars), QByteArray(prototype), &object);
    return object;
}

QVariant AutomationObject::dynamicCall(const char *prototype, const QVariant &var1, const QVariant &var2,
                                       const QVariant &var3, const QVariant &var4, const QVariant &var5,
                                       const QVariant &var6, const QVariant &var7, const QVariant &var8)
{
    QVariantList vars = leadingValues({&var1, &var2, &var3, &var4, &var5, &var6, &var7, &var8});
    return dynamicCall(prototype, vars);
}

QVariant AutomationObject::dynamicCall(const char *prototype, QList<QVariant> &vars)
{
    if (!d->served)
        return QVariant();
    const AutomationReply reply = serve(AutomationServerObject::Request::Invoke, QByteArray(prototype), vars);
    AutomationObject *object = nullptr;
    if (!accept(reply, QByteArray(prototype), &object))
        return QVariant();
    return object ? QVariant::fromValue<QObject *>(object) : reply.value;
}

const QMetaObject *AutomationObject::metaObject() const
{
    // Built on first use, which sends a Names request and may wait for the server's thread. The
    // list is fetched once; later names come through createProperty().
    if (!d->meta)
        d->meta = new AutomationMetaObject(serverPropertyNames());
    return d->meta;
}

void *AutomationObject::qt_metacast(const char *className)
{
    if (className && std::strcmp(className, "AutomationObject") == 0)
        return this;
    return AutomationSignals::qt_metacast(className);
}

int AutomationObject::qt_metacall(QMetaObject::Call call, int id, void **argv)
{
    // The base class takes off its own members, so a remaining id indexes names. Property 3, say,
    // arrives here as 2 once objectName is counted off, and means names.at(2). A negative id has
    // been handled already.
    id = AutomationSignals::qt_metacall(call, id, argv);
    if (id < 0)
        return id;
    const int count = d->meta ? d->meta->names.size() : 0;
    switch (call) {
    case QMetaObject::ReadProperty:
        // Every declared property is a QVariant, so argv[0] is one.
        if (id < count)
            *static_cast<QVariant *>(argv[0]) = readProperty(d->meta->names.at(id));
        id -= count;
        break;
    case QMetaObject::WriteProperty:
        // argv[2] is QMetaProperty::write's status: 0 makes setProperty() return false.
        if (id < count && !writeProperty(d->meta->names.at(id), *static_cast<const QVariant *>(argv[0])) && argv[2])
            *static_cast<int *>(argv[2]) = 0;
        id -= count;
        break;
    // argv is left alone, so property queries keep the answers given by the flags set in
    // rebuild().
    case QMetaObject::ResetProperty:
    case QMetaObject::QueryPropertyDesignable:
    case QMetaObject::QueryPropertyScriptable:
    case QMetaObject::QueryPropertyStored:
    case QMetaObject::QueryPropertyEditable:
    case QMetaObject::QueryPropertyUser:
    case QMetaObject::RegisterPropertyMetaType:
        id -= count;
        break;
    default:
        break;
    }
    return id;
}

AutomationReply AutomationObject::serve(AutomationServerObject::Request request, const QByteArray &prototype,
                                        const QVariantList &args) const
{
    AutomationServerObject *server = d->server.data();
    if (!server) {
        return AutomationReply::failure(AutomationReply::Failed, AutomationCode::ServerException, QString(),
                                        QStringLiteral("自动化对象已被服务端释放"));
    }
    // The server sees its own objects where the client passes one of ours.
    QVariantList serverArgs = args;
    // Works on a copy, so the caller's list keeps its client objects. A client object whose server
    // is gone becomes a null pointer, which convertArgument() refuses for an object parameter.
    for (QVariant &arg : serverArgs) {
        if (auto *client = dynamic_cast<AutomationObject *>(AutomationReply::ok(arg).object()))
            arg = QVariant::fromValue<QObject *>(client->d->server.data());
    }

    QThread *home = server->thread();
    // A blocking queued call to the current thread would wait for itself, so this case is a direct
    // call.
    if (home == QThread::currentThread())
        return server->serve(request, prototype, serverArgs);
    // A stopped thread would not take the queued call from its event loop.
    if (!home || !home->isRunning()) {
        return AutomationReply::failure(AutomationReply::Failed, AutomationCode::ServerException, QString(),
                                        QStringLiteral("自动化服务所在的线程已停止"));
    }
    // This failure is what the caller gets if the lambda below does not run.
    AutomationReply reply = AutomationReply::failure(AutomationReply::Failed, AutomationCode::ServerException,
                                                     QString(), QStringLiteral("调用未能送达自动化服务"));
    ThreadHandoff::handedOver(&reply);
    // The lambda can capture locals by reference because this thread stays blocked until it has
    // finished. The handedOver() and received() calls bracket both crossings of reply, out and
    // back.
    QMetaObject::invokeMethod(
        server,
        [&] {
            ThreadHandoff::received(&reply);
            reply = server->serve(request, prototype, serverArgs);
            ThreadHandoff::handedOver(&reply);
        },
        Qt::BlockingQueuedConnection);
    ThreadHandoff::received(&reply);
    return reply;
}

bool AutomationObject::accept(const AutomationReply &reply, const QByteArray &member, AutomationObject **object)
{
    *object = nullptr;
    if (!reply) {
        report(reply.error);
        return false;
    }
    QObject *given = reply.object();
    // A success without an object: true is returned while *object stays null.
    if (!given)
        return true;
    // Each object reply gets a new child wrapper, even for a server object wrapped before; it
    // lives until it is deleted or this object goes. A foreign object without a parent has no
    // other owner, so it is released here.
    auto *served = qobject_cast<AutomationServerObject *>(given);
    if (!served) {
        if (!given->parent())
            release(given);
        report(error(AutomationCode::ServerException,
                     QStringLiteral("成员“%1”给出的对象不是自动化对象").arg(QString::fromUtf8(member)),
                     {{AutomationDetail::seamFault(), AutomationDetail::notAnObject()}}));
        return false;
    }
    *object = new AutomationObject(served, this);
    return true;
}

QVariant AutomationObject::readProperty(const QByteArray &name)
{
    if (!d->served)
        return QVariant();
    const AutomationReply reply = serve(AutomationServerObject::Request::Read, name, QVariantList());
    AutomationObject *object = nullptr;
    if (!accept(reply, name, &object))
        return QVariant();
    return object ? QVariant::fromValue<QObject *>(object) : reply.value;
}

bool AutomationObject::writeProperty(const QByteArray &name, const QVariant &value)
{
    if (!d->served)
        return false;
    const AutomationReply reply = serve(AutomationServerObject::Request::Write, name, QVariantList{value});
    if (!reply) {
        report(reply.error);
        return false;
    }
    return true;
}

void AutomationObject::report(const AutomationError &failure)
{
    AutomationError e = failure;
    if (e.source.isEmpty())
        e.source = d->programId;
    // The code is printed as unsigned hex padded to eight digits: 5 gives 0x00000005 and -1 gives
    // 0xffffffff.
    qCWarning(lcAutomation).noquote() << e.source << QStringLiteral("0x%1").arg(uint(e.code), 8, 16, QLatin1Char('0'))
                                      << e.description;
    emit exception(e.code, e.source, e.description, e.help);
    emit failed(e);
    // A listener on the root hears failures of its descendants too. Wrappers in between are not
    // told, and the root does not signal its own failure twice.
    if (d->root && d->root != this) {
        emit d->root->exception(e.code, e.source, e.description, e.help);
        emit d->root->failed(e);
    }
}

QList<QByteArray> AutomationObject::serverPropertyNames() const
{
    if (!d->served || d->server.isNull())
        return {};
    const AutomationReply reply = serve(AutomationServerObject::Request::Names, QByteArray(), QVariantList());
    // A failure here is not reported and just yields no names; properties can still be reached,
    // since createProperty() adds them on demand.
    return reply ? reply.value.value<QList<QByteArray>>() : QList<QByteArray>();
}
