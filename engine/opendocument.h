#pragma once

#include "engine/maintext.h"
#include "engine/package.h"
#include "engine/status.h"

#include <QString>
#include <QVector>

#include <memory>

// One document opened in an engine session: its package, its main text as edited so far, and
// the history of its edits. Plain data behind the automation objects; one thread uses it.
class OpenDocument
{
public:
    // Reads and checks the file; on failure `*out` stays null and the status says why.
    static EngineStatus open(const QString &path, std::shared_ptr<OpenDocument> *out);

    QString fullName() const;
    QString name() const;
    bool isSaved() const { return m_generation == m_savedGeneration; }
    bool isClosed() const { return m_closed; }
    void close() { m_closed = true; }
    const MainText &mainText() const { return m_text; }

    // Find (and replace) in the main text; a replacement that changed something is one undo step.
    EngineStatus execute(const QString &findText, const QString &replaceText, const FindOptions &options,
                         ReplaceMode mode, bool *found);

    // Writes the changes into the file in place; a document without changes is left untouched.
    EngineStatus save();

    // Steps back (or forward again) through the edits of this session; false when there are fewer.
    bool undo(int times);
    bool redo(int times);

private:
    OpenDocument() = default;

    Package m_package;
    MainText m_text;
    QVector<MainText> m_undo;
    QVector<MainText> m_redo;
    int m_generation = 0;
    int m_savedGeneration = 0;
    bool m_closed = false;
};
