#pragma once

#include "automation/automationserver.h"
#include "engine/model/enginesession.h"
#include "engine/model/statusdetail.h"

#include <QVariant>

#include <memory>

// Word's SaveChanges argument: true and wdSaveChanges (-1) save; false and wdDoNotSaveChanges (0)
// discard. Left out, Word would ask; with nobody to ask, keeping the user's work is the safe answer.
inline bool saveChangesRequested(const QVariant &saveChanges)
{
    if (!saveChanges.isValid())
        return true;
    if (saveChanges.type() == QVariant::Bool)
        return saveChanges.toBool();
    return saveChanges.toInt() != 0;
}

// Base of the engine's automation objects: each holds the session it belongs to.
class EngineObject : public AutomationServerObject
{
    Q_OBJECT
public:
    explicit EngineObject(std::shared_ptr<EngineSession> session, QObject *parent = nullptr)
        : AutomationServerObject(parent), m_session(std::move(session))
    {
    }

protected:
    using AutomationServerObject::raise;
    // Raises an engine failure through the seam: its whole sentence as the description (what a
    // COM client of Word would read), its fields as the detail, for a client that words it itself.
    void raise(const EngineStatus &status, int code = AutomationCode::ServerException)
    {
        raise(status.message(), statusDetail(status), code);
    }

    EngineSession &session() const { return *m_session; }
    const std::shared_ptr<EngineSession> &sessionPointer() const { return m_session; }

    // False (with the failure raised) once the application has quit.
    bool checkRunning()
    {
        if (!m_session->quit)
            return true;
        raise(EngineStatus::error(EngineStatus::SessionEnded));
        return false;
    }

    // False (with the failure raised) once the application has quit or `document` is closed.
    bool checkOpen(const ModelDocument &document)
    {
        if (!checkRunning())
            return false;
        if (!document.isClosed())
            return true;
        raise(EngineStatus::error(EngineStatus::DocumentClosed).inFile(document.name()));
        return false;
    }

private:
    std::shared_ptr<EngineSession> m_session;
};
