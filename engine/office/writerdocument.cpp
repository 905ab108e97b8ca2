#include "engine/office/writerdocument.h"

#include "engine/office/unostring.h"
#include "engine/text/replacement.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertyState.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextSectionsSupplier.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextViewCursor.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XReplaceable.hpp>
#include <com/sun/star/util/XSearchable.hpp>

#include <QDir>
#include <QSet>

#include <vector>
#include <QUrl>

using namespace css;

namespace {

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

const char word97Filter[] = "MS Word 97";

} // namespace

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
    if (!document.is()) {
        if (component.is())
            component->dispose();
        return EngineStatus::error(EngineStatus::FileUnreadable, QStringLiteral("LibreOffice 无法打开这个文件")).inFile(path);
    }
    out->m_component = component;
    out->m_body = document->getText();
    return EngineStatus::ok();
}

EngineStatus WriterDocument::checkEditable() const
{
    const uno::Reference<lang::XMultiServiceFactory> factory(m_component, uno::UNO_QUERY_THROW);
    const uno::Reference<beans::XPropertySet> settings(
        factory->createInstance("com.sun.star.text.DocumentSettings"), uno::UNO_QUERY_THROW);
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

// Adds the names of the tables in `text` and, for nested tables, in their cells.
void collectTables(const uno::Reference<container::XEnumerationAccess> &text, QSet<QString> *names)
{
    if (!text.is())
        return;
    const uno::Reference<container::XEnumeration> elements = text->createEnumeration();
    while (elements->hasMoreElements()) {
        const uno::Reference<text::XTextTable> table(elements->nextElement(), uno::UNO_QUERY);
        if (!table.is())
            continue;
        names->insert(toQString(uno::Reference<container::XNamed>(table, uno::UNO_QUERY_THROW)->getName()));
        const uno::Sequence<rtl::OUString> cells = table->getCellNames();
        for (const rtl::OUString &cell : cells)
            collectTables(uno::Reference<container::XEnumerationAccess>(table->getCellByName(cell), uno::UNO_QUERY),
                          names);
    }
}

} // namespace

bool WriterDocument::inMainText(const uno::Reference<text::XTextRange> &range)
{
    // A match is in the body's own text, or in a table of the body (nested ones too); headers,
    // notes, frames and the like have texts of their own. A range in a table cell does not always
    // name its text, so the view's cursor is put there to ask which table it is in.
    const uno::Reference<text::XText> text = range->getText();
    if (text.is() && text == m_body)
        return true;
    uno::Reference<text::XTextTable> table;
    try {
        uno::Reference<beans::XPropertySet> properties;
        if (text.is()) {
            properties.set(text->createTextCursorByRange(range), uno::UNO_QUERY_THROW);
        } else {
            const uno::Reference<frame::XModel> model(m_component, uno::UNO_QUERY_THROW);
            const uno::Reference<text::XTextViewCursorSupplier> view(model->getCurrentController(), uno::UNO_QUERY_THROW);
            const uno::Reference<text::XTextViewCursor> cursor = view->getViewCursor();
            cursor->gotoRange(range, false);
            properties.set(cursor, uno::UNO_QUERY_THROW);
        }
        properties->getPropertyValue("TextTable") >>= table;
    } catch (const lang::DisposedException &) {
        throw;
    } catch (const uno::RuntimeException &) {
        return false;  // a text that cannot say where it is, such as a drawing's
    }
    if (!table.is())
        return false;
    if (!m_bodyTablesKnown) {
        collectTables(uno::Reference<container::XEnumerationAccess>(m_body, uno::UNO_QUERY), &m_bodyTables);
        m_bodyTablesKnown = true;
    }
    return m_bodyTables.contains(toQString(uno::Reference<container::XNamed>(table, uno::UNO_QUERY_THROW)->getName()));
}

EngineStatus WriterDocument::replace(const QString &findText, const QString &replaceText, bool matchCase,
                                     bool wholeWord, bool replace, bool all, int *count)
{
    *count = 0;
    const uno::Reference<util::XSearchable> searchable(m_component, uno::UNO_QUERY_THROW);
    const uno::Reference<util::XSearchDescriptor> descriptor = searchable->createSearchDescriptor();
    descriptor->setSearchString(toOUString(findText));
    const uno::Reference<beans::XPropertySet> options(descriptor, uno::UNO_QUERY_THROW);
    options->setPropertyValue("SearchCaseSensitive", uno::Any(matchCase));
    options->setPropertyValue("SearchWords", uno::Any(wholeWord));
    options->setPropertyValue("SearchRegularExpression", uno::Any(false));
    options->setPropertyValue("SearchSimilarity", uno::Any(false));
    // findAll rather than replaceAll: the office's replaceAll goes through every story.
    const uno::Reference<container::XIndexAccess> found = searchable->findAll(descriptor);
    const sal_Int32 matches = found.is() ? found->getCount() : 0;
    const rtl::OUString replacement = toOUString(replaceText);
    // Ignoring case, a replacement in lower case takes the case of each text found, as in Word.
    Replacement cased = Replacement::literal(replaceText);
    if (!matchCase)
        cased.followFoundCase();
    const int matchedCharacters = findText.toUcs4().size();
    for (sal_Int32 i = 0; i < matches; ++i) {
        const uno::Reference<text::XTextRange> match(found->getByIndex(i), uno::UNO_QUERY);
        if (!match.is() || !inMainText(match))
            continue;
        if (replace) {
            rtl::OUString written = replacement;
            if (cased.followsFoundCase()) {
                const QString foundText = toQString(match->getString());
                const std::vector<Replacement::Token> tokens = cased.casedLike(foundText.constData(), foundText.size());
                written = toOUString(tokens.empty() ? QString() : tokens.front().text);
            }
            // Mixed formatting is rare and the careful way costs a dozen calls: one call tells.
            if (isUniformlyFormatted(match))
                match->setString(written);
            else
                replaceKeepingFirstFormat(match, written, matchedCharacters);
        }
        ++*count;
        if (!all)
            break;
    }
    return EngineStatus::ok();
}

bool WriterDocument::isUniformlyFormatted(const uno::Reference<text::XTextRange> &range)
{
    const uno::Reference<beans::XPropertyState> state(range, uno::UNO_QUERY);
    if (!state.is())
        return false;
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
    // A property that differs within the range reads as ambiguous there.
    const uno::Sequence<beans::PropertyState> states = state->getPropertyStates(m_characterProperties);
    for (const beans::PropertyState &each : states) {
        if (each == beans::PropertyState_AMBIGUOUS_VALUE)
            return false;
    }
    return true;
}

uno::Reference<text::XTextCursor> WriterDocument::cursorAt(const uno::Reference<text::XTextRange> &range)
{
    const uno::Reference<text::XText> text = range->getText();
    if (text.is())
        return text->createTextCursorByRange(range);
    // A range in a table cell does not name its text; the view's cursor can go there all the same.
    const uno::Reference<frame::XModel> model(m_component, uno::UNO_QUERY_THROW);
    const uno::Reference<text::XTextViewCursorSupplier> view(model->getCurrentController(), uno::UNO_QUERY_THROW);
    const uno::Reference<text::XTextViewCursor> cursor = view->getViewCursor();
    cursor->gotoRange(range, false);
    return uno::Reference<text::XTextCursor>(cursor.get());
}

void WriterDocument::replaceKeepingFirstFormat(const uno::Reference<text::XTextRange> &match,
                                              const rtl::OUString &replacement, int matchedCharacters)
{
    // Word gives the replacement the formatting of the first character it replaces; the office's
    // own setString gives it that of the last. So: insert the replacement after the first
    // character (text typed there continues its formatting), then delete the matched characters
    // on either side of it. With change tracking on, the office records each step.
    const uno::Reference<text::XTextCursor> cursor = cursorAt(match);
    const uno::Reference<text::XText> text = cursor->getText();
    cursor->collapseToStart();
    cursor->goRight(1, false);
    text->insertString(uno::Reference<text::XTextRange>(cursor.get()), replacement, false);
    cursor->gotoRange(match->getStart(), false);
    cursor->goRight(1, true);
    cursor->setString(rtl::OUString());
    if (matchedCharacters > 1) {
        cursor->gotoRange(match->getEnd(), false);
        cursor->goLeft(sal_Int16(matchedCharacters - 1), true);
        cursor->setString(rtl::OUString());
    }
}

QString WriterDocument::text() const
{
    QString text = toQString(m_body->getString());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return text + QLatin1Char('\r');
}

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

void WriterDocument::close()
{
    if (!m_component.is())
        return;
    const uno::Reference<lang::XComponent> component = m_component;
    m_component.clear();
    m_body.clear();
    const uno::Reference<util::XCloseable> closeable(component, uno::UNO_QUERY);
    try {
        if (closeable.is())
            closeable->close(true);
        else
            component->dispose();
    } catch (const uno::Exception &) {
        // A veto or a dead office: the document goes with the office either way.
    }
}
