/*
 * Runs requests made by member name against a QObject, using the methods and properties moc
 * describes for its class. serve() is the way in: it sends a request to invoke(), readProperty(),
 * writeProperty() or propertyNames(), turns exceptions into failure replies and lets finish()
 * apply an error recorded by raise(). invoke() picks among overloads by argument count and types,
 * with the lookup cached per thread and then across threads. A registry guarded by a mutex maps
 * program identifiers, in any case, to the factories that create() calls.
 */
#include "automation/automationserver.h"

#include <QHash>
#include <QMetaMethod>
#include <QMetaProperty>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// What a thrown exception says, for the user: a library's own wording ("std::bad_array_new_length",
// "vector::_M_range_check: ...") tells them nothing and is replaced by a plain note.
QString exceptionText(const std::exception &e)
{
    const QString text = QString::fromLocal8Bit(e.what());
    // The two casts catch library errors whose text has neither marker, such as a bare function
    // name. A message that merely contains "std" is replaced as well; serve() keeps the raw
    // wording in the failure's detail.
    if (text.isEmpty() || text.contains(QLatin1String("::")) || text.contains(QLatin1String("std"))
        || dynamic_cast<const std::length_error *>(&e) || dynamic_cast<const std::out_of_range *>(&e))
        return QStringLiteral("内部错误，操作未完成。");
    return text;
}

struct Registry
{
    std::mutex mutex;
    QHash<QString, AutomationServerFactory> factories;  // keyed by the lower-case identifier
};

Registry &registry()
{
    // Created on first use, so a registration made during static initialisation in another source
    // file finds it ready.
    static Registry instance;
    return instance;
}

bool isObjectType(int typeId)
{
    // QObject* has its own type id; pointers to registered subclasses are known by their flag.
    return typeId == QMetaType::QObjectStar
           || (typeId != QMetaType::UnknownType && (QMetaType::typeFlags(typeId) & QMetaType::PointerToQObject));
}

// moc leaves a pointer to a QObject subclass that nobody registered unresolved; a server's
// pointer parameters and results are objects, so a pointer type name is taken as one.
bool isObjectType(int typeId, const QByteArray &typeName)
{
    return isObjectType(typeId) || (typeId == QMetaType::UnknownType && typeName.endsWith('*'));
}

QString text(const QByteArray &name)
{
    return QString::fromUtf8(name);
}

// One argument in the form a method's parameter takes it; `address()` is what argv carries.
struct Argument
{
    // Holds a converted copy, or the variant itself when the parameter is a QVariant. An object
    // argument lives in object instead, and value stays unused.
    QVariant value;
    QObject *object = nullptr;
    bool isObject = false;
    bool isVariant = false;

    void *address()
    {
        // A meta-call wants the address of the parameter's value: of the pointer for an object, of
        // the variant for a QVariant, of the data inside the variant otherwise. These addresses
        // lead into this Argument, so it must stay in place until the call returns.
        if (isObject)
            return &object;
        if (isVariant)
            return &value;
        return value.data();
    }
};

// Converts `arg` to a parameter of `type` (named `typeName`); `exact` tells whether no conversion
// was needed.
bool convertArgument(const QVariant &arg, int type, const QByteArray &typeName, Argument &out, bool &exact)
{
    exact = false;
    if (type == QMetaType::QVariant) {
        out.value = arg;
        out.isVariant = true;
        exact = true;
        return true;
    }
    if (isObjectType(type, typeName)) {
        QObject *object = nullptr;
        // An invalid value becomes a null pointer and fits an object parameter of any class. A
        // valid value must hold a non-null object of the right class.
        if (arg.isValid()) {
            object = AutomationReply::ok(arg).object();
            if (!object)
                return false;
            QByteArray className = typeName;
            // Cuts the type name down to a class name for inherits(): "const Foo*" becomes "const
            // Foo", then "Foo".
            className.chop(1);
            if (className.startsWith("const "))
                className.remove(0, 6);
            if (!object->inherits(className.trimmed().constData()))
                return false;
        }
        out.object = object;
        out.isObject = true;
        exact = true;
        return true;
    }
    // A type Qt does not know cannot be converted to, and an invalid value fits just QVariant and
    // object parameters.
    if (type == QMetaType::UnknownType || !arg.isValid())
        return false;
    out.value = arg;
    // A string "12" fits an int parameter through conversion and counts as inexact, while "abc"
    // does not convert and rules the method out.
    exact = arg.userType() == type;
    return exact || out.value.convert(type);
}

// The public methods of a class that answer to a member name (in any case) with a given number of
// arguments. Finding them walks every method of the class and copies names and types, which costs
// more than most calls themselves, so each lookup is made once and shared by every thread.
struct MethodCandidates
{
    struct Method
    {
        // Index in the whole meta-object, inherited methods included, as QMetaObject::method()
        // takes it.
        int index;
        std::vector<int> types;
        QList<QByteArray> typeNames;
    };
    // Lets invoke() tell a wrong number of arguments from an unknown member, since methods is
    // empty in both cases.
    bool named = false;     // some method has the name, whatever its parameter count
    std::vector<Method> methods;
};

std::shared_ptr<const MethodCandidates> sharedMethodCandidates(const QMetaObject *meta, const QByteArray &member,
                                                               int argumentCount);

std::shared_ptr<const MethodCandidates> methodCandidates(const QMetaObject *meta, const QByteArray &member,
                                                         int argumentCount)
{
    // Each thread first asks the few members it called last, which spares building the shared
    // key and taking the lock on every call.
    struct Recent
    {
        const QMetaObject *meta;
        int argumentCount;
        QByteArray member;
        std::shared_ptr<const MethodCandidates> candidates;
    };
    // Private to each thread, so the scan below needs no lock. The shared pointers keep the
    // candidates alive independently of the shared cache.
    thread_local std::vector<Recent> recent;
    thread_local size_t nextRecent = 0;
    for (const Recent &r : recent) {
        if (r.meta == meta && r.argumentCount == argumentCount && r.member.compare(member, Qt::CaseInsensitive) == 0)
            return r.candidates;
    }
    const std::shared_ptr<const MethodCandidates> found = sharedMethodCandidates(meta, member, argumentCount);
    constexpr size_t recentMost = 16;
    Recent entry{meta, argumentCount, member, found};
    // The list grows to 16 entries and is then overwritten in turn: the first lookup after that
    // replaces slot 0, the next slot 1, and slot 0 comes round again after 16.
    if (recent.size() < recentMost)
        recent.push_back(std::move(entry));
    else
        recent[nextRecent++ % recentMost] = std::move(entry);
    return found;
}

std::shared_ptr<const MethodCandidates> sharedMethodCandidates(const QMetaObject *meta, const QByteArray &member,
                                                               int argumentCount)
{
    // Servers are moc-made classes: their meta-objects live as long as the program, so the
    // pointer can be part of the key.
    // Standard locks, which ThreadSanitizer sees, where Qt's own (built without it) would hide
    // every race behind them.
    static std::shared_mutex lock;
    static QHash<QByteArray, std::shared_ptr<const MethodCandidates>> cache;
    // Lower case makes "Open" and "OPEN" share an entry; with two arguments and a meta-object at
    // 0x7f10 the key is "open/2/7f10".
    QByteArray key = member.toLower();
    key += '/';
    key += QByteArray::number(argumentCount);
    key += '/';
    key += QByteArray::number(quintptr(meta), 16);
    {
        std::shared_lock<std::shared_mutex> reader(lock);
        const auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return *it;
    }
    // The search runs without the lock, so two threads may build the same entry at once. The
    // results are equal, and whichever is replaced in the cache stays valid for those holding it.
    auto found = std::make_shared<MethodCandidates>();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // Just public methods marked invokable count. Signals and slots are passed over, which
        // keeps QObject's own slots such as deleteLater() out of a client's reach.
        if (method.methodType() != QMetaMethod::Method || method.access() != QMetaMethod::Public
            || member.compare(method.name(), Qt::CaseInsensitive) != 0)
            continue;
        found->named = true;
        if (method.parameterCount() != argumentCount)
            continue;
        MethodCandidates::Method candidate;
        candidate.index = i;
        // types and typeNames stay parallel: entry j of both describes parameter j.
        for (int j = 0; j < argumentCount; ++j)
            candidate.types.push_back(method.parameterType(j));
        candidate.typeNames = method.parameterTypes();
        found->methods.push_back(std::move(candidate));
    }
    std::unique_lock<std::shared_mutex> writer(lock);
    // Lookups that found nothing are stored too, so repeated access to a property through invoke()
    // does not walk the methods again.
    cache.insert(key, found);
    return found;
}

int indexOfProperty(const QMetaObject *meta, const QByteArray &name)
{
    // QObject's own objectName is no member of a served object.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        if (name.compare(meta->property(i).name(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

AutomationReply normalised(const QVariant &value)
{
    // An object held as a pointer to a subclass is passed on as plain QObject*, so receivers meet
    // one object type.
    if (QObject *object = AutomationReply::ok(value).object())
        return AutomationReply::ok(QVariant::fromValue(object));
    return AutomationReply::ok(value);
}

} // namespace

AutomationReply AutomationReply::ok(const QVariant &value)
{
    AutomationReply reply;
    reply.value = value;
    return reply;
}

AutomationReply AutomationReply::failure(Status status, int code, const QString &source, const QString &description,
                                         const QVariantMap &detail)
{
    AutomationReply reply;
    // Passing Ok by mistake still gives a failed reply.
    reply.status = status == Ok ? Failed : status;
    reply.error.code = code;
    reply.error.source = source;
    reply.error.description = description;
    reply.error.detail = detail;
    return reply;
}

QObject *AutomationReply::object() const
{
    // Returns null for a value that is no object as well as for a null object pointer. Ownership
    // does not change hands.
    if (!isObjectType(value.userType()))
        return nullptr;
    return *static_cast<QObject *const *>(value.constData());
}

AutomationServerObject::AutomationServerObject(QObject *parent) : QObject(parent) {}

AutomationReply AutomationServerObject::invoke(const QByteArray &member, const QVariantList &args)
{
    const QMetaObject *meta = metaObject();
    // Default arguments give moc one method per parameter count, so the count picks the clone.
    const std::shared_ptr<const MethodCandidates> candidates = methodCandidates(meta, member, args.size());
    const bool named = candidates->named;
    const bool counted = !candidates->methods.empty();
    int best = -1;
    int bestExact = -1;
    std::vector<Argument> bestArguments;
    for (const MethodCandidates::Method &method : candidates->methods) {
        // A fresh set for each candidate, so conversions tried for one overload do not leak into
        // the next.
        std::vector<Argument> arguments(size_t(args.size()));
        int exactCount = 0;
        bool fits = true;
        for (int j = 0; j < args.size() && fits; ++j) {
            bool exact = false;
            fits = convertArgument(args.at(j), method.types[size_t(j)], method.typeNames.at(j), arguments[size_t(j)],
                                   exact);
            exactCount += exact ? 1 : 0;
        }
        // The fit with the most exact arguments wins, and on a tie the earlier method stays. For
        // an int argument, f(double) scores 0 and f(int) scores 1, so f(int) is called; between
        // f(double) and f(QString) both score 0 and the first declared is kept. Starting from -1
        // lets a fit with no exact argument, or with no arguments at all, be chosen.
        if (fits && exactCount > bestExact) {
            best = method.index;
            bestExact = exactCount;
            bestArguments = std::move(arguments);
        }
    }

    if (best < 0) {
        if (named && counted) {
            return AutomationReply::failure(AutomationReply::BadArguments, AutomationCode::TypeMismatch, QString(),
                                            QStringLiteral("成员“%1”的参数类型不符").arg(text(member)));
        }
        if (named) {
            return AutomationReply::failure(AutomationReply::BadArguments, AutomationCode::BadParamCount, QString(),
                                            QStringLiteral("成员“%1”不接受 %2 个参数").arg(text(member)).arg(args.size()));
        }
        // Properties are tried just when no method has the name. No argument reads the property
        // and one argument writes it, so a method hides a property of the same name.
        if (args.isEmpty())
            return readProperty(member);
        if (args.size() == 1 && indexOfProperty(meta, member) >= 0)
            return writeProperty(member, args.first());
        return AutomationReply::failure(AutomationReply::MemberNotFound, AutomationCode::MemberNotFound, QString(),
                                        QStringLiteral("对象没有成员“%1”").arg(text(member)));
    }

    // QMetaMethod::invoke stops at ten arguments; the meta-call itself takes any number.
    const QMetaMethod method = meta->method(best);
    const int returnType = method.returnType();
    QVariant result;
    QObject *resultObject = nullptr;
    void *resultAddress = nullptr;
    // The result needs storage of the method's own return type: the variant itself, a raw object
    // pointer, or a default value built inside the variant. For void or an unknown type the
    // address stays null, and moc's code then drops the result while the call still runs.
    if (returnType == QMetaType::QVariant) {
        resultAddress = &result;
    } else if (isObjectType(returnType, method.typeName())) {
        resultAddress = &resultObject;
    } else if (returnType != QMetaType::Void && returnType != QMetaType::UnknownType) {
        result = QVariant(returnType, nullptr);
        resultAddress = result.data();
    }
    std::vector<void *> argv;
    argv.reserve(bestArguments.size() + 1);
    // Slot 0 of a meta-call is the return value; the arguments follow from slot 1. bestArguments
    // must not change from here until the call is over.
    argv.push_back(resultAddress);
    for (Argument &argument : bestArguments)
        argv.push_back(argument.address());
    QMetaObject::metacall(this, QMetaObject::InvokeMetaMethod, method.methodIndex(), argv.data());

    // A null object becomes an invalid value in a successful reply, so the client sees nothing
    // rather than a failure.
    if (resultAddress == &resultObject)
        return AutomationReply::ok(resultObject ? QVariant::fromValue(resultObject) : QVariant());
    return normalised(result);
}

AutomationReply AutomationServerObject::readProperty(const QByteArray &name)
{
    const int index = indexOfProperty(metaObject(), name);
    // A property that cannot be read is answered as if it did not exist.
    if (index < 0 || !metaObject()->property(index).isReadable()) {
        return AutomationReply::failure(AutomationReply::MemberNotFound, AutomationCode::MemberNotFound, QString(),
                                        QStringLiteral("对象没有成员“%1”").arg(text(name)));
    }
    return normalised(metaObject()->property(index).read(this));
}

AutomationReply AutomationServerObject::writeProperty(const QByteArray &name, const QVariant &value)
{
    const int index = indexOfProperty(metaObject(), name);
    if (index < 0) {
        return AutomationReply::failure(AutomationReply::MemberNotFound, AutomationCode::MemberNotFound, QString(),
                                        QStringLiteral("对象没有属性“%1”").arg(text(name)));
    }
    const QMetaProperty property = metaObject()->property(index);
    // Read-only shares the status and code of a missing property; the description tells them
    // apart.
    if (!property.isWritable()) {
        return AutomationReply::failure(AutomationReply::MemberNotFound, AutomationCode::MemberNotFound, QString(),
                                        QStringLiteral("属性“%1”是只读的").arg(text(name)));
    }
    // An invalid value would reset the property to its default rather than fail.
    if (!value.isValid() || !property.write(this, value)) {
        return AutomationReply::failure(AutomationReply::BadArguments, AutomationCode::TypeMismatch, QString(),
                                        QStringLiteral("属性“%1”不接受该值").arg(text(name)));
    }
    return AutomationReply::ok();
}

QList<QByteArray> AutomationServerObject::propertyNames() const
{
    QList<QByteArray> names;
    const QMetaObject *meta = metaObject();
    // Names keep their declared spelling, with those of base classes first.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i)
        names.append(meta->property(i).name());
    return names;
}

void AutomationServerObject::raise(const QString &description, int code)
{
    raise(description, QVariantMap(), code);
}

void AutomationServerObject::raise(const QString &description, const QVariantMap &detail, int code)
{
    // Only records the error: the member goes on running and has to return by itself. A second
    // call replaces the first, and finish() turns the record into the failure.
    m_raised = true;
    m_raisedError = AutomationError();
    m_raisedError.code = code;
    m_raisedError.description = description;
    m_raisedError.detail = detail;
}

QByteArray AutomationServerObject::prototype() const
{
    // The request's text as the client sent it, any type list included, for the member now
    // running.
    return m_prototype;
}

AutomationReply AutomationServerObject::serve(Request request, const QByteArray &prototype, const QVariantList &args)
{
    // A member may call members of its own object; each call keeps its own prototype and raise().
    const QByteArray outerPrototype = std::exchange(m_prototype, prototype);
    const bool outerRaised = std::exchange(m_raised, false);
    const AutomationError outerError = std::exchange(m_raisedError, AutomationError());

    AutomationReply reply;
    try {
        switch (request) {
        case Request::Invoke: {
            // "Open(QString,int)" is invoked as "Open". The listed types play no part in choosing
            // the overload; the values given do.
            const int paren = prototype.indexOf('(');
            reply = invoke((paren < 0 ? prototype : prototype.left(paren)).trimmed(), args);
            break;
        }
        case Request::Read:
            reply = readProperty(prototype);
            break;
        case Request::Write:
            // An empty list gives an invalid value here, which writeProperty() refuses.
            reply = writeProperty(prototype, args.value(0));
            break;
        case Request::Names:
            reply = AutomationReply::ok(QVariant::fromValue(propertyNames()));
            break;
        }
    } catch (const std::bad_alloc &) {
        // This handler has to come before the one for std::exception, the base class of bad_alloc,
        // or it would not be reached.
        reply = AutomationReply::failure(AutomationReply::Failed, AutomationCode::ServerException, QString(),
                                         QStringLiteral("服务端异常：内存不足，文档太大，无法处理。"),
                                         {{AutomationDetail::seamFault(), AutomationDetail::outOfMemory()}});
    } catch (const std::exception &e) {
        // The description carries wording fit for the user, the detail the library's own text.
        reply = AutomationReply::failure(AutomationReply::Failed, AutomationCode::ServerException, QString(),
                                         QStringLiteral("服务端异常：%1").arg(exceptionText(e)),
                                         {{AutomationDetail::seamFault(), AutomationDetail::exception()},
                                          {AutomationDetail::libraryReason(), QString::fromLocal8Bit(e.what())}});
    } catch (...) {
        reply = AutomationReply::failure(AutomationReply::Failed, AutomationCode::ServerException, QString(),
                                         QStringLiteral("服务端抛出了未知异常"),
                                         {{AutomationDetail::seamFault(), AutomationDetail::unknownException()}});
    }
    // Runs after the handlers, so an error recorded by raise() wins even if the member threw
    // afterwards. It must come before the outer state is put back, since it reads m_raised.
    reply = finish(reply);

    m_prototype = outerPrototype;
    m_raised = outerRaised;
    m_raisedError = outerError;
    return reply;
}

AutomationReply AutomationServerObject::finish(AutomationReply reply)
{
    if (m_raised) {
        // Taken out before reply is overwritten, as the failure no longer holds the object.
        QObject *dropped = reply.object();
        reply = AutomationReply::failure(AutomationReply::Failed, m_raisedError.code, m_raisedError.source,
                                         m_raisedError.description, m_raisedError.detail);
        // A failed member's object reaches no one: one without a parent would leak.
        if (dropped && !dropped->parent() && dropped != this)
            delete dropped;
        m_raised = false;
        m_raisedError = AutomationError();
    } else if (reply.status != AutomationReply::Ok && reply.error.code == 0) {
        // Gives a failure that came without a code a non-zero one.
        reply.error.code = AutomationCode::ServerException;
    }
    return reply;
}

AutomationServerObject *AutomationServerObject::create(const QString &programId)
{
    AutomationServerFactory factory;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        // The factory is copied under the lock and called after it is released, so it may itself
        // register or create servers without deadlock. An unknown identifier yields an empty
        // factory and so null.
        factory = registry().factories.value(programId.toLower());
    }
    if (!factory)
        return nullptr;
    try {
        return factory();
    } catch (...) {
        // A factory that throws looks to the caller like a missing one: both give null.
        return nullptr;
    }
}

void registerAutomationServer(const QString &programId, AutomationServerFactory factory)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    // Registering an identifier again, in any case, replaces its factory.
    registry().factories.insert(programId.toLower(), std::move(factory));
}

void unregisterAutomationServer(const QString &programId)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    // Objects created earlier are not touched, and removing an unknown identifier does nothing.
    registry().factories.remove(programId.toLower());
}
