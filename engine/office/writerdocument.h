#pragma once

#include "engine/base/status.h"
#include "engine/office/officeinstance.h"
#include "engine/office/storyflow.h"
#include "engine/office/writerstories.h"
#include "engine/text/findoptions.h"
#include "engine/text/replacement.h"

#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class FindPattern;

// A Word 97-2003 document loaded (hidden) in an office, and what we do to it there. Every
// function runs on the office's own thread, inside an OfficeJob.
class WriterDocument
{
public:
    // Loads the document at `path` with the Word 97 filter, no macros, no links updated.
    // A failure names the file; nothing is loaded then.
    static EngineStatus load(const OfficeConnection &office, const QString &path, WriterDocument *out);

    bool isLoaded() const { return m_component.is(); }
    // ProtectedDocument when the document is protected against editing (form protection,
    // protected sections): the office's search skips protected sections while its edits do not,
    // so such a document is refused as a whole, as the .docx engine refuses protected documents.
    EngineStatus checkEditable() const;
    // The document's stories, as Word's StoryRanges has them (see writerStories), listed once.
    std::vector<Story> stories();
    // A story's text as Range.Text gives it (paragraphs ended by '\r'); empty for a story the
    // document does not have.
    QString storyText(const Story &story);
    // Finds `pattern` in `story` with the matcher the .docx engine uses and, with `replace`,
    // replaces the first (`all` false) or every match by `replacement`: in the formatting of the
    // match's first character, paragraph marks splitting and joining paragraphs, ^& keeping the
    // text found as it is. `*count` is the number of matches replaced (or found). Text inside a
    // tracked deletion is neither found nor changed; with change tracking on, each replacement
    // is a tracked deletion followed by an insertion.
    EngineStatus replaceInStory(const Story &story, const FindPattern &pattern, const Replacement &replacement,
                                const FindOptions &options, bool replace, bool all, int *count);
    // The main text, paragraphs ended by '\r'.
    QString text() const;
    // Writes the document as Word 97-2003 to `path` (a new file of ours).
    EngineStatus storeAsWord97(const QString &path) const;
    // Closes the document in the office; nothing when none is loaded.
    void close();

private:
    // What is kept of a story between two searches until one of them changes it.
    struct StoryState
    {
        WriterStory story;
        QStringList texts;        // each text's string, for passing over a story quickly
        bool textsRead = false;
        std::unique_ptr<StoryFlow> flow;
    };
    StoryState *stateOf(const Story &story);
    // Whether the document has indexes (a table of contents and the like), whose text the office
    // keeps from being edited.
    bool hasIndexes();
    // Each text's string (a comment's Content), kept in state.texts until the story changes.
    void readTexts(StoryState &state);
    // replaceInStory() over the comments, whose plain text is all the office gives here: a
    // comment with a match is written anew as plain text.
    EngineStatus replaceInComments(StoryState &state, const FindPattern &pattern, const Replacement &replacement,
                                   const FindOptions &options, bool replace, bool all, int *count);
    // Whether `story` may hold `required` (see requiredCharacters).
    bool mayHold(StoryState &state, const QString &required, bool matchCase);
    // Whether every character property has one value over the whole range.
    bool isUniformlyFormatted(const css::uno::Reference<css::text::XTextRange> &range);
    const css::uno::Sequence<rtl::OUString> &characterProperties(const css::uno::Reference<css::text::XTextRange> &range);
    // Gives `target` the character formatting of the first character of `match`.
    void copyFirstCharacterFormat(const css::uno::Reference<css::text::XTextCursor> &match,
                                  const css::uno::Reference<css::text::XTextCursor> &target, bool tracking);
    // Replaces the text `found` that `match` selects; `uniform` when it has one formatting. True
    // when the match's characters simply became the replacement's, nothing else changed.
    bool replaceMatch(const css::uno::Reference<css::text::XTextCursor> &match, const std::vector<Replacement::Token> &tokens,
                      const QString &found, bool uniform, bool tracking);

    css::uno::Reference<css::lang::XComponent> m_component;
    css::uno::Reference<css::text::XText> m_body;
    std::vector<std::unique_ptr<StoryState>> m_stories;  // listed when first needed
    bool m_storiesListed = false;
    int m_indexesKnown = -1;  // hasIndexes(): -1 not asked yet
    css::uno::Sequence<rtl::OUString> m_characterProperties;  // the "Char..." properties of a text range
};
