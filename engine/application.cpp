/*
 * Creates the one session that the document objects handed out here share, so opening, activating
 * and quitting act on common state, and each call except the visible getter first passes
 * checkRunning.
 */
#include "engine/application.h"

#include "engine/document.h"
#include "engine/documents.h"

Application::Application() : EngineObject(std::make_shared<EngineSession>()) {}

bool Application::visible() const
{
    return session().visible;
}

void Application::setVisible(bool visible)
{
    if (checkRunning())
        session().visible = visible;
}

QObject *Application::documents()
{
    if (!checkRunning())
        return nullptr;
    return new Documents(sessionPointer());
}

QObject *Application::activeDocument()
{
    if (!checkRunning())
        return nullptr;
    if (!session().active) {
        raise(QStringLiteral("没有打开的文档，此命令无效。"));
        return nullptr;
    }
    // Each call builds a new wrapper, so two calls give different objects over the same open
    // document.
    return new Document(sessionPointer(), session().active);
}

void Application::Quit(const QVariant &saveChanges, const QVariant &, const QVariant &)
{
    if (!checkRunning())
        return;
    const bool save = saveChangesRequested(saveChanges);
    QStringList failures;
    for (const std::shared_ptr<OpenDocument> &document : session().documents) {
        if (!save)
            continue;
        // A failed save only adds its message; the loop goes on to the remaining documents.
        const EngineStatus status = document->save();
        if (!status)
            failures << status.message;
    }
    for (const std::shared_ptr<OpenDocument> &document : session().documents)
        document->close();
    session().documents.clear();
    session().active.reset();
    session().quit = true;
    // Raised last, when the session is already emptied and marked as quit.
    if (!failures.isEmpty())
        raise(failures.join(QLatin1Char('\n')));
}
