/*
 * Finds the session's open document for a file by comparing canonical paths, so differently
 * spelled paths match.
 */
#include "engine/model/enginesession.h"

#include <QFileInfo>

std::shared_ptr<ModelDocument> EngineSession::openAt(const QString &canonicalPath) const
{
    // A vanished file's canonical path is empty too, so an empty argument could otherwise match
    // its document.
    if (canonicalPath.isEmpty())
        return nullptr;
    for (const std::shared_ptr<ModelDocument> &open : documents) {
        if (open->hasFile() && QFileInfo(open->fullName()).canonicalFilePath() == canonicalPath)
            return open;
    }
    return nullptr;
}
