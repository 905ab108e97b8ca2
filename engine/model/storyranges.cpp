/*
 * Answers which story types a document has and hands out a range over the first story of a
 * requested type. Each request goes through read(), which fetches the stories anew and raises any
 * failure itself, so its callers just return an empty result.
 */
#include "engine/model/storyranges.h"

#include "engine/model/range.h"
#include "engine/model/tableobject.h"

StoryRanges::StoryRanges(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document)
    : EngineObject(std::move(session)), m_document(std::move(document))
{
}

bool StoryRanges::read(QVector<Story> *stories)
{
    if (!checkOpen(*m_document))
        return false;
    const EngineStatus status = m_document->stories(stories);
    if (!status)
        raise(status);
    return bool(status);
}

QVariantList StoryRanges::types()
{
    QVector<Story> stories;
    QVariantList out;
    if (!read(&stories))
        return out;
    // Keeps the first occurrence of each type: stories of types 1, 7, 7, 9 give 1, 7, 9.
    for (const Story &story : stories) {
        if (!out.contains(int(story.type)))
            out.append(int(story.type));
    }
    return out;
}

int StoryRanges::count()
{
    // Also 0 when the stories could not be read, with the failure already raised.
    return types().size();
}

QObject *StoryRanges::Item(const QVariant &index)
{
    QVector<Story> stories;
    if (!read(&stories))
        return nullptr;
    int type = 0;
    // An index that is no number skips the search and ends in the same complaint as a type the
    // document lacks.
    if (readIndex(index, &type)) {
        for (const Story &story : stories) {
            if (int(story.type) == type)
                return new Range(sessionPointer(), m_document, story);
        }
    }
    raise(EngineStatus::error(EngineStatus::NoSuchMember,
                              QStringLiteral("集合所要求的成员不存在（文档中没有类型为 %1 的文字部分）").arg(index.toString())));
    return nullptr;
}
