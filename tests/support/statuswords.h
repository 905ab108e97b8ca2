#pragma once

#include "engine/base/status.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

// The words of a status's library reason (ASCII runs of three letters or more) that its message
// repeats, the file, part and target names aside: empty unless a library's English has leaked
// into the user's Chinese sentence.
inline QStringList leakedLibraryWords(const EngineStatus &status)
{
    QString message = status.message();
    for (const QString &name : {status.file, QDir::toNativeSeparators(status.file), status.part, status.target,
                                QDir::toNativeSeparators(status.target)}) {
        if (!name.isEmpty())
            message.remove(name);
    }
    QStringList leaked;
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    for (auto it = word.globalMatch(status.libraryReason); it.hasNext();) {
        const QString found = it.next().captured();
        if (message.contains(found, Qt::CaseInsensitive))
            leaked << found;
    }
    return leaked;
}
