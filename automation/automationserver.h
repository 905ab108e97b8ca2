#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

// Codes carried by AutomationObject::exception, after the dispatch errors automation servers use.
namespace AutomationCode {
constexpr int MemberNotFound = int(0x80020003u);   // DISP_E_MEMBERNOTFOUND
constexpr int TypeMismatch = int(0x80020005u);     // DISP_E_TYPEMISMATCH
constexpr int ServerException = int(0x80020009u);  // DISP_E_EXCEPTION: the member itself failed
constexpr int BadParamCount = int(0x8002000Eu);    // DISP_E_BADPARAMCOUNT
}

// A failure reported through the seam.
struct AutomationError
{
    int code = 0;
    QString source;
    QString description;
    QString help;
};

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
    static AutomationReply failure(Status status, int code, const QString &source, const QString &description);
};

// Base of every object an automation server hands out. By default its members are its
// Q_INVOKABLE methods and Q_PROPERTY properties, looked up without regard to case; a server
// that wants to see every call by name (a recording fake, say) overrides the three virtuals.
class AutomationServerObject : public QObject
{
    Q_OBJECT
public:
    explicit AutomationServerObject(QObject *parent = nullptr);

    // Invokes method `member` with `args` (or reads the property when no method fits and there are
    // no arguments); MemberNotFound or BadArguments when nothing fits, Failed when the member raised.
    virtual AutomationReply invoke(const QByteArray &member, const QVariantList &args);
    virtual AutomationReply readProperty(const QByteArray &name);
    virtual AutomationReply writeProperty(const QByteArray &name, const QVariant &value);
    // The property names this object answers to; the client side declares them as Qt properties.
    virtual QList<QByteArray> propertyNames() const;

protected:
    // Called from inside a member: that member's reply becomes a failure with this description,
    // whatever it returns. Source defaults to the program identifier the session was created for.
    void raise(const QString &description, int code = AutomationCode::ServerException);

private:
    friend class AutomationObject;
    AutomationReply finish(AutomationReply reply);
    bool m_raised = false;
    AutomationError m_raisedError;
};

using AutomationServerFactory = std::function<AutomationServerObject *()>;

// Makes `factory` answer creation requests for `programId` (replacing any earlier server for it).
// Safe to call from any thread; creation runs the factory on the creating thread.
void registerAutomationServer(const QString &programId, AutomationServerFactory factory);
void unregisterAutomationServer(const QString &programId);
