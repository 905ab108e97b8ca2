#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// Codes carried by AutomationObject::exception, after the dispatch errors automation servers use.
namespace AutomationCode {
constexpr int MemberNotFound = int(0x80020003u);   // DISP_E_MEMBERNOTFOUND
constexpr int TypeMismatch = int(0x80020005u);     // DISP_E_TYPEMISMATCH
constexpr int ServerException = int(0x80020009u);  // DISP_E_EXCEPTION: the member itself failed
constexpr int BadParamCount = int(0x8002000Eu);    // DISP_E_BADPARAMCOUNT
}

// A failure reported through the seam. The description is the sentence a COM client would see;
// `detail` carries what the server knows of the failure as values (its own code, the file, the
// position...), so that a client can word the failure for its own reader instead of taking the
// sentence apart. The seam passes the detail on untouched and gives its keys no meaning, except
// for the failures it makes itself (see AutomationDetail).
struct AutomationError
{
    int code = 0;
    QString source;
    QString description;
    QString help;
    QVariantMap detail;
};
Q_DECLARE_METATYPE(AutomationError)

// The detail of the failures the seam makes itself: a member that threw, or gave something that is
// no automation object.
namespace AutomationDetail {
// Key: what went wrong in the seam, one of the values below.
inline QString seamFault() { return QStringLiteral("seamFault"); }
// Key: the library's own words (an exception's what()), for a log and never for the user.
inline QString libraryReason() { return QStringLiteral("libraryReason"); }
inline QString outOfMemory() { return QStringLiteral("OutOfMemory"); }
inline QString exception() { return QStringLiteral("Exception"); }
inline QString unknownException() { return QStringLiteral("UnknownException"); }
inline QString notAnObject() { return QStringLiteral("NotAnObject"); }
}

// What a member of a served object gave back. An object travels as QObject* inside `value`
// (QMetaType::QObjectStar); one without a Qt parent passes to the caller, which owns it from then on.
struct AutomationReply
{
    enum Status { Ok, MemberNotFound, BadArguments, Failed };
    Status status = Ok;
    QVariant value;
    AutomationError error;  // set when status is not Ok

    explicit operator bool() const { return status == Ok; }
    static AutomationReply ok(const QVariant &value = QVariant());
    static AutomationReply failure(Status status, int code, const QString &source, const QString &description,
                                   const QVariantMap &detail = QVariantMap());
    // The object carried by `value`, or null when it carries none.
    QObject *object() const;
};

// Base of every object an automation server hands out. By default its members are its
// Q_INVOKABLE methods and Q_PROPERTY properties, looked up without regard to case; a server
// that wants to see every call by name (a recording fake, say) overrides the virtuals.
//
// A method that gives an object declares its result as QObject* or as a pointer to a QObject
// subclass; one that takes an object receives the server object behind the client's argument.
// Every call reaches the object on its own thread: a call from another thread waits there until
// the object's thread has served it, so that thread must run an event loop.
class AutomationServerObject : public QObject
{
    Q_OBJECT
public:
    explicit AutomationServerObject(QObject *parent = nullptr);

    // Invokes method `member` with `args` (or reads the property when no method fits and there are
    // no arguments, writes it when there is one); MemberNotFound or BadArguments when nothing fits,
    // Failed when the member raised.
    virtual AutomationReply invoke(const QByteArray &member, const QVariantList &args);
    virtual AutomationReply readProperty(const QByteArray &name);
    virtual AutomationReply writeProperty(const QByteArray &name, const QVariant &value);
    // The property names this object answers to; the client side declares them as Qt properties.
    virtual QList<QByteArray> propertyNames() const;

protected:
    // Called from inside a member: that member's reply becomes a failure with this description,
    // whatever it returns. Source defaults to the program identifier the session was created for.
    void raise(const QString &description, int code = AutomationCode::ServerException);
    // The same, with what the server knows of the failure as values beside its sentence.
    void raise(const QString &description, const QVariantMap &detail, int code = AutomationCode::ServerException);
    // The prototype of the call being served, as the client wrote it ("Open(QString)"); for a
    // property read or write, the property's name.
    QByteArray prototype() const;

private:
    friend class AutomationObject;
    enum class Request { Invoke, Read, Write, Names };
    // A new root object from the factory registered for `programId`; null when there is none
    // or the factory failed.
    static AutomationServerObject *create(const QString &programId);
    // Runs one request on the calling thread with raise() and C++ exceptions folded into the reply.
    AutomationReply serve(Request request, const QByteArray &prototype, const QVariantList &args);
    AutomationReply finish(AutomationReply reply);
    bool m_raised = false;
    AutomationError m_raisedError;
    QByteArray m_prototype;
    bool m_ownedByClient = false;  // a client object deletes it: hand it to no second owner
};

using AutomationServerFactory = std::function<AutomationServerObject *()>;

// Makes `factory` answer creation requests for `programId` (replacing any earlier server for it).
// Identifiers match without regard to case. Safe to call from any thread; creation runs the
// factory on the creating thread, and the client owns the object it gives unless it has a parent.
void registerAutomationServer(const QString &programId, AutomationServerFactory factory);
void unregisterAutomationServer(const QString &programId);
