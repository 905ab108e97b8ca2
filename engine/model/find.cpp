/*
 * Answers a search, replacement or count over one story of a document. Arguments are checked first
 * and gathered into a FindRequest, which the ModelDocument carries out, so a refused call never
 * reaches the document. Failures are raised through EngineObject, and the return value is then 0.
 */
#include "engine/model/find.h"

Find::Find(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document, const Story &story)
    : EngineObject(std::move(session)), m_document(std::move(document)), m_story(story)
{
}

int Find::CountMatches(const QVariant &findText, const QVariant &matchCase, const QVariant &matchWholeWord)
{
    if (!checkOpen(*m_document))
        return 0;
    FindRequest request;
    request.findText = findText.toString();
    request.options.matchCase = matchCase.toBool();
    request.options.matchWholeWord = matchWholeWord.toBool();
    // Starts at 0 and is read only after the status proves good; the main text is counted through
    // countInStory as well, with no separate path.
    int count = 0;
    const EngineStatus status = m_document->countInStory(m_story, request, &count);
    if (!status) {
        raise(status);
        return 0;
    }
    return count;
}

// The two unnamed parameters are Word's forward and wrap. They are accepted in their places but
// have no effect on the search.
int Find::Execute(const QVariant &findText, const QVariant &matchCase, const QVariant &matchWholeWord,
                   const QVariant &matchWildcards, const QVariant &matchSoundsLike,
                   const QVariant &matchAllWordForms, const QVariant &, const QVariant &,
                   const QVariant &format, const QVariant &replaceWith, const QVariant &replace,
                   const QVariant &matchKashida, const QVariant &matchDiacritics, const QVariant &matchAlefHamza,
                   const QVariant &matchControl)
{
    if (!checkOpen(*m_document))
        return false;
    // Holds references to the arguments, not copies, which is fine because the table does not
    // outlive the call.
    const struct {
        const char *name;
        const QVariant &value;
    } unsupported[] = {
        {"MatchWildcards", matchWildcards}, {"MatchSoundsLike", matchSoundsLike},
        {"MatchAllWordForms", matchAllWordForms}, {"Format", format},
        {"MatchKashida", matchKashida}, {"MatchDiacritics", matchDiacritics},
        {"MatchAlefHamza", matchAlefHamza}, {"MatchControl", matchControl},
    };
    for (const auto &option : unsupported) {
        // An argument left out is an invalid QVariant and converts to false, so only an option
        // actually switched on is refused; passing false explicitly is accepted.
        if (option.value.toBool()) {
            raise(EngineStatus::error(EngineStatus::Unsupported,
                                      QStringLiteral("查找选项 %1 暂不支持").arg(QLatin1String(option.name)))
                      .leavingFileUnchanged());
            return false;
        }
    }
    // Leaving Replace out means 0, find only. Text that is not a number also converts to 0, while
    // 3 or -1 is refused below.
    const int replaceCode = replace.isValid() ? replace.toInt() : 0;
    if (replaceCode < 0 || replaceCode > 2) {
        raise(EngineStatus::error(EngineStatus::InvalidArgument,
                                  QStringLiteral("Replace 参数无效：%1").arg(replace.toString())));
        return false;
    }
    FindRequest request;
    request.findText = findText.toString();
    request.replaceText = replaceWith.toString();
    request.options.matchCase = matchCase.toBool();
    request.options.matchWholeWord = matchWholeWord.toBool();
    request.mode = replaceCode == 2 ? ReplaceMode::All : replaceCode == 1 ? ReplaceMode::One : ReplaceMode::None;
    int result = 0;
    // Both calls answer alike: three replacements under ReplaceMode::All give 3, while the other
    // modes give 1 for found and 0 for not found.
    const EngineStatus status = m_story.type == StoryType::MainText ? m_document->find(request, &result)
                                                                    : m_document->findInStory(m_story, request, &result);
    if (!status) {
        raise(status);
        return false;
    }
    return result;
}
