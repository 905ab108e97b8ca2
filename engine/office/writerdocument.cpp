/*
 * Opens a Word 97 document in the office, counts or replaces matches in its stories, and stores it
 * again as Word 97. load() fills the component and the body that the other methods work on, so it
 * comes first, and close() lets them go. A search goes from stateOf() through the cheap test in
 * mayHold() to findSpans(), then either to replaceMatch() for text in the document or to
 * replaceInComments() for comments. Each story's state keeps two readings, a StoryFlow for
 * matching and plain strings for the cheap test. An edit must refresh or drop both, or the next
 * search would work on text that is gone.
 */
#include "engine/office/writerdocument.h"

#include "engine/office/unostring.h"
#include "engine/text/findpattern.h"
#include "engine/text/paragraph.h"
#include "engine/text/replacement.h"
#include "engine/text/specialcode.h"
#include "engine/text/textmatcher.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XMultiPropertySet.hpp>
#include <com/sun/star/beans/XPropertyState.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/XRedlinesSupplier.hpp>
#include <com/sun/star/document/XUndoManager.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/text/XDocumentIndexesSupplier.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextSectionsSupplier.hpp>
#include <com/sun/star/text/XTextRangeCompare.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextViewCursor.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/style/BreakType.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>

#include <QDir>
#include <QUrl>

#include <algorithm>
#include <vector>

using namespace css;

namespace {

// `name` has to be plain ASCII, which is what createFromAscii takes.
beans::PropertyValue property(const char *name, const uno::Any &value)
{
    beans::PropertyValue result;
    result.Name = rtl::OUString::createFromAscii(name);
    result.Value = value;
    return result;
}

rtl::OUString fileUrl(const QString &path)
{
    return toOUString(QUrl::fromLocalFile(QDir(path).absolutePath()).toString(QUrl::FullyEncoded));
}

// Used for loading as well as storing, so the office is told the format instead of detecting it,
// and the file goes out in the format it came in.
const char word97Filter[] = "MS Word 97";

} // namespace

// `out` is filled only once the office has delivered a text document; on FileUnreadable it stays
// as it was.
EngineStatus WriterDocument::load(const OfficeConnection &office, const QString &path, WriterDocument *out)
{
    uno::Sequence<beans::PropertyValue> arguments(5);
    beans::PropertyValue *argument = arguments.getArray();
    argument[0] = property("Hidden", uno::Any(true));
    argument[1] = property("ReadOnly", uno::Any(false));
    argument[2] = property("MacroExecutionMode", uno::Any(document::MacroExecMode::NEVER_EXECUTE));
    argument[3] = property("UpdateDocMode", uno::Any(document::UpdateDocMode::NO_UPDATE));
    argument[4] = property("FilterName", uno::Any(rtl::OUString::createFromAscii(word97Filter)));
    const uno::Reference<lang::XComponent> component =
        office.desktop->loadComponentFromURL(fileUrl(path), "_blank", 0, arguments);
    const uno::Reference<text::XTextDocument> document(component, uno::UNO_QUERY);
    // The query also comes back null when the office opened the file as something other than a
    // text document. That component is open by then and nobody else will hold it, so it is
    // disposed before the error is returned.
    if (!document.is()) {
        if (component.is())
            component->dispose();
        return EngineStatus::error(EngineStatus::FileUnreadable, QStringLiteral("LibreOffice 无法打开这个文件")).inFile(path);
    }
    out->m_component = component;
    out->m_body = document->getText();
    // Nobody looks at the document and nothing here is undone in the office: edits then neither
    // update its (hidden) view nor record undo steps, which would cost every edit more.
    const uno::Reference<frame::XModel> model(component, uno::UNO_QUERY);
    if (model.is())
        model->lockControllers();
    const uno::Reference<document::XUndoManagerSupplier> undo(component, uno::UNO_QUERY);
    if (undo.is())
        undo->getUndoManager()->lock();
    return EngineStatus::ok();
}

// Looks for form protection first, then for the first protected section, and names that section in
// the error. It changes nothing, and replaceInStory() does not call it, so the caller has to ask
// before editing.
EngineStatus WriterDocument::checkEditable() const
{
    const uno::Reference<lang::XMultiServiceFactory> factory(m_component, uno::UNO_QUERY_THROW);
    const uno::Reference<beans::XPropertySet> settings(
        factory->createInstance("com.sun.star.text.DocumentSettings"), uno::UNO_QUERY_THROW);
    // Stays false when the property holds no boolean, since >>= leaves its target alone if the
    // types do not fit; the same goes for isProtected below.
    bool formProtected = false;
    settings->getPropertyValue("ProtectForm") >>= formProtected;
    if (formProtected)
        return EngineStatus::error(EngineStatus::ProtectedDocument,
                                   QStringLiteral("文档设置了保护（只允许填写窗体）"));
    const uno::Reference<text::XTextSectionsSupplier> sectionsSupplier(m_component, uno::UNO_QUERY);
    if (!sectionsSupplier.is())
        return EngineStatus::ok();
    const uno::Reference<container::XNameAccess> sections = sectionsSupplier->getTextSections();
    const uno::Sequence<rtl::OUString> names = sections->getElementNames();
    for (const rtl::OUString &name : names) {
        const uno::Reference<beans::XPropertySet> section(sections->getByName(name), uno::UNO_QUERY);
        bool isProtected = false;
        if (section.is())
            section->getPropertyValue("IsProtected") >>= isProtected;
        if (isProtected)
            return EngineStatus::error(EngineStatus::ProtectedDocument,
                                       QStringLiteral("文档含有受保护的节（“%1”）").arg(toQString(name)));
    }
    return EngineStatus::ok();
}

namespace {
// The tokens as characters: the text found where ^& stood, the hyphens as the office's own.
QString tokenText(const std::vector<Replacement::Token> &tokens, const QString &found);
} // namespace

// Lists the stories on the first call and searches that list afterwards. Null means the document
// has no such story. The states sit behind unique_ptr, so a returned pointer holds until close()
// empties the list, even if the vector moves its elements.
WriterDocument::StoryState *WriterDocument::stateOf(const Story &story)
{
    if (!m_storiesListed) {
        for (WriterStory &each : writerStories(m_component)) {
            auto state = std::make_unique<StoryState>();
            state->story = std::move(each);
            m_stories.push_back(std::move(state));
        }
        m_storiesListed = true;
    }
    for (const std::unique_ptr<StoryState> &state : m_stories) {
        if (state->story.story == story)
            return state.get();
    }
    return nullptr;
}

// The lookup of a default Story serves only to get the list filled; its result is not used.
std::vector<Story> WriterDocument::stories()
{
    stateOf(Story());
    std::vector<Story> out;
    for (const std::unique_ptr<StoryState> &state : m_stories)
        out.push_back(state->story.story);
    return out;
}

// A story of comments is put together from their contents, each ended by '\r': the comments "a\nb"
// and "c" give "a\rb\rc\r". Other stories come from the flow, which is read here if no search has
// read it yet and is then kept for the next one. An unknown story gives an empty string.
QString WriterDocument::storyText(const Story &story)
{
    StoryState *state = stateOf(story);
    if (!state)
        return QString();
    if (!state->story.comments.empty()) {
        readTexts(*state);
        QString text;
        for (const QString &comment : state->texts)
            text += QString(comment).replace(QLatin1Char('\n'), QLatin1Char('\r')) + QLatin1Char('\r');
        return text;
    }
    if (!state->flow)
        state->flow = std::make_unique<StoryFlow>(StoryFlow::read(state->story.texts, hasIndexes()));
    return state->flow->plainText();
}

bool WriterDocument::hasIndexes()
{
    // Negative means not asked yet, 0 none, 1 at least one, so the office is asked once. The
    // conditional binds weaker than &&: a missing supplier counts as no indexes.
    if (m_indexesKnown < 0) {
        const uno::Reference<text::XDocumentIndexesSupplier> supplier(m_component, uno::UNO_QUERY);
        m_indexesKnown = supplier.is() && supplier->getDocumentIndexes()->getCount() > 0 ? 1 : 0;
    }
    return m_indexesKnown == 1;
}

// Fills state.texts with one string per text, then one per comment. replaceInComments() pairs
// texts[k] with comments[k], which holds only while a story with comments has no texts of its own.
// Whoever edits the story clears textsRead to have the strings read again.
void WriterDocument::readTexts(StoryState &state)
{
    if (state.textsRead)
        return;
    state.texts.clear();
    for (const uno::Reference<text::XText> &text : state.story.texts)
        state.texts << toQString(text->getString());
    for (const uno::Reference<beans::XPropertySet> &comment : state.story.comments) {
        rtl::OUString content;
        comment->getPropertyValue("Content") >>= content;
        state.texts << toQString(content);
    }
    state.textsRead = true;
}

// A filter ahead of the costly reading of a story: false means that no text holds the characters a
// match needs, true only that a search is worth making. An empty `required` rules nothing out.
bool WriterDocument::mayHold(StoryState &state, const QString &required, bool matchCase)
{
    if (required.isEmpty())
        return true;
    readTexts(state);
    for (const QString &text : state.texts) {
        // Without case, either comparison is enough: Qt's own, or the text folded by foldCase().
        // Accepting both errs towards searching, which costs time, where a wrong "no" would lose a
        // match.
        if (text.contains(required, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive)
            || (!matchCase && foldCase(text).contains(required)))
            return true;
    }
    return false;
}

// With `replace` unset, `*count` is the number of matches found; otherwise it is the number
// replaced. A story that is unknown, or that cannot hold a match, is no error: the result is ok
// with a count of 0.
EngineStatus WriterDocument::replaceInStory(const Story &story, const FindPattern &pattern, const Replacement &replacement,
                                            const FindOptions &options, bool replace, bool all, int *count)
{
    *count = 0;
    StoryState *state = stateOf(story);
    if (!state || !mayHold(*state, requiredCharacters(pattern, options.matchCase), options.matchCase))
        return EngineStatus::ok();
    if (!state->story.comments.empty())
        return replaceInComments(*state, pattern, replacement, options, replace, all, count);
    if (!state->flow)
        state->flow = std::make_unique<StoryFlow>(StoryFlow::read(state->story.texts, hasIndexes()));
    StoryFlow &flow = *state->flow;
    // These positions refer to flow.text() as it is now. The flow is left alone until the loop
    // below is through, so they and the found texts taken from it stay valid while the document
    // itself changes.
    const std::vector<FoundSpan> spans = findSpans(flow.text(), pattern, options, all);
    if (!replace || spans.empty()) {
        *count = int(spans.size());
        return EngineStatus::ok();
    }
    bool tracking = false;
    const uno::Reference<beans::XPropertySet> settings(m_component, uno::UNO_QUERY);
    if (settings.is())
        settings->getPropertyValue("RecordChanges") >>= tracking;
    // Every match is placed before the first one changes: the office keeps the cursors where they
    // belong while the text before them changes. They change left to right, so that text put in
    // where one match ends pushes the next one's start on instead of widening the match before.
    std::vector<uno::Reference<text::XTextCursor>> matches;
    matches.reserve(spans.size());
    // One entry per span, null ones included, so that matches[i] and spans[i] stay a pair; the
    // loop below skips the null ones without counting them.
    for (const FoundSpan &span : spans)
        matches.push_back(flow.select(span.pos, span.length));
    // Edits that stay inside their paragraphs leave the others as they were read: only the
    // paragraphs they changed are read again for the next search.
    bool keepsParagraphs = !pattern.hasParagraphMark();
    // StoryFlow::update() must not be given edits that split or join paragraphs. A paragraph mark
    // does that, and so does a page or column break, which insertText() writes by starting a new
    // paragraph. A line break stays inside its paragraph and does not count.
    for (const Replacement::Token &token : replacement.tokens()) {
        if (token.kind == Replacement::Token::ParagraphMark
            || (token.kind == Replacement::Token::Text
                && (token.text.contains(QChar(pageBreakChar)) || token.text.contains(QChar(columnBreakChar)))))
            keepsParagraphs = false;
    }
    std::vector<int> changed;
    std::vector<StoryFlow::Splice> spliced;
    for (size_t i = 0; i < spans.size(); ++i) {
        if (!matches[i].is())
            continue;
        const QString found = flow.text().mid(spans[i].pos, spans[i].length);
        // Taken anew for each match, because the case of the replacement may follow the text found
        // there.
        const std::vector<Replacement::Token> tokens = replacement.followsFoundCase()
            ? replacement.casedLike(found.constData(), found.size())
            : replacement.tokens();
        // The break is a property of the following paragraph and not a character in the document,
        // so deleting the matched text would leave it standing. It is taken off here, and the
        // flow, which shows it as a character, has to be read again as a whole.
        for (const uno::Reference<text::XTextRange> &paragraph : flow.breaksWithin(spans[i].pos, spans[i].length)) {
            keepsParagraphs = false;
            const uno::Reference<beans::XPropertySet> properties(paragraph, uno::UNO_QUERY);
            if (properties.is())
                properties->setPropertyValue("BreakType", uno::Any(style::BreakType_NONE));
        }
        // A stretch of one portion has one formatting; asking the office is for the others.
        const bool uniform = flow.withinOnePiece(spans[i].pos, spans[i].length)
            || isUniformlyFormatted(uno::Reference<text::XTextRange>(matches[i], uno::UNO_QUERY_THROW));
        const bool plain = replaceMatch(matches[i], tokens, found, uniform, tracking);
        // Say a paragraph at position 0 is the single stretch "red car". Replacing "car" by "bus"
        // gives Splice{4, 3, "bus"}, and the new text is known without asking the office.
        // Replacing "red" starts where the stretch starts and would carry its range along, so
        // position 0 goes into `changed` and the paragraph is read again.
        if (plain && flow.keepsPieceStart(spans[i].pos, spans[i].length))
            spliced.push_back(StoryFlow::Splice{spans[i].pos, spans[i].length, tokenText(tokens, found)});
        else
            changed.push_back(spans[i].pos);
        ++*count;
    }
    matches.clear();
    // The story reads differently now.
    if (keepsParagraphs)
        flow.update(spliced, changed);
    else
        state->flow.reset();
    // The strings mayHold() looks through are out of date on both paths. Kept, they could rule out
    // a story that now holds the text: after "a" is replaced by "b", a search for "b" would be
    // turned away.
    state->textsRead = false;
    return EngineStatus::ok();
}

// Works on strings alone and sets a comment's content as a whole, so neither cursors nor
// formatting come into it. `*count` is the number of matches, whether they are replaced or not.
EngineStatus WriterDocument::replaceInComments(StoryState &state, const FindPattern &pattern,
                                               const Replacement &replacement, const FindOptions &options, bool replace,
                                               bool all, int *count)
{
    // The comments one after the other, each line a paragraph, a barrier between two comments.
    readTexts(state);
    QString flow;
    std::vector<int> starts;
    for (const QString &comment : state.texts) {
        starts.push_back(flow.size());
        // The comments "a\nb" and "c" become a, mark, b, barrier, c, barrier. The barrier ends
        // each comment, the last one too, and is what the text is split at again further down.
        flow += QString(comment).replace(QLatin1Char('\n'), QChar(paragraphMarkChar)) + QChar(barrierChar);
    }
    const std::vector<FoundSpan> spans = findSpans(flow, pattern, options, all);
    *count = int(spans.size());
    if (!replace || spans.empty())
        return EngineStatus::ok();
    // Each comment written anew as plain text with its matches replaced, back to front.
    QString changed = flow;
    // Going backwards keeps the positions still to come valid, since a replacement of another
    // length moves only what lies behind it. The found text is taken from `flow`, which stays
    // unchanged.
    for (size_t i = spans.size(); i-- > 0;) {
        const QString found = flow.mid(spans[i].pos, spans[i].length);
        const std::vector<Replacement::Token> tokens = replacement.followsFoundCase()
            ? replacement.casedLike(found.constData(), found.size())
            : replacement.tokens();
        QString written = tokenText(tokens, found);
        // A comment's content knows only '\n' between lines, and only paragraph marks are turned
        // back into '\n' below. Other breaks left in place would end up in the comment as raw
        // characters.
        for (QChar &c : written) {
            const ushort u = c.unicode();
            if (u == lineBreakChar || u == pageBreakChar || u == columnBreakChar)
                c = QChar(paragraphMarkChar);
        }
        changed.replace(spans[i].pos, spans[i].length, written);
    }
    const QStringList comments = changed.split(QChar(barrierChar));
    // The split gives one empty string more than there are comments, after the last barrier, so
    // the comments set the end of the loop.
    for (size_t k = 0; k < state.story.comments.size() && int(k) < comments.size(); ++k) {
        const QString content = QString(comments.at(int(k))).replace(QChar(paragraphMarkChar), QLatin1Char('\n'));
        // Only comments whose text differs are written, which spares the others a call to the
        // office.
        if (content != state.texts.at(int(k)))
            state.story.comments[k]->setPropertyValue("Content", uno::Any(toOUString(content)));
    }
    state.textsRead = false;
    return EngineStatus::ok();
}

namespace {

// Inserts `text` at `cursor`, which moves on behind it: breaks as the office's own.
void insertText(const uno::Reference<text::XTextCursor> &cursor, const QString &text)
{
    const uno::Reference<text::XText> owner = cursor->getText();
    // The cursor itself serves as the place of insertion, so each piece goes in behind the one
    // before it.
    const uno::Reference<text::XTextRange> at(cursor, uno::UNO_QUERY_THROW);
    int start = 0;
    // Runs one step past the end to write out the last stretch. For "ab", a paragraph mark and
    // "cd", i = 2 writes [0, 2) and the break and sets start to 3; i = 5, the size, writes [3, 5).
    // Stretches go in whole because each insertion is a call to the office.
    for (int i = 0; i <= text.size(); ++i) {
        const ushort c = i < text.size() ? text.at(i).unicode() : 0;
        const bool breakHere = c == paragraphMarkChar || c == lineBreakChar || c == pageBreakChar || c == columnBreakChar;
        if (i < text.size() && !breakHere)
            continue;
        if (i > start)
            owner->insertString(at, toOUString(text.mid(start, i - start)), false);
        start = i + 1;
        if (!breakHere)
            continue;
        if (c == lineBreakChar) {
            owner->insertControlCharacter(at, text::ControlCharacter::LINE_BREAK, false);
            continue;
        }
        owner->insertControlCharacter(at, text::ControlCharacter::PARAGRAPH_BREAK, false);
        // The cursor stands in the paragraph just started, so the property set through it lands on
        // that paragraph and not on the one before.
        if (c != paragraphMarkChar) {
            // The office keeps a page or column break as the next paragraph's own.
            const uno::Reference<beans::XPropertySet> paragraph(cursor, uno::UNO_QUERY);
            if (paragraph.is())
                paragraph->setPropertyValue("BreakType", uno::Any(c == pageBreakChar ? style::BreakType_PAGE_BEFORE
                                                                                     : style::BreakType_COLUMN_BEFORE));
        }
    }
}

// The tokens as characters: the text found where ^& stood, the hyphens as the office's own.
QString tokenText(const std::vector<Replacement::Token> &tokens, const QString &found)
{
    QString out;
    for (const Replacement::Token &token : tokens) {
        switch (token.kind) {
        case Replacement::Token::Text: out += token.text; break;
        case Replacement::Token::ParagraphMark: out += QChar(paragraphMarkChar); break;
        case Replacement::Token::NoBreakHyphen: out += QChar(0x2011); break;
        case Replacement::Token::SoftHyphen: out += QChar(0x00AD); break;
        case Replacement::Token::FoundText: out += found; break;
        }
    }
    return out;
}

// Text without breaks can go in with one setString and be recorded as a Splice. Text with breaks
// has to go through insertText().
bool isPlain(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == paragraphMarkChar || u == lineBreakChar || u == pageBreakChar || u == columnBreakChar)
            return false;
    }
    return true;
}

} // namespace

// True only when the match was replaced by a single setString, which is what lets the caller
// record a Splice; false means the paragraph has to be read again. The ways are tried in order:
// the plain one, tracked changes, a replacement with ^&, and last a match of mixed formatting or a
// replacement with breaks.
bool WriterDocument::replaceMatch(const uno::Reference<text::XTextCursor> &match,
                                  const std::vector<Replacement::Token> &tokens, const QString &found, bool uniform,
                                  bool tracking)
{
    // Every call reaches the office and back: the plain case, most matches, makes one.
    const QString written = tokenText(tokens, found);
    // Only the first ^& keeps the original text in place; further ones are written as copies of
    // `found`.
    const auto foundAt = std::find_if(tokens.begin(), tokens.end(),
                                      [](const Replacement::Token &t) { return t.kind == Replacement::Token::FoundText; });
    if (!tracking && foundAt == tokens.end() && uniform && isPlain(written)) {
        match->setString(toOUString(written));
        return true;
    }
    const uno::Reference<text::XText> owner = match->getText();
    if (tracking) {
        // Word records a replacement as the deletion of the text found followed by the
        // insertion: the replacement goes in after the match (so also after a deletion just
        // before it), then the match is deleted, which the office records. Text typed at the end
        // of the match takes the last character's formatting; Word gives the first character's,
        // copied over unrecorded (it is part of the insertion).
        const uno::Reference<text::XTextCursor> inserted = owner->createTextCursorByRange(match->getEnd());
        const uno::Reference<text::XTextCursor> start = owner->createTextCursorByRange(match->getEnd());
        insertText(inserted, written);
        if (!uniform && !written.isEmpty()) {
            start->gotoRange(inserted->getEnd(), true);
            copyFirstCharacterFormat(match, start, true);
        }
        // The match's own end moved on behind the insertion: the text found is selected anew.
        const uno::Reference<text::XTextCursor> foundText = owner->createTextCursorByRange(match->getStart());
        // Counted in code points, so a surrogate pair is one step: "a" followed by an emoji is
        // three UTF-16 units but two steps.
        foundText->goRight(sal_Int16(std::min(found.toUcs4().size(), 0x7fff)), true);
        foundText->setString(rtl::OUString());
        return false;
    }
    // ^& keeps the text found where it is, in its own formatting: what comes before it goes in
    // after the match's first character (and that character again after it, the first one then
    // going), what comes after it goes in after the match.
    if (foundAt != tokens.end()) {
        // For "<", ^&, "-", ^&, ">" and the found text "cat", `before` is "<" and `after` is
        // "-cat>", with the matched "cat" staying between them.
        const QString before = tokenText(std::vector<Replacement::Token>(tokens.begin(), foundAt), found);
        const QString after = tokenText(std::vector<Replacement::Token>(foundAt + 1, tokens.end()), found);
        if (!after.isEmpty()) {
            const uno::Reference<text::XTextCursor> end = owner->createTextCursorByRange(match->getEnd());
            const uno::Reference<text::XTextCursor> start = owner->createTextCursorByRange(match->getEnd());
            insertText(end, after);
            // A uniform match needs no copying: its last character, which the inserted text
            // continues, is formatted like its first.
            if (!uniform) {
                start->gotoRange(end->getEnd(), true);
                copyFirstCharacterFormat(match, start, false);
            }
        }
        if (!before.isEmpty()) {
            // Two units for a surrogate pair, so that the character written again below is whole
            // and not half of one.
            const int firstLength = found.at(0).isHighSurrogate() && found.size() > 1 ? 2 : 1;
            const QString first = found.left(firstLength);
            const uno::Reference<text::XTextCursor> cursor = owner->createTextCursorByRange(match->getStart());
            // A step to the right over a paragraph's end would lead into the next paragraph, so
            // here the text goes in directly at the start of the match.
            if (first.at(0).unicode() == paragraphMarkChar) {
                insertText(cursor, before);
            } else {
                // With "cat" and "<": "c" is stepped over, "<c" goes in behind it to give "c<cat",
                // and the first "c" is removed, leaving "<cat". The inserted text continues the
                // formatting of that first "c".
                cursor->goRight(1, false);
                insertText(cursor, before + first);
                const uno::Reference<text::XTextCursor> old = owner->createTextCursorByRange(match->getStart());
                old->goRight(1, true);
                old->setString(rtl::OUString());
            }
        }
        return false;
    }
    // Word gives the replacement the formatting of the first character it replaces; the office's
    // own setString gives it that of the last. So: insert the replacement after the first
    // character (text typed there continues its formatting), then delete the matched characters
    // on either side of it.
    const uno::Reference<text::XTextCursor> cursor = owner->createTextCursorByRange(match->getStart());
    cursor->goRight(1, false);
    insertText(cursor, written);
    const uno::Reference<text::XTextCursor> first = owner->createTextCursorByRange(match->getStart());
    first->goRight(1, true);
    first->setString(rtl::OUString());
    cursor->gotoRange(match->getEnd(), true);
    cursor->setString(rtl::OUString());
    return false;
}

// The names are taken from the first range asked about and kept for the document's later ones,
// which saves calls. isUniformlyFormatted() and copyFirstCharacterFormat() share the list, so what
// is compared is also what is copied.
const uno::Sequence<rtl::OUString> &WriterDocument::characterProperties(const uno::Reference<text::XTextRange> &range)
{
    if (!m_characterProperties.hasElements()) {
        const uno::Reference<beans::XPropertySet> properties(range, uno::UNO_QUERY_THROW);
        const uno::Sequence<beans::Property> all = properties->getPropertySetInfo()->getProperties();
        std::vector<rtl::OUString> names;
        for (const beans::Property &property : all) {
            if (property.Name.startsWith("Char"))
                names.push_back(property.Name);
        }
        m_characterProperties = uno::Sequence<rtl::OUString>(names.data(), sal_Int32(names.size()));
    }
    return m_characterProperties;
}

bool WriterDocument::isUniformlyFormatted(const uno::Reference<text::XTextRange> &range)
{
    const uno::Reference<beans::XPropertyState> state(range, uno::UNO_QUERY);
    // When the office cannot tell, the range counts as mixed. That leads to the slower way, which
    // gives the first character's formatting in either case.
    if (!state.is())
        return false;
    // A property that differs within the range reads as ambiguous there.
    const uno::Sequence<beans::PropertyState> states = state->getPropertyStates(characterProperties(range));
    for (const beans::PropertyState &each : states) {
        if (each == beans::PropertyState_AMBIGUOUS_VALUE)
            return false;
    }
    return true;
}

// Copies the character properties of the match's first character onto `target`. `tracking` says
// that changes are being recorded: recording is then switched off for the copying and on again
// after it, so the formatting does not become a tracked change of its own.
void WriterDocument::copyFirstCharacterFormat(const uno::Reference<text::XTextCursor> &match,
                                              const uno::Reference<text::XTextCursor> &target, bool tracking)
{
    const uno::Reference<text::XTextCursor> first = match->getText()->createTextCursorByRange(match->getStart());
    first->goRight(1, true);
    const uno::Reference<beans::XMultiPropertySet> from(first, uno::UNO_QUERY);
    const uno::Reference<beans::XPropertySet> to(target, uno::UNO_QUERY);
    if (!from.is() || !to.is())
        return;
    const uno::Sequence<rtl::OUString> &names = characterProperties(uno::Reference<text::XTextRange>(first, uno::UNO_QUERY_THROW));
    // The values come in one call, in the order of `names`. They are set one at a time, so that a
    // property the office refuses does not keep the others from being set.
    const uno::Sequence<uno::Any> values = from->getPropertyValues(names);
    const uno::Reference<beans::XPropertySet> settings(m_component, uno::UNO_QUERY);
    if (tracking && settings.is())
        settings->setPropertyValue("RecordChanges", uno::Any(false));
    for (sal_Int32 i = 0; i < values.getLength() && i < names.getLength(); ++i) {
        try {
            to->setPropertyValue(names[i], values[i]);
        } catch (const lang::DisposedException &) {
            // The document or the office is gone, so trying the remaining properties would be
            // pointless; the caller has to hear of it.
            throw;
        } catch (const uno::Exception &) {
            // read-only, or not settable on a range: that property keeps the value it has
        }
    }
    if (tracking && settings.is())
        settings->setPropertyValue("RecordChanges", uno::Any(true));
}

// The body alone, asked from the office on each call and not taken from the stories' kept
// readings.
QString WriterDocument::text() const
{
    QString text = toQString(m_body->getString());
    // Pairs go first: turning '\n' into '\r' straight away would make two paragraph ends of each
    // "\r\n". So "a\r\nb" comes out as "a\rb\r".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return text + QLatin1Char('\r');
}

// storeToURL writes a copy and leaves the document attached to the place it was loaded from; a
// file already at `path` is overwritten. A store that fails shows as a UNO exception, since the
// status returned is ok.
EngineStatus WriterDocument::storeAsWord97(const QString &path) const
{
    uno::Sequence<beans::PropertyValue> arguments(2);
    beans::PropertyValue *argument = arguments.getArray();
    argument[0] = property("FilterName", uno::Any(rtl::OUString::createFromAscii(word97Filter)));
    argument[1] = property("Overwrite", uno::Any(true));
    const uno::Reference<frame::XStorable> storable(m_component, uno::UNO_QUERY_THROW);
    storable->storeToURL(fileUrl(path), arguments);
    return EngineStatus::ok();
}

// May be called more than once: after the first call the component is null and nothing happens.
void WriterDocument::close()
{
    if (!m_component.is())
        return;
    // The local reference keeps the document alive while the members are cleared. The stories hold
    // flows and ranges of the document, so they are let go before it is closed.
    const uno::Reference<lang::XComponent> component = m_component;
    m_component.clear();
    m_body.clear();
    m_stories.clear();
    m_storiesListed = false;
    const uno::Reference<util::XCloseable> closeable(component, uno::UNO_QUERY);
    try {
        // Passing true hands ownership to whoever vetoes the closing, who then has to close the
        // document. dispose() is for a component that does not offer XCloseable.
        if (closeable.is())
            closeable->close(true);
        else
            component->dispose();
    } catch (const uno::Exception &) {
        // A veto or a dead office: the document goes with the office either way.
    }
}
