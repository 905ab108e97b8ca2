// DocxDocument's stories beyond the main text: which there are, their text, and find and replace
// in each, part by part.
#include "engine/document/docxdocument.h"

#include "engine/document/storypart.h"
#include "engine/text/maintext.h"
#include "engine/package/packagecheck.h"

#include <algorithm>

namespace {

// Compares only the last segment of the type, with its slash, so the namespace in front does not
// matter and a longer word that merely ends in `name` does not match.
bool isRelationship(const QString &type, const char *name)
{
    return type.endsWith(QLatin1Char('/') + QLatin1String(name));
}

// The segments a story of `part` is made of: the containers, or one text box and its copies
// (the text box itself first).
QVector<StorySegment> segmentsOf(const Story &story, const PartStories &part)
{
    if (story.type != StoryType::TextFrame)
        return part.containers;
    QVector<StorySegment> segments;
    // The box itself goes to the front wherever it stands in the part, and its mirrors follow in
    // scan order. Callers rely on index 0 being the box and 1 onward the copies.
    for (const StorySegment &s : part.textBoxes) {
        if (s.textBox == story.textBox && !s.mirror)
            segments.prepend(s);
        else if (s.textBox == story.textBox)
            segments.append(s);
    }
    return segments;
}

} // namespace

EngineStatus DocxDocument::storyPart(const QString &name, QByteArray *out) const
{
    // The main part and parts changed by edits bypass the cache, so m_readParts holds only bytes
    // as the package stores them and never goes stale through an edit or an undo.
    if (name == m_package.mainPartName() || m_parts.contains(name))
        return readPart(name, out);
    const auto read = m_readParts.constFind(name);
    if (read != m_readParts.cend()) {
        *out = read.value();
        return EngineStatus::ok();
    }
    const EngineStatus status = m_package.readPart(name, out);
    if (status)
        m_readParts.insert(name, *out);
    return status;
}

EngineStatus DocxDocument::scanStoryPart(const QString &name, const QByteArray &xml, PartStories *out) const
{
    // The main part as last read is read again where it names a story, not whole.
    if (name == m_package.mainPartName() && xml.constData() == m_text.readXml().constData())
        return StoryPart::scanMainText(m_text, out);
    return StoryPart::scan(xml, out);
}

EngineStatus DocxDocument::stories(QVector<Story> *out)
{
    // The list stays valid until edit() or moveTo() clears the flag; commitStoryPart() leaves it
    // set, since a replacement keeps the set of stories.
    if (m_storiesKnown) {
        *out = m_stories;
        return EngineStatus::ok();
    }
    out->clear();
    const QString main = m_package.mainPartName();
    QVector<Story> found{Story{StoryType::MainText, main, -1}};
    QStringList partsWithText{main};
    const QStringList names = partNames();
    auto exists = [&names](const QString &name) { return names.contains(name); };
    auto failed = [this](EngineStatus status, const QString &part) {
        return status.during(EngineStatus::Action::Open).inFile(fullName()).inPart(part);
    };

    PartStories mainStories;
    EngineStatus status = StoryPart::scanMainText(m_text, &mainStories);
    if (!status)
        return failed(status, main);

    // The main part's relationships say where headers, footers, notes and comments live.
    QVector<Relationship> relationships;
    const QString relsName = Opc::relationshipsPartName(main);
    // Without a relationships part the list stays empty, and only the main text and its text boxes
    // are found.
    if (exists(relsName)) {
        QByteArray rels;
        status = storyPart(relsName, &rels);
        if (status)
            status = Opc::parseRelationships(rels, &relationships);
        if (!status)
            return failed(status, relsName);
    }
    // An external target gives an empty name, which the loops below skip, so nothing outside the
    // package is looked up.
    auto target = [&](const Relationship &r) { return r.external ? QString() : Opc::resolveTarget(main, r.target); };

    // Headers and footers in the order the sections use them; a part several sections (or kinds)
    // use is one story, found where it is first used.
    // Even-page ones only where the settings turn them on: otherwise Word neither shows nor
    // searches them (the settings are read only when a section names one).
    auto isEven = [](StoryType type) { return type == StoryType::EvenPagesHeader || type == StoryType::EvenPagesFooter; };
    const bool anyEven = std::any_of(mainStories.references.cbegin(), mainStories.references.cend(),
                                     [&isEven](const auto &reference) { return isEven(reference.first); });
    bool evenPages = false;
    for (const Relationship &r : relationships) {
        if (!anyEven)
            break;
        const QString part = target(r);
        if (!isRelationship(r.type, "settings") || part.isEmpty() || !exists(part))
            continue;
        QByteArray settings;
        status = storyPart(part, &settings);
        if (!status)
            return failed(status, part);
        // The first settings part that exists decides. If there is none, evenPages stays false and
        // even-page references are passed over.
        evenPages = StoryPart::evenAndOddHeaders(settings);
        break;
    }
    QStringList headerParts;
    // Each reference pairs a story type with a relationship id. If three sections name the same
    // id, its part is added once, under the type of the first reference.
    for (const auto &reference : mainStories.references) {
        if (!evenPages && isEven(reference.first))
            continue;
        for (const Relationship &r : relationships) {
            if (r.id != reference.second)
                continue;
            const QString part = target(r);
            if (!part.isEmpty() && exists(part) && !headerParts.contains(part)) {
                headerParts.append(part);
                found.append(Story{reference.first, part, -1});
            }
        }
    }
    partsWithText += headerParts;

    const struct {
        const char *relationship;
        StoryType type;
    } notes[] = {{"footnotes", StoryType::Footnotes}, {"endnotes", StoryType::Endnotes}, {"comments", StoryType::Comments}};
    QVector<PartStories> scanned{mainStories};
    for (const auto &kind : notes) {
        for (const Relationship &r : relationships) {
            const QString part = target(r);
            if (!isRelationship(r.type, kind.relationship) || part.isEmpty() || !exists(part))
                continue;
            QByteArray xml;
            PartStories stories;
            status = storyPart(part, &xml);
            if (status)
                status = StoryPart::scan(xml, &stories);
            if (!status)
                return failed(status, part);
            // A part without containers gives no story of its own, but it still joins
            // partsWithText below so that its text boxes are looked for.
            if (!stories.containers.isEmpty())
                found.append(Story{kind.type, part, -1});
            partsWithText.append(part);
            // Only the first existing part of each kind is taken.
            break;
        }
    }

    // Text boxes wherever they are anchored: the body, a header or footer, a note, a comment.
    for (const QString &part : partsWithText) {
        QByteArray xml;
        PartStories stories;
        if (part == main) {
            stories = mainStories;
        } else {
            status = storyPart(part, &xml);
            if (status)
                status = StoryPart::scan(xml, &stories);
            if (!status)
                return failed(status, part);
        }
        // Boxes are numbered from 0 within each part, so part and number together identify one;
        // segmentsOf() uses that number to find the box again.
        for (int box = 0; box < stories.textBoxCount; ++box)
            found.append(Story{StoryType::TextFrame, part, box});
    }

    // Sorting by type puts the stories in the promised order. It has to be stable: within a type,
    // headers must keep the order of the sections and text boxes the order of their parts.
    std::stable_sort(found.begin(), found.end(),
                     [](const Story &a, const Story &b) { return int(a.type) < int(b.type); });
    // Stored only after every part was read, so a failure on the way leaves the flag false and the
    // next call starts over.
    m_stories = found;
    m_storiesKnown = true;
    *out = found;
    return EngineStatus::ok();
}

EngineStatus DocxDocument::storyText(const Story &story, QString *out)
{
    if (story.type == StoryType::MainText) {
        *out = m_text.plainText();
        return EngineStatus::ok();
    }
    QByteArray xml;
    PartStories part;
    EngineStatus status = storyPart(story.part, &xml);
    if (status)
        status = scanStoryPart(story.part, xml, &part);
    if (status) {
        QVector<StorySegment> segments = segmentsOf(story, part);
        // Mirrors carry the same box for older readers; joining them all would return its text
        // more than once.
        if (story.type == StoryType::TextFrame && !segments.isEmpty())
            segments.resize(1);
        status = StoryPart::plainText(xml, segments, out);
    }
    return status ? status : status.inPart(story.part);
}

EngineStatus DocxDocument::countInStory(const Story &story, const QString &findText, const FindOptions &options,
                                        int *count)
{
    *count = 0;
    if (story.type == StoryType::MainText)
        return m_text.countMatches(findText, options, count);
    QByteArray xml;
    EngineStatus status = storyPart(story.part, &xml);
    if (!status)
        return status.inPart(story.part);
    // The part name goes last because it may hold slashes itself, while the two numbers before it
    // cannot. Box 2 of "word/header1.xml" gives a key ending in "/2/word/header1.xml"; stories
    // that are not text boxes have -1 there.
    const QString key = QString::number(int(story.type)) + QLatin1Char('/') + QString::number(story.textBox)
        + QLatin1Char('/') + story.part;
    auto prepared = m_prepared.find(key);
    // The part's bytes are shared, not copied, while nothing changes them.
    if (prepared == m_prepared.end() || prepared->part.constData() != xml.constData()
        || prepared->part.size() != xml.size()) {
        PartStories part;
        MainText text;
        status = scanStoryPart(story.part, xml, &part);
        QVector<StorySegment> segments = segmentsOf(story, part);
        // Counts the box alone, so that a match repeated in a mirror is not counted twice.
        if (story.type == StoryType::TextFrame && !segments.isEmpty())
            segments.resize(1);
        if (status)
            status = StoryPart::prepare(xml, segments, &text);
        if (!status)
            return status.inPart(story.part);
        // Replaces an older entry for the same story. Holding `xml` keeps its buffer alive, so the
        // address compared above cannot come to belong to other bytes while the entry exists.
        prepared = m_prepared.insert(key, PreparedStory{xml, text});
    }
    status = prepared->text.countMatches(findText, options, count);
    return status ? status : status.inPart(story.part);
}

EngineStatus DocxDocument::executeInStory(const Story &story, const QString &findText, const QString &replaceText,
                                          const FindOptions &options, ReplaceMode mode, bool *found, int *replaced)
{
    // The main text takes the other path, where a step is kept as a replacement to do again;
    // changes to other stories are recorded as snapshots by commitStoryPart().
    if (story.type == StoryType::MainText)
        return execute(findText, replaceText, options, mode, found, replaced);
    *found = false;
    if (replaced)
        *replaced = 0;
    QByteArray xml;
    PartStories part;
    EngineStatus status = storyPart(story.part, &xml);
    if (status)
        status = scanStoryPart(story.part, xml, &part);
    if (!status)
        return status.inPart(story.part);
    const QVector<StorySegment> segments = segmentsOf(story, part);
    // A story that no longer has any segment in the part is not an error: the result is ok with
    // nothing found.
    if (segments.isEmpty())
        return EngineStatus::ok();
    // A text box is searched in itself; its copies for older readers then take the same
    // replacement, one after the other, each found again in the part as it now is.
    const QVector<StorySegment> first = story.type == StoryType::TextFrame ? segments.mid(0, 1) : segments;
    int count = 0;
    QByteArray changed;
    // A plain search runs as a single replacement with no place for output: the count tells
    // whether there is a match, and `changed` stays empty, so the function ends before anything is
    // committed.
    status = StoryPart::execute(xml, first, findText, replaceText, options,
                                mode == ReplaceMode::None ? ReplaceMode::One : mode, &count,
                                mode == ReplaceMode::None ? nullptr : &changed);
    if (!status)
        return status.inPart(story.part);
    *found = count > 0;
    if (replaced && mode == ReplaceMode::All)
        *replaced = count;
    if (changed.isEmpty())
        return EngineStatus::ok();
    for (int copy = 1; copy < segments.size(); ++copy) {
        // Scanned again on each round, because the replacement before may have moved the copies
        // that follow.
        status = StoryPart::scan(changed, &part);
        if (!status)
            return status.inPart(story.part);
        const QVector<StorySegment> now = segmentsOf(story, part);
        // The new scan may show fewer copies than the first one did; the index must not run past
        // them.
        if (copy >= now.size())
            break;
        int ignored = 0;
        QByteArray next;
        status = StoryPart::execute(changed, now.mid(copy, 1), findText, replaceText, options, mode, &ignored, &next);
        if (!status)
            return status.inPart(story.part);
        // A copy in which nothing was replaced gives empty bytes; taking those over would wipe out
        // the changes made so far.
        if (!next.isEmpty())
            changed = next;
    }
    // Committed once, after all copies are done, so the box and its mirrors are undone together;
    // an error in any copy returns earlier and leaves the document untouched.
    status = commitStoryPart(story.part, changed);
    return status ? status : status.inPart(story.part);
}

EngineStatus DocxDocument::commitStoryPart(const QString &name, const QByteArray &xml)
{
    // The main part must go into m_text and not into m_parts, because readPart() answers for it
    // from m_text. It is parsed into a local first, so bytes that cannot be read change nothing.
    if (name == m_package.mainPartName()) {
        MainText text;
        const EngineStatus status = MainText::parse(xml, &text);
        if (!status)
            return status;
        m_text = text;
    } else {
        m_parts.insert(name, xml);
    }
    // Taken after the new bytes are in place, since a snapshot holds the state the step leaves. It
    // needs both the text and the parts, as moveTo() restores the two together.
    Step step;
    step.isSnapshot = true;
    step.text = m_text;
    step.parts = m_parts;
    record(step);
    return EngineStatus::ok();
}
