/*
 * Lists the stories of a loaded text document by asking it for one office interface after another.
 * The main text is required, and a document without it throws; the other sources are optional, and
 * each helper adds nothing when its interface is missing. The helpers append to one shared vector
 * in the order they are called, so writerStories() sorts the result by story type at the end. The
 * entries hold references into the live document, not copies of its text.
 */
#include "engine/office/writerstories.h"

#include "engine/office/unostring.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/style/XStyle.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/text/XEndnotesSupplier.hpp>
#include <com/sun/star/text/XFootnotesSupplier.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextFieldsSupplier.hpp>
#include <com/sun/star/text/XTextFrame.hpp>
#include <com/sun/star/text/XTextFramesSupplier.hpp>

#include <algorithm>

using namespace css;

namespace {

// Asks for the property's existence first, because getPropertyValue() throws for an unknown name.
// A value of another type leaves `value` alone, so `otherwise` comes back in that case as well.
// `properties` must not be null.
bool flag(const uno::Reference<beans::XPropertySet> &properties, const char *name, bool otherwise)
{
    bool value = otherwise;
    const rtl::OUString key = rtl::OUString::createFromAscii(name);
    if (properties->getPropertySetInfo()->hasPropertyByName(key))
        properties->getPropertyValue(key) >>= value;
    return value;
}

// Null when the property is missing or holds no text, so callers test the result before using it.
uno::Reference<text::XText> textProperty(const uno::Reference<beans::XPropertySet> &properties, const char *name)
{
    uno::Reference<text::XText> text;
    const rtl::OUString key = rtl::OUString::createFromAscii(name);
    if (properties->getPropertySetInfo()->hasPropertyByName(key))
        properties->getPropertyValue(key) >>= text;
    return text;
}

// The headers and footers of the page styles the document uses. A style's even-page (left) and
// first-page texts count only where they are its own, not the default one shown again.
void addHeadersAndFooters(const uno::Reference<lang::XComponent> &document, std::vector<WriterStory> *out)
{
    const uno::Reference<style::XStyleFamiliesSupplier> supplier(document, uno::UNO_QUERY);
    if (!supplier.is())
        return;
    const uno::Reference<container::XNameAccess> families = supplier->getStyleFamilies();
    if (!families->hasByName("PageStyles"))
        return;
    const uno::Reference<container::XIndexAccess> styles(families->getByName("PageStyles"), uno::UNO_QUERY);
    if (!styles.is())
        return;
    for (sal_Int32 i = 0; i < styles->getCount(); ++i) {
        const uno::Reference<style::XStyle> style(styles->getByIndex(i), uno::UNO_QUERY);
        const uno::Reference<beans::XPropertySet> properties(style, uno::UNO_QUERY);
        // A style no page uses still has header and footer properties; skipping it keeps text that
        // appears nowhere out of the search.
        if (!style.is() || !properties.is() || !style->isInUse())
            continue;
        const QString name = toQString(style->getName());
        // Read once for each style because this one property governs the header and the footer
        // alike. Where it is missing it counts as shared, so no first-page story is added.
        const bool firstShared = flag(properties, "FirstIsShared", true);
        const struct {
            const char *on;
            const char *shared;
            const char *primary;
            const char *even;
            const char *first;
            StoryType primaryType;
            StoryType evenType;
            StoryType firstType;
        } kinds[] = {
            {"HeaderIsOn", "HeaderIsShared", "HeaderText", "HeaderTextLeft", "HeaderTextFirst",
             StoryType::PrimaryHeader, StoryType::EvenPagesHeader, StoryType::FirstPageHeader},
            {"FooterIsOn", "FooterIsShared", "FooterText", "FooterTextLeft", "FooterTextFirst",
             StoryType::PrimaryFooter, StoryType::EvenPagesFooter, StoryType::FirstPageFooter},
        };
        // With HeaderIsOn true, HeaderIsShared false and FirstIsShared true, the header gives two
        // stories, primary and even pages. With HeaderIsOn false it gives none, whatever the other
        // two say, and the footer is still looked at on its own.
        for (const auto &kind : kinds) {
            if (!flag(properties, kind.on, false))
                continue;
            auto add = [&](const char *property, StoryType type) {
                const uno::Reference<text::XText> text = textProperty(properties, property);
                // The style's name tells apart stories of the same type from different page
                // styles; -1 stands in the place where text boxes carry their number.
                if (text.is())
                    out->push_back(WriterStory{Story{type, name, -1}, {text}, {}});
            };
            add(kind.primary, kind.primaryType);
            if (!flag(properties, kind.shared, true))
                add(kind.even, kind.evenType);
            if (!firstShared)
                add(kind.first, kind.firstType);
        }
    }
}

// Puts all notes of one kind into a single story, one text for each note in index order. A
// document without such notes gets no story at all, rather than an empty one.
void addNotes(const uno::Reference<container::XIndexAccess> &notes, StoryType type, std::vector<WriterStory> *out)
{
    if (!notes.is() || notes->getCount() == 0)
        return;
    WriterStory story{Story{type, QString(), -1}, {}, {}};
    for (sal_Int32 i = 0; i < notes->getCount(); ++i) {
        const uno::Reference<text::XText> text(notes->getByIndex(i), uno::UNO_QUERY);
        if (text.is())
            story.texts.push_back(text);
    }
    out->push_back(story);
}

// Gathers the comments into one story that fills `comments` and leaves `texts` empty, so code that
// walks the stories has to handle both lists.
void addComments(const uno::Reference<lang::XComponent> &document, std::vector<WriterStory> *out)
{
    const uno::Reference<text::XTextFieldsSupplier> supplier(document, uno::UNO_QUERY);
    if (!supplier.is())
        return;
    WriterStory story{Story{StoryType::Comments, QString(), -1}, {}, {}};
    const uno::Reference<container::XEnumeration> fields = supplier->getTextFields()->createEnumeration();
    while (fields->hasMoreElements()) {
        const uno::Reference<lang::XServiceInfo> field(fields->nextElement(), uno::UNO_QUERY);
        // The enumeration returns text fields of every kind, such as dates and page numbers, so
        // the service name picks out the comments. The throwing query means that no null reference
        // can enter the list.
        if (field.is() && field->supportsService("com.sun.star.text.textfield.Annotation"))
            story.comments.push_back(uno::Reference<beans::XPropertySet>(field, uno::UNO_QUERY_THROW));
    }
    if (!story.comments.empty())
        out->push_back(story);
}

// Text frames, then drawing shapes that hold text of their own (a shape whose text lives in a
// frame attached to it is read through that frame).
void addTextBoxes(const uno::Reference<lang::XComponent> &document, std::vector<WriterStory> *out)
{
    // One counter runs through both loops, so a number identifies a text box across frames and
    // shapes: with two frames, numbered 0 and 1, the first shape accepted is 2. Shapes passed over
    // use up no number.
    int index = 0;
    const uno::Reference<text::XTextFramesSupplier> frames(document, uno::UNO_QUERY);
    if (frames.is()) {
        const uno::Reference<container::XIndexAccess> all(frames->getTextFrames(), uno::UNO_QUERY);
        // A failed query leaves `all` null; testing it in the loop condition skips the frames but
        // still lets the shapes below be read.
        for (sal_Int32 i = 0; all.is() && i < all->getCount(); ++i) {
            const uno::Reference<text::XTextFrame> frame(all->getByIndex(i), uno::UNO_QUERY);
            if (frame.is())
                out->push_back(WriterStory{Story{StoryType::TextFrame, QString(), index++}, {frame->getText()}, {}});
        }
    }
    const uno::Reference<drawing::XDrawPageSupplier> drawing(document, uno::UNO_QUERY);
    if (!drawing.is())
        return;
    // The one draw page a text document has; the call is deprecated for documents of many pages.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const uno::Reference<container::XIndexAccess> shapes(drawing->getDrawPage(), uno::UNO_QUERY);
#pragma GCC diagnostic pop
    for (sal_Int32 i = 0; shapes.is() && i < shapes->getCount(); ++i) {
        const uno::Reference<uno::XInterface> shape(shapes->getByIndex(i), uno::UNO_QUERY);
        const uno::Reference<lang::XServiceInfo> info(shape, uno::UNO_QUERY);
        const uno::Reference<text::XText> text(shape, uno::UNO_QUERY);
        const uno::Reference<beans::XPropertySet> properties(shape, uno::UNO_QUERY);
        // Text frames appear on the draw page too. Leaving out whatever supports BaseFrame keeps
        // their text from being listed, and replaced, a second time.
        if (!info.is() || !text.is() || !properties.is() || info->supportsService("com.sun.star.text.BaseFrame"))
            continue;
        // The text of a shape with an attached frame was already taken in the loop above. Shapes
        // without text are dropped here, whereas an empty text frame stays in the list.
        if (flag(properties, "TextBox", false) || text->getString().isEmpty())
            continue;
        out->push_back(WriterStory{Story{StoryType::TextFrame, QString(), index++}, {text}, {}});
    }
}

} // namespace

std::vector<WriterStory> writerStories(const uno::Reference<lang::XComponent> &document)
{
    std::vector<WriterStory> stories;
    // Throws when the component is not a text document, so callers never receive a list without
    // the main text.
    const uno::Reference<text::XTextDocument> text(document, uno::UNO_QUERY_THROW);
    stories.push_back(WriterStory{Story{StoryType::MainText, QString(), -1}, {text->getText()}, {}});
    const uno::Reference<text::XFootnotesSupplier> footnotes(document, uno::UNO_QUERY);
    if (footnotes.is())
        addNotes(footnotes->getFootnotes(), StoryType::Footnotes, &stories);
    const uno::Reference<text::XEndnotesSupplier> endnotes(document, uno::UNO_QUERY);
    if (endnotes.is())
        addNotes(endnotes->getEndnotes(), StoryType::Endnotes, &stories);
    addComments(document, &stories);
    addTextBoxes(document, &stories);
    addHeadersAndFooters(document, &stories);
    // The calls above do not follow the order of the types, and headers and footers alternate
    // within each page style. The sort relies on the numeric values of StoryType. It has to be
    // stable: equal types keep the order in which they were found, so text boxes stay in ascending
    // number and headers in the order of their styles.
    std::stable_sort(stories.begin(), stories.end(), [](const WriterStory &a, const WriterStory &b) {
        return int(a.story.type) < int(b.story.type);
    });
    return stories;
}
