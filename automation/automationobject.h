#pragma once

#include "automation/automationserver.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

struct QMetaObject;
struct AutomationMetaObject;

// Holds the seam's signal; AutomationObject cannot carry Q_OBJECT itself because it supplies
// its own meta-object, in which the server's properties appear as Qt properties.
class AutomationSignals : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // Raised by the object that failed and, for a child, also by the session's root.
    void exception(int code, const QString &source, const QString &description, const QString &help);
    // The same failure whole, its detail included; emitted right after exception().
    void failed(const AutomationError &error);
};

// The client side of the automation seam, shaped like ActiveQt's QAxObject: created from a
// program identifier, its members reached by name through querySubObject and dynamicCall,
// its properties through QObject::property and QObject::setProperty. A failure yields a null
// object or an invalid QVariant and raises exception(); nothing throws.
//
// Every name given to property() or setProperty() is passed on to the server (names starting
// with "_q_" excepted, which Qt keeps for itself), so such an object holds no dynamic properties
// of its own: an unknown name reaches the server and fails there. Lacking Q_OBJECT, it cannot be
// the target of qobject_cast; use dynamic_cast.
class AutomationObject : public AutomationSignals
{
public:
    // The root object of a new session of the server registered for `programId`; for an
    // identifier with no server, an object that wraps nothing (isNull()), on which every query
    // yields null and every call an invalid value without a word.
    explicit AutomationObject(const QString &programId, QObject *parent = nullptr);
    // Deletes the objects obtained from this one, then the server object it owns.
    ~AutomationObject() override;

    bool isNull() const;
    QString programId() const;

    // Invokes `prototype` ("Name" or "Name(type,type)") with the leading valid values; yields a
    // new child object when the member gives an object, else null (the member is run all the same).
    AutomationObject *querySubObject(const char *prototype, const QVariant &var1 = QVariant(),
                                     const QVariant &var2 = QVariant(), const QVariant &var3 = QVariant(),
                                     const QVariant &var4 = QVariant(), const QVariant &var5 = QVariant(),
                                     const QVariant &var6 = QVariant(), const QVariant &var7 = QVariant(),
                                     const QVariant &var8 = QVariant());
    AutomationObject *querySubObject(const char *prototype, QList<QVariant> &vars);

    // Invokes `prototype` and gives its result; invalid when there is none or the call failed.
    // A member that gives an object yields a new child object, as QObject*, in the QVariant.
    QVariant dynamicCall(const char *prototype, const QVariant &var1 = QVariant(),
                         const QVariant &var2 = QVariant(), const QVariant &var3 = QVariant(),
                         const QVariant &var4 = QVariant(), const QVariant &var5 = QVariant(),
                         const QVariant &var6 = QVariant(), const QVariant &var7 = QVariant(),
                         const QVariant &var8 = QVariant());
    QVariant dynamicCall(const char *prototype, QList<QVariant> &vars);

    const QMetaObject *metaObject() const override;
    void *qt_metacast(const char *className) override;
    int qt_metacall(QMetaObject::Call call, int id, void **argv) override;

private:
    AutomationObject(AutomationServerObject *server, AutomationObject *parent);
    // Runs one request on the server object's thread; a failure when the object is gone.
    AutomationReply serve(AutomationServerObject::Request request, const QByteArray &prototype,
                          const QVariantList &args) const;
    // The reply's value for the caller: an object becomes a new child, a failure is reported.
    bool accept(const AutomationReply &reply, const QByteArray &member, AutomationObject **object);
    QVariant readProperty(const QByteArray &name);
    bool writeProperty(const QByteArray &name, const QVariant &value);
    void report(const AutomationError &error);
    QList<QByteArray> serverPropertyNames() const;
    friend struct AutomationMetaObject;

    struct Private;
    Private *d;
};
