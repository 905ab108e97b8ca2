#pragma once

#include "engine/base/status.h"
#include "engine/text/story.h"
#include "engine/package/package.h"
#include "engine/text/maintext.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

struct PartStories;

// One document opened in an engine session: its package, its main text as edited so far, the
// other parts its edits changed or added, and the history of its edits. Plain data behind the
// automation objects; one thread uses it.
class DocxDocument
{
public:
    // Reads and checks the file; on failure `*out` stays null and the status says why.
    static EngineStatus open(const QString &path, std::shared_ptr<DocxDocument> *out);
    // A new empty document called `name` ("文档1"), not on disk until saveAs().
    static EngineStatus blank(const QString &name, std::shared_ptr<DocxDocument> *out);

    // The file's path; for a new document never saved, its name.
    QString fullName() const;
    QString name() const;
    bool hasFile() const { return !m_package.path().isEmpty(); }
    bool isSaved() const { return m_generation == m_savedGeneration; }
    bool isClosed() const { return m_closed; }
    void close() { m_closed = true; }
    const MainText &mainText() const { return m_text; }

    // The package as edited so far: the main part's name, every part's name (new ones included)
    // and a part's bytes (the main part as the main text holds it now).
    QString mainPartName() const { return m_package.mainPartName(); }
    QStringList partNames() const;
    EngineStatus readPart(const QString &name, QByteArray *out) const;

    // Find (and replace) in the main text; a replacement that changed something is one undo step.
    // `*replaced` (when given) receives the number of occurrences replaced. In a document whose
    // settings track changes, every replacement is recorded as a revision by the user (see
    // revisionAuthor()), numbered above every id the document held.
    EngineStatus execute(const QString &findText, const QString &replaceText, const FindOptions &options,
                         ReplaceMode mode, bool *found, int *replaced = nullptr);
    // The stories Word's StoryRanges hands out, in its order: by story type, and within a type
    // as NextStoryRange walks them (sections in order, text boxes part by part). Stories with
    // nothing in them (no real note, no comment) are left out, as Word leaves them out.
    EngineStatus stories(QVector<Story> *out);
    // A story's text, paragraphs joined by '\n'.
    EngineStatus storyText(const Story &story, QString *out);
    // execute() in one story: a text box that Word also wrote for older readers is changed the
    // same way in both copies, its matches counted once. One undo step when something changed.
    EngineStatus executeInStory(const Story &story, const QString &findText, const QString &replaceText,
                                const FindOptions &options, ReplaceMode mode, bool *found, int *replaced = nullptr);
    // The number of matches of `findText` in a story; nothing changes.
    EngineStatus countInStory(const Story &story, const QString &findText, const FindOptions &options, int *count);

    // One undo step that gives the main part `mainXml` and sets (or adds) `parts`. MalformedXml
    // and no change when the new main part cannot be read.
    EngineStatus edit(const QByteArray &mainXml, const QHash<QString, QByteArray> &parts);

    // Writes the changes into the file in place; a document without changes is left untouched.
    EngineStatus save();
    // The failure of the last save() when nothing changed since; ok otherwise.
    EngineStatus unchangedSaveFailure() const
    {
        return m_failedGeneration == m_generation ? m_saveFailure : EngineStatus::ok();
    }
    // Writes the document as it is now to `path`, which becomes its file from then on.
    EngineStatus saveAs(const QString &path);
    // Writes the document as it is now to a new file at `path` (a copy for other programs to
    // read); the document keeps its own file and its unsaved state.
    EngineStatus writeCopy(const QString &path) const;

    // Steps back (or forward again) through the edits of this session; false when there are fewer.
    bool undo(int times);
    bool redo(int times);

private:
    DocxDocument() = default;
    // One step of the edit history. A replacement is kept as what it did and done again when the
    // history is walked back: keeping every earlier state instead would cost a large document a
    // copy of its text per replacement, whether or not anybody ever undoes. An edit that gave the
    // main part new bytes keeps the state it left.
    struct Step
    {
        bool isSnapshot = false;
        QString findText;
        QString replaceText;
        FindOptions options;
        ReplaceMode mode = ReplaceMode::All;
        bool tracked = false;
        RevisionMarks revisions;                // tracked: as they were before the replacement
        MainText text;                          // a snapshot: the state the edit left
        QHash<QString, QByteArray> parts;
    };
    QHash<QString, QByteArray> changedParts() const;
    // The revision marks for the next replacement when the document tracks changes, else null.
    RevisionMarks *revisionMarks();
    void record(const Step &step);
    // Puts the first `count` steps of the history in effect.
    bool moveTo(int count);
    // A part as it is now, for searching its stories (the package's parts read once).
    EngineStatus storyPart(const QString &name, QByteArray *out) const;
    // StoryPart::scan of the part `name` holding `xml`.
    EngineStatus scanStoryPart(const QString &name, const QByteArray &xml, PartStories *out) const;
    // One undo step giving the part `name` (the main one too) new bytes.
    EngineStatus commitStoryPart(const QString &name, const QByteArray &xml);

    Package m_package;
    QString m_untitledName;
    MainText m_text;
    QHash<QString, QByteArray> m_parts;  // parts other than the main one that edits changed or added
    QByteArray m_openedXml;     // the main part as opened, where the history starts
    QVector<Step> m_steps;
    int m_applied = 0;          // steps in effect; the ones after them can be redone
    int m_generation = 0;
    int m_savedGeneration = 0;
    int m_failedGeneration = -1;  // the generation a save failed at, with its failure
    EngineStatus m_saveFailure;
    bool m_closed = false;
    mutable QHash<QString, QByteArray> m_readParts;  // package parts read for their stories
    // Stories read for counting, each with the part bytes it was read from: counting every
    // keyword of a run in the same header reads it once.
    struct PreparedStory
    {
        QByteArray part;
        MainText text;
    };
    QHash<QString, PreparedStory> m_prepared;
    QVector<Story> m_stories;   // as stories() found them; a replacement never adds or removes one
    bool m_storiesKnown = false;
    int m_tracking = -1;        // whether the settings track changes: -1 not read yet
    RevisionMarks m_revisions;  // the next revision's number, kept for the whole session
};
