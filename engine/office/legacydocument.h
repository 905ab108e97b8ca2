#pragma once

#include "engine/base/fileidentity.h"
#include "engine/base/status.h"
#include "engine/text/story.h"
#include "engine/text/findoptions.h"

#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class OfficeLease;
class WriterDocument;

// A Word 97-2003 document (.doc) opened in one of the program's private LibreOffice instances.
// It holds that office for its thread until it is closed (or dropped), so a run of documents on
// one office never interleaves; what LibreOffice cannot do costs this document only. One thread
// uses it.
class LegacyDocument
{
public:
    // Checks the file, then loads it in an office. A file that is not a Word 97-2003 document
    // (Word 6/95, encrypted, damaged), read-only, protected against editing, or that LibreOffice
    // cannot load (or crashes on) is refused, and so is one that an office suite has open (its
    // lock file beside it, as for a .docx): `*out` stays null, the status says why in Chinese,
    // and the file is untouched.
    static EngineStatus open(const QString &path, std::shared_ptr<LegacyDocument> *out);
    // Closes the document in the office without saving and gives the office back.
    ~LegacyDocument();
    LegacyDocument(const LegacyDocument &) = delete;
    LegacyDocument &operator=(const LegacyDocument &) = delete;

    QString fullName() const { return m_path; }
    QString name() const;
    bool isSaved() const { return !m_changed; }
    bool isClosed() const { return m_closed; }

    // Finds `findText` in `story` (the main text: the body and its tables) and replaces the first
    // or every match, or only looks for it. `*count` is the number of matches replaced (for
    // ReplaceMode::None, the number found). Both texts may hold Word's codes (^p, ^t, ^&, ^? ...),
    // read and matched as the .docx engine reads and matches them; a code that is not valid in
    // its text, or an empty find text, is refused with nothing changed.
    EngineStatus execute(const Story &story, const QString &findText, const QString &replaceText,
                         const FindOptions &options, ReplaceMode mode, int *count);
    // The same in the main text.
    EngineStatus execute(const QString &findText, const QString &replaceText, const FindOptions &options,
                         ReplaceMode mode, int *count)
    {
        return execute(Story{StoryType::MainText, QString(), -1}, findText, replaceText, options, mode, count);
    }
    // The stories Word's StoryRanges would hand out, in its order.
    EngineStatus stories(QVector<Story> *out);
    // A story's text as Range.Text gives it: paragraphs ended by '\r'.
    EngineStatus storyText(const Story &story, QString *out);
    // The main text as Word's Content.Text gives it, paragraphs ended by '\r'.
    EngineStatus text(QString *out);
    // Writes the changes in place, as Word 97-2003, through a hidden temporary file renamed over
    // the original (its permissions kept). A document without changes is not written at all. On
    // failure the original is as it was. InUse when an office suite's lock file now stands beside
    // it; ChangedOnDisk when another program saved it since it was opened (checked before the
    // office writes and again just before the rename): that program's bytes are kept.
    EngineStatus save();
    // Closes the document in the office (its changes are dropped) and gives the office back.
    void close();

private:
    LegacyDocument();
    // `status` with the cause named where it is known: an office that crashed on a document with
    // comments, where it lacks what it needs to show them.
    EngineStatus explained(const EngineStatus &status) const;
    // Runs `work` on the loaded document in its office; fails once that office has been lost.
    EngineStatus onDocument(const std::function<EngineStatus(WriterDocument &)> &work);

    QString m_path;
    FileIdentity m_identity;  // the file as opened or last saved: another program's save changes it
    std::shared_ptr<OfficeLease> m_lease;
    std::unique_ptr<WriterDocument> m_document;
    int m_generation = 0;
    EngineStatus m_lost;  // why the document is gone from its office, once it is; ok until then
    bool m_changed = false;
    bool m_closed = false;
    bool m_hasComments = false;
    bool m_holdsMainThread = false;  // its office's main thread is kept for it (comments)
};
