#pragma once

#include "engine/base/status.h"
#include "engine/text/story.h"
#include "engine/text/findoptions.h"
#include "engine/text/tablelayout.h"

#include <QString>
#include <QVector>

#include <memory>

struct Picture;

// One Find.Execute: what to find, what takes its place, how to search and which matches to change.
struct FindRequest
{
    QString findText;
    QString replaceText;
    FindOptions options;
    ReplaceMode mode = ReplaceMode::None;
};

// A picture inserted inline, its size in points.
struct InsertedPicture
{
    double widthPoints = 0;
    double heightPoints = 0;
};

// An open document as Word's objects see it, whatever its format. The model holds documents only
// through this, so no object of it asks which kind of file it has: what a kind cannot do is
// refused here, with an Unsupported status that says so, and nothing is changed.
class ModelDocument
{
public:
    virtual ~ModelDocument() = default;

    // Opens the file at `path` by what it holds, not by its name: a Word 97-2003 file goes to
    // LibreOffice, anything else (a .docx named .doc included) to the built-in engine, which also
    // explains the formats nobody here edits. On failure `*out` stays null.
    static EngineStatus open(const QString &path, std::shared_ptr<ModelDocument> *out);
    // A new empty document called `name` ("文档1"), with no file until its saveAs().
    static EngineStatus blank(const QString &name, std::shared_ptr<ModelDocument> *out);

    // The file's path; for a new document never saved, its name.
    virtual QString fullName() const = 0;
    virtual QString name() const = 0;
    virtual bool hasFile() const = 0;
    virtual bool isSaved() const = 0;
    virtual bool isClosed() const = 0;
    // Drops the document's unsaved changes and lets go of it.
    virtual void close() = 0;

    // The main text as Content.Text gives it: paragraphs each ending in '\r'.
    virtual EngineStatus text(QString *out) = 0;
    // Find.Execute over the main text. `*result` is the number of matches replaced for
    // ReplaceMode::All, else 1 when the text was found and 0 when not; a replacement that
    // changed something is one undo step.
    virtual EngineStatus find(const FindRequest &request, int *result) = 0;

    // The stories Word's StoryRanges hands out, in its order (see DocxDocument::stories).
    virtual EngineStatus stories(QVector<Story> *out) = 0;
    // A story's text as Range.Text gives it: paragraphs each ending in '\r'.
    virtual EngineStatus storyText(const Story &story, QString *out) = 0;
    // Find.Execute over one story, answered as find() answers.
    virtual EngineStatus findInStory(const Story &story, const FindRequest &request, int *result) = 0;
    // Every match of the request's find text in one story, counted; nothing changes.
    virtual EngineStatus countInStory(const Story &story, const FindRequest &request, int *count) = 0;

    // The top-level tables of the main text, as they are now.
    virtual EngineStatus tables(QVector<TableLayout> *out) = 0;
    // A cell's text as Word gives it, ending in "\r\a".
    virtual EngineStatus cellText(const CellAddress &cell, QString *out) = 0;
    // Inserts `picture` inline at the start of the main text, as one undo step.
    virtual EngineStatus insertPicture(const Picture &picture, InsertedPicture *out) = 0;

    // Writes the changes in place; a document without changes is not written at all.
    virtual EngineStatus save() = 0;
    // The failure of the last save() when nothing changed since; ok otherwise.
    virtual EngineStatus unchangedSaveFailure() const = 0;
    // Writes the document to `path`, which becomes its file from then on.
    virtual EngineStatus saveAs(const QString &path) = 0;
    // Writes the document as it is now to a new file at `path` for another program to read; the
    // document keeps its own file and its unsaved state.
    virtual EngineStatus writeCopy(const QString &path) const = 0;

    // Steps back (or forward again) through the edits of this session; `*done` is false when
    // there were fewer than `times`.
    virtual EngineStatus undo(int times, bool *done) = 0;
    virtual EngineStatus redo(int times, bool *done) = 0;
};
