#pragma once

// A stand-in automation server for tests above the seam: it records every operation that
// reaches it (object, member, prototype, arguments with their types) and answers from a script.
// Header-only, because only tests that link the automation library may include it.

#include "automation/automationserver.h"

#include <QHash>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// One operation as the server saw it.
struct RecordedCall
{
    enum Kind { Invoke, Read, Write };
    QString object;  // path of the object: "Application", "Application.Documents", ...
    Kind kind = Invoke;
    QByteArray member;     // the name as the client spelled it
    QByteArray prototype;  // the whole prototype as the client wrote it
    QVariantList args;

    // "Application.Documents: Open(QString) [QString "a.docx"]", "Application: read Visible",
    // "Application: write Visible [bool false]".
    QString line() const
    {
        QString text = object + QStringLiteral(": ");
        if (kind == Read)
            text += QStringLiteral("read ");
        else if (kind == Write)
            text += QStringLiteral("write ");
        text += QString::fromUtf8(kind == Invoke ? prototype : member);
        if (!args.isEmpty()) {
            QStringList shown;
            for (const QVariant &arg : args)
                shown << describe(arg);
            text += QStringLiteral(" [") + shown.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        return text;
    }

    static QString describe(const QVariant &value)
    {
        if (!value.isValid())
            return QStringLiteral("invalid");
        const QString type = QString::fromLatin1(value.typeName());
        if (value.userType() == QMetaType::QString)
            return type + QStringLiteral(" \"") + value.toString() + QLatin1Char('"');
        return type + QLatin1Char(' ') + value.toString();
    }
};

// What the server answers to a member.
struct RecordedAnswer
{
    enum Kind { Object, Value, Nothing, Failure, Missing };
    Kind kind = Object;
    QVariant result;
    QString description;
    QVariantMap detail;  // Failure: what the failure carries as values beside its sentence

    // A new recording object, named after the member, that the client owns.
    static RecordedAnswer object() { return {}; }
    static RecordedAnswer value(const QVariant &value) { return {Value, value, QString(), QVariantMap()}; }
    // Success with neither an object nor a value.
    static RecordedAnswer nothing() { return {Nothing, QVariant(), QString(), QVariantMap()}; }
    // The member raises a failure with this description.
    static RecordedAnswer failure(const QString &description = QStringLiteral("脚本设定的失败"),
                                  const QVariantMap &detail = QVariantMap())
    {
        return {Failure, QVariant(), description, detail};
    }
    // The object has no such member.
    static RecordedAnswer missing() { return {Missing, QVariant(), QString(), QVariantMap()}; }
};

// Everything one session (one root object and what came from it) did.
class RecordingSession
{
public:
    QVector<RecordedCall> calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    QStringList lines() const
    {
        QStringList result;
        for (const RecordedCall &call : calls())
            result << call.line();
        return result;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }
    // Objects of this session not yet deleted, the root included.
    int liveObjects() const { return m_live; }

private:
    friend class RecordingServer;
    void record(const RecordedCall &call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.append(call);
    }

    std::atomic<int> m_live{0};
    mutable std::mutex m_mutex;  // a standard lock, which ThreadSanitizer sees
    QVector<RecordedCall> m_calls;
};

class RecordingServer
{
public:
    // Script: a function consulted first; when it gives no answer (returns false) the table of
    // answer() decides, and without an entry there an invoke yields a new object, a read an
    // invalid value, a write success.
    using ScriptFunction = std::function<bool(const RecordedCall &call, RecordedAnswer &answer)>;

    // Serves `programId` for as long as this object lives.
    explicit RecordingServer(const QString &programId = QStringLiteral("Word.Application"))
        : m_programId(programId), m_state(std::make_shared<State>())
    {
        const std::shared_ptr<State> state = m_state;
        registerAutomationServer(programId, [state]() -> AutomationServerObject * {
            auto session = std::make_shared<RecordingSession>();
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->sessions.append(session);
            }
            return new Object(QStringLiteral("Application"), state, session);
        });
    }
    ~RecordingServer() { unregisterAutomationServer(m_programId); }
    RecordingServer(const RecordingServer &) = delete;
    RecordingServer &operator=(const RecordingServer &) = delete;

    // Answers the member named by `key`, "Application.Documents.Open" (object path, a dot, the
    // member name; compared without regard to case), for every kind of operation.
    void answer(const QString &key, const RecordedAnswer &answer)
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->answers.insert(key.toLower(), answer);
    }
    void setScript(ScriptFunction script)
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->script = std::move(script);
    }

    QVector<std::shared_ptr<RecordingSession>> sessions() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->sessions;
    }
    std::shared_ptr<RecordingSession> lastSession() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->sessions.isEmpty() ? nullptr : m_state->sessions.last();
    }
    // The lines of the last session; empty when none was started.
    QStringList lines() const
    {
        const std::shared_ptr<RecordingSession> session = lastSession();
        return session ? session->lines() : QStringList();
    }

private:
    struct State
    {
        std::mutex mutex;
        QHash<QString, RecordedAnswer> answers;
        ScriptFunction script;
        QVector<std::shared_ptr<RecordingSession>> sessions;

        RecordedAnswer answerFor(const RecordedCall &call)
        {
            ScriptFunction fn;
            RecordedAnswer fromTable;
            bool inTable = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                fn = script;
                const QString key = (call.object + QLatin1Char('.') + QString::fromUtf8(call.member)).toLower();
                const auto it = answers.constFind(key);
                inTable = it != answers.constEnd();
                if (inTable)
                    fromTable = *it;
            }
            RecordedAnswer scripted;
            if (fn && fn(call, scripted))
                return scripted;
            if (inTable)
                return fromTable;
            if (call.kind == RecordedCall::Invoke)
                return RecordedAnswer::object();
            if (call.kind == RecordedCall::Read)
                return RecordedAnswer::value(QVariant());
            return RecordedAnswer::nothing();
        }
    };

    class Object : public AutomationServerObject
    {
    public:
        Object(const QString &path, std::shared_ptr<State> state, std::shared_ptr<RecordingSession> session)
            : m_path(path), m_state(std::move(state)), m_session(std::move(session))
        {
            ++m_session->m_live;
        }
        ~Object() override { --m_session->m_live; }

        AutomationReply invoke(const QByteArray &member, const QVariantList &args) override
        {
            return play(RecordedCall{m_path, RecordedCall::Invoke, member, prototype(), args});
        }
        AutomationReply readProperty(const QByteArray &name) override
        {
            return play(RecordedCall{m_path, RecordedCall::Read, name, prototype(), QVariantList()});
        }
        AutomationReply writeProperty(const QByteArray &name, const QVariant &value) override
        {
            return play(RecordedCall{m_path, RecordedCall::Write, name, prototype(), QVariantList{value}});
        }
        QList<QByteArray> propertyNames() const override { return {}; }

    private:
        AutomationReply play(const RecordedCall &call)
        {
            m_session->record(call);
            const RecordedAnswer answer = m_state->answerFor(call);
            switch (answer.kind) {
            case RecordedAnswer::Object:
                return AutomationReply::ok(QVariant::fromValue<QObject *>(
                    new Object(m_path + QLatin1Char('.') + QString::fromUtf8(call.member), m_state, m_session)));
            case RecordedAnswer::Value:
                return AutomationReply::ok(answer.result);
            case RecordedAnswer::Nothing:
                return AutomationReply::ok();
            case RecordedAnswer::Failure:
                raise(answer.description, answer.detail);
                return AutomationReply::ok();
            case RecordedAnswer::Missing:
                break;
            }
            return AutomationReply::failure(AutomationReply::MemberNotFound, AutomationCode::MemberNotFound, QString(),
                                            QStringLiteral("对象没有成员“%1”").arg(QString::fromUtf8(call.member)));
        }

        QString m_path;
        std::shared_ptr<State> m_state;
        std::shared_ptr<RecordingSession> m_session;
    };

    QString m_programId;
    std::shared_ptr<State> m_state;
};
