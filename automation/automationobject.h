#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class AutomationServerObject;
struct QMetaObject;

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
};

// The client side of the automation seam, shaped like ActiveQt's QAxObject: created from a
// program identifier, its members reached by name through querySubObject and dynamicCall,
// its properties through QObject::property and QObject::setProperty. A failure yields a null
// object or an invalid QVariant and raises exception(); nothing throws.
class AutomationObject : public AutomationSignals
{
public:
    // The root object of a new session of the server registered for `programId`; for an
    // identifier with no server, an object that wraps nothing (isNull()).
    explicit AutomationObject(const QString &programId, QObject *parent = nullptr);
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
    struct Private;
    Private *d;
};
