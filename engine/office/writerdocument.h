#pragma once

#include "engine/base/status.h"
#include "engine/office/officeinstance.h"

#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>

#include <QSet>
#include <QString>

#include <vector>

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
    // Finds `findText` in the main text only (the body and the tables reachable from it, nested
    // ones too; not headers, footers, notes, comments, frames or text boxes) and replaces the
    // first (`all` false) or every match; `replace` false only looks. `*count` is the number of
    // matches replaced (or found). Text inside a tracked deletion is neither found nor changed,
    // and optional hyphens (U+00AD) count as characters of their own, as in a .docx. With
    // change tracking on, each replacement is a tracked deletion followed by an insertion.
    EngineStatus replace(const QString &findText, const QString &replaceText, bool matchCase, bool wholeWord,
                         bool replace, bool all, int *count);
    // The main text, paragraphs ended by '\r'.
    QString text() const;
    // Writes the document as Word 97-2003 to `path` (a new file of ours).
    EngineStatus storeAsWord97(const QString &path) const;
    // Closes the document in the office; nothing when none is loaded.
    void close();

private:
    // A tracked deletion: the text it lies in and its two ends, in document order.
    struct Deletion
    {
        css::uno::Reference<css::text::XText> text;
        css::uno::Reference<css::text::XTextRange> start;
        css::uno::Reference<css::text::XTextRange> end;
    };
    std::vector<Deletion> trackedDeletions();
    bool touchesDeletion(const css::uno::Reference<css::text::XTextRange> &match, const std::vector<Deletion> &deletions);
    css::uno::Reference<css::text::XText> textOf(const css::uno::Reference<css::text::XTextRange> &range);
    bool inMainText(const css::uno::Reference<css::text::XTextRange> &range);
    // Whether every character property has one value over the whole range.
    bool isUniformlyFormatted(const css::uno::Reference<css::text::XTextRange> &range);
    css::uno::Reference<css::text::XTextCursor> cursorAt(const css::uno::Reference<css::text::XTextRange> &range);
    void replaceKeepingFirstFormat(const css::uno::Reference<css::text::XTextRange> &match,
                                   const rtl::OUString &replacement, int matchedCharacters);
    void replaceTracked(const css::uno::Reference<css::text::XTextRange> &match, const rtl::OUString &replacement,
                        int matchedCharacters);

    css::uno::Reference<css::lang::XComponent> m_component;
    css::uno::Reference<css::text::XText> m_body;
    QSet<QString> m_bodyTables;  // names of the tables in the main text, found when first needed
    bool m_bodyTablesKnown = false;
    css::uno::Sequence<rtl::OUString> m_characterProperties;  // the "Char..." properties of a text range
};
