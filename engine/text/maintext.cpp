// The main text: a one-pass index of the body's paragraphs, search over it, and edits kept as
// replacement bytes for the paragraphs they touched.
#include "engine/text/maintext.h"

#include "engine/text/findpattern.h"
#include "engine/text/paragraph.h"
#include "engine/text/paragraphmapcodec.h"
#include "engine/text/paragraphshape.h"
#include "engine/text/replacement.h"
#include "engine/text/replacer.h"
#include "engine/text/specialcode.h"
#include "engine/text/storynames.h"
#include "engine/text/textmatcher.h"
#include "engine/text/textsearch.h"
#include "engine/text/trackedreplacer.h"
#include "engine/xml/blockwalk.h"
#include "engine/xml/xmlscanner.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

struct Paragraph
{
    int begin;          // the w:p element's bytes in the source
    int end;
    int textStart;      // its text in the chunk's text
    int textLength;
    int edited;         // index into Chunk::edited once a replacement changed it, else -1
    int map;            // its map in Chunk::sourceMaps, as read from the source
};

// A paragraph as a replacement left it, with its map so that the next replacement need not read
// it again: its new bytes followed by the map (offsets from the start of the bytes), an entry in
// one of the chunk's blocks. A block holds the short paragraphs one replacement changed in the
// chunk, or one long paragraph; nothing changes in it once made, so copies of the chunk share it.
// Short paragraphs share blocks because each block of memory costs tens of bytes of its own.
struct EditedParagraph
{
    int block = 0;      // in Chunk::blocks
    int at = 0;         // where its entry starts in the block
    int bytes = 0;      // the paragraph's bytes, the first ones of the entry
    int size = 0;       // the whole entry, map included
};

// Paragraphs whose entry is this long or longer get a block of their own: then no block holds
// much that is no longer in use when such paragraphs are changed again.
constexpr int ownBlockSize = 2048;

// Paragraphs are kept in chunks so that a changed copy shares every chunk it did not touch: an
// undo history of many states costs little more than one.
struct Chunk
{
    std::vector<Paragraph> paragraphs;
    QString text;                       // every paragraph's text followed by a barrier
    std::vector<EditedParagraph> edited;
    std::vector<QByteArray> blocks;     // holding the entries of `edited`
    // How the source paragraphs read, kept from parsing so that a first replacement in a paragraph
    // need not read it again: their maps one after the other, offsets counting from the start of
    // each paragraph. Never changes, so every copy of the chunk shares it; let go once every
    // paragraph of the chunk has changed.
    QByteArray sourceMaps;

    // The bytes paragraph `p` has now: in the source (`source` given) or as an edit left them.
    const char *bytesOf(const Paragraph &p, const char *source, int *length) const
    {
        if (p.edited < 0) {
            *length = p.end - p.begin;
            return source + p.begin;
        }
        const EditedParagraph &e = edited[size_t(p.edited)];
        *length = e.bytes;
        return blocks[size_t(e.block)].constData() + e.at;
    }
    // The map of the bytes bytesOf() gives, offsets counting from their start.
    void mapOf(const Paragraph &p, ParagraphMap *map) const
    {
        if (p.edited < 0) {
            decodeParagraphMap(sourceMaps.constData() + p.map, map);
            return;
        }
        const EditedParagraph &e = edited[size_t(p.edited)];
        decodeParagraphMap(blocks[size_t(e.block)].constData() + e.at + e.bytes, map);
    }
};

constexpr int chunkParagraphLimit = 128;
constexpr int chunkTextLimit = 16 * 1024;

QString tr(const char *text)
{
    return QCoreApplication::translate("MainText", text);
}

// Stands for the block the short paragraphs of a replacement go into, before it is made.
constexpr int pendingBlock = -1;

// Puts `*shortEntries` (the entries of `chunk`'s paragraphs marked pendingBlock) into a new block
// of the chunk, with the entries of any block less than half in use, and lets go of the blocks
// nothing uses any more: what a chunk keeps is never much more than what its paragraphs hold.
// `*scratch` is room to count in, kept between calls.
void collectBlocks(Chunk *chunk, QByteArray *shortEntries, std::vector<int> *scratch)
{
    std::vector<int> &renumbered = *scratch;
    renumbered.assign(chunk->blocks.size(), 0);
    for (const EditedParagraph &e : chunk->edited) {
        if (e.block != pendingBlock)
            renumbered[size_t(e.block)] += e.size;
    }
    // Which blocks stay, numbered as they will be.
    size_t kept = 0;
    for (size_t b = 0; b < chunk->blocks.size(); ++b) {
        const int used = renumbered[b];
        renumbered[b] = used > 0 && used * 2 >= chunk->blocks[b].size() ? int(kept++) : pendingBlock;
    }
    bool moved = false;
    for (EditedParagraph &e : chunk->edited) {
        if (e.block == pendingBlock) {
            moved = true;
            continue;
        }
        if (renumbered[size_t(e.block)] != pendingBlock) {
            e.block = renumbered[size_t(e.block)];
            continue;
        }
        const int at = shortEntries->size();
        shortEntries->append(chunk->blocks[size_t(e.block)].constData() + e.at, e.size);
        e.block = pendingBlock;
        e.at = at;
        moved = true;
    }
    // The blocks that stay move down in place, in their order.
    for (size_t b = 0; b < chunk->blocks.size(); ++b) {
        const int to = renumbered[b];
        if (to != pendingBlock && size_t(to) != b)
            chunk->blocks[size_t(to)] = chunk->blocks[b];
    }
    chunk->blocks.resize(kept);
    if (moved) {
        const int block = int(chunk->blocks.size());
        chunk->blocks.push_back(QByteArray(shortEntries->constData(), shortEntries->size()));
        for (EditedParagraph &e : chunk->edited) {
            if (e.block == pendingBlock)
                e.block = block;
        }
    }
    chunk->edited.shrink_to_fit();
    // Once every paragraph of the chunk has changed, nothing reads the maps of the source.
    if (chunk->edited.size() == chunk->paragraphs.size())
        chunk->sourceMaps = QByteArray();
}

// The body's paragraphs, each handed to `OnParagraph` (which reads it through its end tag and is
// false on malformed XML), and its tables counted at any depth. Each paragraph and each element
// between blocks, once read, is handed to `onBlockRead` with the offset of its start tag (the
// scanner then just past its end tag) and the number of bindings the root makes.
template <typename OnParagraph, typename OnBlockRead>
struct BodyReader : BlockWalk::Visitor
{
    BodyReader(OnParagraph &onParagraph, OnBlockRead &onBlockRead) : onParagraph(onParagraph), onBlockRead(onBlockRead) {}
    BlockWalk::Step document(xml::Scanner &s)
    {
        rootBindings = s.bindingCount();
        return BlockWalk::Step::Enter;
    }
    BlockWalk::Step paragraph(xml::Scanner &s)
    {
        const int begin = s.tokenBegin();
        if (!onParagraph(s))
            return BlockWalk::Step::Fail;
        onBlockRead(begin, s, rootBindings);
        return BlockWalk::Step::Done;
    }
    BlockWalk::Step other(xml::Scanner &s)
    {
        const int begin = s.tokenBegin();
        if (!BlockWalk::skipElement(s))
            return BlockWalk::Step::Fail;
        onBlockRead(begin, s, rootBindings);
        return BlockWalk::Step::Done;
    }
    BlockWalk::Step table(xml::Scanner &)
    {
        ++tables;
        return BlockWalk::Step::Enter;
    }
    OnParagraph &onParagraph;
    OnBlockRead &onBlockRead;
    int tables = 0;
    int rootBindings = 0;
};

// Finds one pattern in a chunk's text after another, keeping its buffer: a pattern of plain
// characters is searched as such; classes (^?, ^#, ^$, ^w) one place at a time.
class ChunkSearch
{
public:
    // `findCodes` is the find text read, when `hasCodes`; the search folds its case as it needs.
    ChunkSearch(const QString &findText, bool hasCodes, FindPattern &findCodes, const FindOptions &findOptions)
        : codes(findCodes),
          literal(!hasCodes || findCodes.isLiteral()),
          options(findOptions),
          pattern(findOptions.matchCase ? (hasCodes ? findCodes.units() : findText)
                                        : foldCase(hasCodes ? findCodes.units() : findText)),
          searcher(pattern)
    {
        if (!literal && !options.matchCase)
            findCodes.foldUnits([](const QString &units) { return foldCase(units); });
    }

    int length() const { return pattern.size(); }

    // The matches in `chunk`'s text: the first one, or with `all` every one that does not overlap
    // one before it.
    void find(const Chunk &chunk, bool all, std::vector<TextMatch> *hits)
    {
        const QString *haystack = &chunk.text;
        if (!options.matchCase) {
            folded.resize(chunk.text.size());
            foldCase(chunk.text.constData(), chunk.text.size(), folded.data());
            haystack = &folded;
        }
        hits->clear();
        for (int from = 0;;) {
            int hitLength = length();
            const int at = literal ? searcher.indexIn(haystack->constData(), haystack->size(), from)
                                   : codes.indexIn(haystack->constData(), haystack->size(), from, &hitLength);
            if (at < 0)
                break;
            if (options.matchWholeWord && !isWholeWord(chunk.text, at, hitLength)) {
                from = at + 1;
                continue;
            }
            hits->push_back(TextMatch{at, hitLength});
            if (!all)
                break;
            from = at + hitLength;
        }
    }

private:
    const FindPattern &codes;
    const bool literal;
    const FindOptions options;
    const QString pattern;
    const TextSearcher searcher;
    QString folded;
};

// The chunk's text with the text of the paragraphs marked in `touched` replaced by `newTexts`,
// put into `*next` (the chunk's edited copy), whose paragraphs learn where their text now lies.
// The untouched paragraphs between two edited ones move as one block.
void spliceTexts(const Chunk &chunk, const std::vector<QString> &newTexts, const std::vector<char> &touched,
                 int reserve, Chunk *next)
{
    QString text;
    text.reserve(reserve);
    int copied = 0;     // old text before this offset is in `text`
    int shift = 0;
    for (size_t pi = 0; pi < next->paragraphs.size(); ++pi) {
        Paragraph &np = next->paragraphs[pi];
        if (!touched[pi]) {
            np.textStart += shift;
            continue;
        }
        text.append(chunk.text.constData() + copied, np.textStart - copied);
        copied = np.textStart + np.textLength;
        np.textStart = text.size();
        np.textLength = newTexts[pi].size();
        text += newTexts[pi];
        shift = text.size() - copied;
    }
    text.append(chunk.text.constData() + copied, chunk.text.size() - copied);
    next->text = text;
}

// Rewrites the paragraphs of one chunk after another where a replacement's matches reach them,
// keeping its buffers from chunk to chunk.
class ChunkEditor
{
public:
    ChunkEditor(const char *source, const Replacement &replacement)
        : source(source), replacement(replacement)
    {
        shortEntries.reserve(4096);   // kept from chunk to chunk: resize(0) keeps a reserved capacity
    }

    // A copy of `chunk` with every match of `hits` (offsets into its text, ascending) replaced;
    // `growthPerHit` is what a match adds to the text, for the room to reserve.
    std::shared_ptr<const Chunk> edit(const Chunk &chunk, const std::vector<TextMatch> &hits, int growthPerHit)
    {
        auto next = std::make_shared<Chunk>(chunk);
        shortEntries.resize(0);
        size_t h = 0;
        bool textChanged = false;
        std::vector<QString> newTexts(chunk.paragraphs.size());
        std::vector<char> touched(chunk.paragraphs.size(), 0);
        for (size_t pi = 0; pi < chunk.paragraphs.size() && h < hits.size(); ++pi) {
            const Paragraph &p = chunk.paragraphs[pi];
            matches.clear();
            while (h < hits.size() && hits[h].pos < p.textStart + p.textLength) {
                matches.push_back(TextMatch{hits[h].pos - p.textStart, hits[h].length});
                ++h;
            }
            if (matches.empty())
                continue;
            int length = 0;
            const char *bytes = chunk.bytesOf(p, source, &length);
            chunk.mapOf(p, &map);
            const MappedParagraph mapped{bytes, 0, length, map.items.data(), int(map.items.size()), map.runs.data(),
                                         chunk.text.constData() + p.textStart, p.textLength};
            editor.edit(mapped, matches, replacement, &newBytes, &newTexts[pi], &newMap);
            keepEdited(next.get(), pi);
            touched[pi] = 1;
            textChanged = true;
        }
        if (textChanged) {
            collectBlocks(next.get(), &shortEntries, &blockScratch);
            spliceTexts(chunk, newTexts, touched, chunk.text.size() + int(hits.size()) * growthPerHit, next.get());
        }
        return next;
    }

private:
    // The paragraph `pi` of `*next` takes the new bytes and map the editor left: in a block of
    // its own when long, else among the chunk's short entries for its new block.
    void keepEdited(Chunk *next, size_t pi)
    {
        EditedParagraph result;
        result.bytes = newBytes.size();
        encodeParagraphMap(newMap.items.data(), int(newMap.items.size()), newMap.runs.data(), int(newMap.runs.size()),
                           0, &newBytes);
        result.size = newBytes.size();
        if (result.size >= ownBlockSize) {
            result.block = int(next->blocks.size());
            next->blocks.push_back(QByteArray(newBytes.constData(), newBytes.size()));
        } else {
            result.block = pendingBlock;
            result.at = shortEntries.size();
            shortEntries.append(newBytes);
        }
        Paragraph &np = next->paragraphs[pi];
        if (np.edited < 0) {
            np.edited = int(next->edited.size());
            next->edited.push_back(std::move(result));
        } else {
            next->edited[size_t(np.edited)] = std::move(result);
        }
    }

    const char *source;
    const Replacement &replacement;
    ParagraphEditor editor;
    std::vector<TextMatch> matches;
    ParagraphMap map;
    ParagraphMap newMap;
    QByteArray newBytes;
    QByteArray shortEntries;    // of the chunk being changed, for its new block
    std::vector<int> blockScratch;
};

// Every paragraph of the main text in order as it reads now (source bytes, or those an earlier
// replacement left), and the text a search across paragraphs runs over: each paragraph's text
// followed by a paragraph mark where a match may take it, else by a barrier.
struct Flow
{
    struct Entry
    {
        const Chunk *chunk;
        const Paragraph *p;
    };
    const char *source = nullptr;
    std::vector<Entry> paragraphs;
    QString text;
    std::vector<int> starts;    // where each paragraph's text starts in `text`

    int count() const { return int(paragraphs.size()); }
    const Paragraph &paragraph(int i) const { return *paragraphs[size_t(i)].p; }
    const char *bytesOf(int i, int *length) const
    {
        const Entry &e = paragraphs[size_t(i)];
        return e.chunk->bytesOf(*e.p, source, length);
    }
    // The paragraph whose text (or the mark or barrier after it) holds `offset` of `text`.
    int paragraphAt(int offset) const
    {
        return int(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
    }
};

// The flow of `chunks`. With `marksJoin`, a match may take a paragraph's mark when the next
// paragraph is its neighbour in the same container and the mark carries no section properties;
// never the last one of a container.
void gatherFlow(const char *source, const std::vector<std::shared_ptr<const Chunk>> &chunks, bool marksJoin,
                Flow *flow)
{
    flow->source = source;
    for (const auto &chunk : chunks) {
        for (const Paragraph &p : chunk->paragraphs)
            flow->paragraphs.push_back(Flow::Entry{chunk.get(), &p});
    }
    const int count = flow->count();
    std::vector<char> joinable(static_cast<size_t>(count), 0);
    if (marksJoin) {
        for (int i = 0; i + 1 < count; ++i) {
            if (!isOnlyMarkers(source, flow->paragraph(i).end, flow->paragraph(i + 1).begin))
                continue;
            int length = 0;
            const char *bytes = flow->bytesOf(i, &length);
            const ParagraphShape shape = ParagraphShape::of(bytes, length);
            int nextLength = 0;
            const char *nextBytes = flow->bytesOf(i + 1, &nextLength);
            joinable[size_t(i)] = !shape.hasSectionProperties() && !shape.declaresNamespaces()
                && !ParagraphShape::of(nextBytes, nextLength).declaresNamespaces();
        }
    }
    flow->starts.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Flow::Entry &e = flow->paragraphs[size_t(i)];
        flow->starts[size_t(i)] = flow->text.size();
        flow->text.append(e.chunk->text.constData() + e.p->textStart, e.p->textLength);
        flow->text.append(QChar(joinable[size_t(i)] ? paragraphMarkChar : barrierChar));
    }
}

// The matches of `findPattern` in the flow's text: the first one, or with `all` every one that
// does not overlap one before it.
std::vector<TextMatch> findInFlow(const Flow &flow, const FindPattern &findPattern, const FindOptions &options,
                                  bool all)
{
    std::vector<TextMatch> hits;
    for (const FoundSpan &span : findSpans(flow.text, findPattern, options, all))
        hits.push_back(TextMatch{span.pos, span.length});
    return hits;
}

// Each match as the paragraphs see it, into `*local` (a list per paragraph): the first one
// replaces its part, the others lose theirs and join the one before (`(*joins)[k - 1]` set when
// paragraph k joins the one before it). With `insertAtEnd`, the replacement goes instead where the
// match ends, in the last paragraph it reaches (at its start when it takes nothing of it).
void spreadMatches(const Flow &flow, const std::vector<TextMatch> &hits, std::vector<std::vector<TextMatch>> *local,
                   std::vector<char> *joins, bool insertAtEnd)
{
    local->assign(static_cast<size_t>(flow.count()), std::vector<TextMatch>());
    joins->assign(static_cast<size_t>(flow.count()), 0);
    for (const TextMatch &hit : hits) {
        const int end = hit.pos + hit.length;
        const int first = flow.paragraphAt(hit.pos);
        int last = flow.paragraphAt(end - 1);
        if (flow.text.at(end - 1).unicode() == paragraphMarkChar)
            ++last;
        const int firstEnd = flow.starts[size_t(first)] + flow.paragraph(first).textLength;
        TextMatch m{hit.pos - flow.starts[size_t(first)], std::min(end, firstEnd) - hit.pos};
        m.found = flow.text.constData() + hit.pos;
        m.foundLength = hit.length;
        // A tracked replacement's insertion follows the whole deletion: the match's end, in the
        // last paragraph it reaches.
        m.insert = !insertAtEnd || last == first;
        (*local)[size_t(first)].push_back(m);
        for (int k = first + 1; k <= last; ++k) {
            (*joins)[size_t(k) - 1] = 1;
            const int taken = std::min(end - flow.starts[size_t(k)], flow.paragraph(k).textLength);
            if (taken > 0 || (insertAtEnd && k == last)) {
                TextMatch tail{0, std::max(taken, 0)};
                tail.insert = insertAtEnd && k == last;
                tail.found = m.found;
                tail.foundLength = m.foundLength;
                tail.foundAt = hit.length - std::max(taken, 0);
                (*local)[size_t(k)].push_back(tail);
            }
        }
    }
}

// A paragraph a match across paragraphs reached, edited on its own: its new bytes and where they
// take a mark.
struct EditedAcross
{
    bool changed = false;
    QByteArray bytes;
    std::vector<int> marks;
};

// Each paragraph of the flow with matches in `local`, edited on its own.
std::vector<EditedAcross> editAcross(const Flow &flow, const std::vector<std::vector<TextMatch>> &local,
                                     const Replacement &replacement, RevisionMarks *revisions)
{
    std::vector<EditedAcross> edited(static_cast<size_t>(flow.count()));
    ParagraphEditor editor;
    editor.setRevisions(revisions);
    QString newText;
    ParagraphMap map;
    for (int i = 0; i < flow.count(); ++i) {
        if (local[size_t(i)].empty())
            continue;
        const Flow::Entry &e = flow.paragraphs[size_t(i)];
        const Paragraph &p = *e.p;
        int length = 0;
        const char *bytes = flow.bytesOf(i, &length);
        e.chunk->mapOf(p, &map);
        QByteArray normalized;
        if (length >= 2 && bytes[length - 2] == '/') {
            // An empty element has nothing but a place for what a match at its end writes.
            const ParagraphShape shape = ParagraphShape::of(bytes, length);
            normalized = shape.startTag + shape.endTag;
            bytes = normalized.constData();
            length = normalized.size();
        }
        const MappedParagraph mapped{bytes, 0, length, map.items.data(), int(map.items.size()), map.runs.data(),
                                     e.chunk->text.constData() + p.textStart, p.textLength};
        editor.edit(mapped, local[size_t(i)], replacement, &edited[size_t(i)].bytes, &newText);
        edited[size_t(i)].marks = editor.paragraphMarks();
        edited[size_t(i)].changed = true;
    }
    return edited;
}

// Paragraphs `first` to `last` of the flow written to `*out` as what they become: joined into one
// where matches took their marks, split where replacements wrote marks. A piece ending at a
// written mark takes the properties of the paragraph the match started in, as Enter does
// (section properties excepted); the last piece keeps those of the last paragraph, whose mark
// survives. `*usedStartTag` tells the paragraphs whose start tag (and its ids) a piece took.
void writeJoined(const Flow &flow, const std::vector<EditedAcross> &edited, int first, int last,
                 std::vector<char> *usedStartTag, QByteArray *out)
{
    QByteArray content;
    std::vector<int> marks;
    std::vector<QByteArray> heads;
    std::vector<QByteArray> ends;
    ParagraphShape lastShape;
    for (int k = first; k <= last; ++k) {
        const Paragraph &pk = flow.paragraph(k);
        if (k > first)
            content.append(flow.source + flow.paragraph(k - 1).end, pk.begin - flow.paragraph(k - 1).end);
        const EditedAcross &e = edited[size_t(k)];
        int length = 0;
        const char *bytes = e.changed ? e.bytes.constData() : flow.bytesOf(k, &length);
        if (e.changed)
            length = e.bytes.size();
        const ParagraphShape shape = ParagraphShape::of(bytes, length);
        const int base = content.size() - shape.contentOffset;
        content.append(shape.content);
        char &used = (*usedStartTag)[size_t(k)];
        if (e.changed && !e.marks.empty()) {
            const QByteArray head =
                (used ? shape.startTagWithoutIds() : shape.startTag) + shape.propertiesWithoutSection();
            for (const int mark : e.marks) {
                marks.push_back(base + mark);
                heads.push_back(used ? shape.startTagWithoutIds() + shape.propertiesWithoutSection() : head);
                ends.push_back(shape.endTag);
                used = 1;
            }
        }
        if (k == last)
            lastShape = shape;
    }
    heads.push_back(((*usedStartTag)[size_t(last)] ? lastShape.startTagWithoutIds() : lastShape.startTag)
                    + lastShape.properties);
    ends.push_back(lastShape.endTag);
    splitParagraph(content, marks, heads, ends, out);
}

// Paragraph `k` of the flow written to `*out` as a replacement recorded as a tracked change
// leaves it: never joined (with `markDeleted`, its mark is recorded as deleted), split where
// replacements wrote marks, each mark written recorded as inserted. A piece ending at a written
// mark takes the paragraph's properties but its section, as Enter does.
void writeTracked(const Flow &flow, const EditedAcross &e, int k, bool markDeleted, RevisionMarks *revisions,
                  QByteArray *out)
{
    int length = 0;
    const char *bytes = e.changed ? e.bytes.constData() : flow.bytesOf(k, &length);
    if (e.changed)
        length = e.bytes.size();
    const ParagraphShape shape = ParagraphShape::of(bytes, length);
    QByteArray prefix;
    for (int i = 1; i < shape.startTag.size(); ++i) {
        const char c = shape.startTag.at(i);
        if (c == ':') {
            prefix = shape.startTag.mid(1, i);
            break;
        }
        if (c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\n' || c == '\r')
            break;
    }
    std::vector<int> marks;
    std::vector<QByteArray> heads;
    std::vector<QByteArray> ends;
    if (e.changed) {
        for (const int mark : e.marks) {
            marks.push_back(mark - shape.contentOffset);
            const QByteArray inserted = revisionStartTag(prefix, "ins", revisions, true);
            heads.push_back((heads.empty() ? shape.startTag : shape.startTagWithoutIds())
                            + withMarkRevision(shape.propertiesWithoutSection(), prefix, inserted));
            ends.push_back(shape.endTag);
        }
    }
    QByteArray properties = shape.properties;
    if (markDeleted)
        properties = withMarkRevision(properties, prefix, revisionStartTag(prefix, "del", revisions, true));
    heads.push_back((heads.empty() ? shape.startTag : shape.startTagWithoutIds()) + properties);
    ends.push_back(shape.endTag);
    splitParagraph(shape.content, marks, heads, ends, out);
}

// The new part: the source with every paragraph the matches reached (and those earlier
// replacements left) written as it now is, paragraphs joined where `joins` says.
QByteArray rewriteAcross(const Flow &flow, int sourceSize, const std::vector<char> &joins,
                         const std::vector<EditedAcross> &edited, RevisionMarks *revisions)
{
    const int count = flow.count();
    QByteArray out;
    out.reserve(sourceSize + sourceSize / 8);
    int copied = 0;
    std::vector<char> usedStartTag(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        const Paragraph &p = flow.paragraph(i);
        int last = i;
        while (joins[size_t(last)])
            ++last;
        const bool touched = last > i || edited[size_t(i)].changed;
        if (!touched && p.edited < 0)
            continue;
        out.append(flow.source + copied, p.begin - copied);
        if (revisions && touched) {
            writeTracked(flow, edited[size_t(i)], i, joins[size_t(i)] != 0, revisions, &out);
            copied = p.end;
            continue;
        }
        if (!touched) {
            int length = 0;
            const char *bytes = flow.bytesOf(i, &length);
            out.append(bytes, length);
            copied = p.end;
            continue;
        }
        writeJoined(flow, edited, i, last, &usedStartTag, &out);
        copied = flow.paragraph(last).end;
        i = last;
    }
    out.append(flow.source + copied, sourceSize - copied);
    return out;
}

} // namespace

struct MainText::Data
{
    QByteArray source;
    std::vector<std::shared_ptr<const Chunk>> chunks;
    int tables = 0;
    bool modified = false;
    std::vector<MainText::StoryBlock> storyBlocks;
    bool storyBlocksTell = true;   // every story name lies in storyBlocks, under the root's prefixes alone
};

MainText::MainText()
    : d(std::make_shared<const Data>())
{
}

MainText::~MainText() = default;
MainText::MainText(const MainText &) = default;
MainText &MainText::operator=(const MainText &) = default;

EngineStatus MainText::parse(const QByteArray &xml, MainText *out)
{
    *out = MainText();
    auto data = std::make_shared<Data>();
    data->source = xml;

    xml::Scanner scanner(xml.constData(), xml.size());

    std::vector<std::uint8_t> fields;
    ParagraphReader reader;
    ParagraphMap map;
    // A chunk is gathered in buffers kept from chunk to chunk, with room for a whole chunk's text
    // up front (a chunk never holds more text than its part has bytes) so that appending never
    // reallocates, and then copied into memory of just its size: a chunk of short paragraphs
    // holds far less text than a chunk may, and the rest would stay behind as holes in the heap.
    QString chunkText;
    chunkText.reserve(std::min(chunkTextLimit + 1024, xml.size() + 1));
    QByteArray chunkMaps;
    chunkMaps.reserve(4096);
    std::vector<Paragraph> chunkParagraphs;
    chunkParagraphs.reserve(chunkParagraphLimit);
    auto closeChunk = [&] {
        auto chunk = std::make_shared<Chunk>();
        chunk->text = QString(chunkText.constData(), chunkText.size());
        chunk->sourceMaps = QByteArray(chunkMaps.constData(), chunkMaps.size());
        chunk->paragraphs.assign(chunkParagraphs.begin(), chunkParagraphs.end());
        data->chunks.push_back(chunk);
        chunkText.resize(0);
        chunkMaps.resize(0);
        chunkParagraphs.clear();
    };

    auto readParagraph = [&](xml::Scanner &s) {
        Paragraph p;
        p.begin = s.tokenBegin();
        p.textStart = chunkText.size();
        map.items.clear();
        map.runs.clear();
        if (!reader.read(s, &fields, &chunkText, &map))
            return false;
        p.end = s.tokenEnd();
        p.map = chunkMaps.size();
        encodeParagraphMap(map.items.data(), int(map.items.size()), map.runs.data(), int(map.runs.size()), p.begin,
                           &chunkMaps);
        p.textLength = chunkText.size() - p.textStart;
        p.edited = -1;
        chunkText.append(QChar(barrierChar));
        chunkParagraphs.push_back(p);
        if (int(chunkParagraphs.size()) >= chunkParagraphLimit || chunkText.size() >= chunkTextLimit)
            closeChunk();
        return true;
    };
    // The blocks that name a story, noted as the walk passes them, for the stories to be found
    // without reading the whole part again.
    const std::vector<int> names = StoryNames::places(xml.constData(), xml.size());
    size_t nextName = 0;
    auto noteStoryBlock = [&](int begin, const xml::Scanner &s, int rootBindings) {
        const int end = s.tokenEnd();
        if (nextName >= names.size() || names[nextName] >= end)
            return;
        if (names[nextName] < begin || s.bindingCount() != rootBindings)
            data->storyBlocksTell = false;
        data->storyBlocks.push_back(MainText::StoryBlock{begin, end, s.preserveSpace()});
        while (nextName < names.size() && names[nextName] < end)
            ++nextName;
    };
    BodyReader<decltype(readParagraph), decltype(noteStoryBlock)> body(readParagraph, noteStoryBlock);
    const EngineStatus status = BlockWalk::statusOf(BlockWalk::walkDocument(scanner, body), scanner);
    if (!status)
        return status;
    if (nextName < names.size())
        data->storyBlocksTell = false;
    data->tables = body.tables;
    if (!chunkParagraphs.empty())
        closeChunk();
    out->d = data;
    return EngineStatus::ok();
}

EngineStatus MainText::countMatches(const QString &findText, const FindOptions &options, int *count) const
{
    *count = 0;
    FindPattern codes;
    Replacement unused;
    const EngineStatus status = readSearchTexts(findText, QString(), ReplaceMode::None, &codes, &unused);
    if (!status)
        return status;
    if (findText.isEmpty() || !isSearchable(findText))
        return EngineStatus::ok();
    if (codes.hasParagraphMark()) {
        // Matches across paragraphs: as a replace-all counts them, on a copy thrown away.
        MainText copy = *this;
        bool found = false;
        return copy.execute(findText, QString(), options, ReplaceMode::All, &found, count);
    }
    // A match lies within one paragraph, so within one chunk: each chunk's text searched as it is.
    ChunkSearch search(findText, findText.contains(QLatin1Char('^')), codes, options);
    std::vector<TextMatch> hits;
    for (const auto &chunk : d->chunks) {
        search.find(*chunk, true, &hits);
        *count += int(hits.size());
    }
    return EngineStatus::ok();
}

EngineStatus MainText::execute(const QString &findText, const QString &replaceText, const FindOptions &options,
                               ReplaceMode mode, bool *found, int *replaced, RevisionMarks *revisions)
{
    *found = false;
    if (replaced)
        *replaced = 0;
    // Texts without a caret take the plain path, as they always have.
    const bool findCodes = findText.contains(QLatin1Char('^'));
    FindPattern codes;
    Replacement replacement;
    const EngineStatus status = readSearchTexts(findText, replaceText, mode, &codes, &replacement);
    if (!status)
        return status;
    if (!options.matchCase)
        replacement.followFoundCase();
    if (findText.isEmpty() || !isSearchable(findText))
        return EngineStatus::ok();
    // Paragraph marks, the text found in its own formatting and tracked changes need more than
    // the runs of one paragraph: the part is written anew and read again.
    const bool replacing = mode != ReplaceMode::None;
    if (codes.hasParagraphMark()
        || (replacing && (replacement.hasParagraphMark() || replacement.hasFoundText() || revisions))) {
        if (!findCodes)
            codes = FindPattern::literal(findText);
        return executeAcross(codes, replacement, options, mode, found, replaced, replacing ? revisions : nullptr);
    }

    ChunkSearch search(findText, findCodes, codes, options);
    ChunkEditor editor(d->source.constData(), replacement);
    const int growthPerHit = replaceText.size() - search.length();
    std::shared_ptr<Data> changed;
    std::vector<TextMatch> hits;
    for (size_t ci = 0; ci < d->chunks.size(); ++ci) {
        // Held here: when nothing else shares the state, the chunk goes as soon as its edited
        // copy takes its place, not at the end of the replacement.
        const std::shared_ptr<const Chunk> current = d->chunks[ci];
        search.find(*current, mode == ReplaceMode::All, &hits);
        if (hits.empty())
            continue;
        *found = true;
        if (mode == ReplaceMode::None)
            return EngineStatus::ok();
        if (replaced)
            *replaced += int(hits.size());
        std::shared_ptr<const Chunk> next = editor.edit(*current, hits, growthPerHit);
        if (!changed) {
            // The state is changed in place when nothing else holds it (no copy for an undo
            // history), so that old and new chunks never pile up.
            changed = d.use_count() == 1 ? std::const_pointer_cast<Data>(d) : std::make_shared<Data>(*d);
        }
        changed->chunks[ci] = std::move(next);
        changed->modified = true;
        if (mode == ReplaceMode::One)
            break;
    }
    if (changed)
        d = changed;
    return EngineStatus::ok();
}

bool MainText::isModified() const
{
    return d->modified;
}

const QByteArray &MainText::readXml() const
{
    return d->source;
}

bool MainText::storyBlocks(std::vector<StoryBlock> *out) const
{
    *out = d->storyBlocks;
    return d->storyBlocksTell;
}

QByteArray MainText::toXml() const
{
    if (!d->modified)
        return d->source;
    qint64 size = d->source.size();
    for (const auto &chunk : d->chunks) {
        for (const Paragraph &p : chunk->paragraphs) {
            if (p.edited >= 0)
                size += chunk->edited[size_t(p.edited)].bytes - (p.end - p.begin);
        }
    }
    QByteArray out;
    out.reserve(int(size));
    const char *src = d->source.constData();
    int pos = 0;
    for (const auto &chunk : d->chunks) {
        for (const Paragraph &p : chunk->paragraphs) {
            if (p.edited < 0)
                continue;
            out.append(src + pos, p.begin - pos);
            int length = 0;
            const char *bytes = chunk->bytesOf(p, src, &length);
            out.append(bytes, length);
            pos = p.end;
        }
    }
    out.append(src + pos, d->source.size() - pos);
    return out;
}

QString MainText::plainText() const
{
    QString out;
    bool first = true;
    bool joined = false;
    for (const auto &chunk : d->chunks) {
        for (const Paragraph &p : chunk->paragraphs) {
            if (!first && !joined)
                out += QLatin1Char('\n');
            first = false;
            // A paragraph whose mark is a tracked deletion reads as one with the next, as Word
            // shows it with the revisions in it.
            int length = 0;
            const char *bytes = chunk->bytesOf(p, d->source.constData(), &length);
            joined = ParagraphShape::of(bytes, length).markDeleted();
            const QChar *s = chunk->text.constData() + p.textStart;
            for (int i = 0; i < p.textLength; ++i) {
                const ushort c = s[i].unicode();
                if (c == barrierChar)
                    continue;
                if (c == lineBreakChar || c == pageBreakChar || c == columnBreakChar)
                    out += QLatin1Char('\n');
                else
                    out += s[i];
            }
        }
    }
    return out;
}

int MainText::tableCount() const
{
    return d->tables;
}

EngineStatus MainText::executeAcross(const FindPattern &findPattern, const Replacement &replacement,
                                     const FindOptions &options, ReplaceMode mode, bool *found,
                                     int *replaced, RevisionMarks *revisions)
{
    Flow flow;
    gatherFlow(d->source.constData(), d->chunks, findPattern.hasParagraphMark(), &flow);
    const std::vector<TextMatch> hits = findInFlow(flow, findPattern, options, mode == ReplaceMode::All);
    if (hits.empty())
        return EngineStatus::ok();
    *found = true;
    if (mode == ReplaceMode::None)
        return EngineStatus::ok();
    if (replaced)
        *replaced = int(hits.size());

    std::vector<std::vector<TextMatch>> local;
    std::vector<char> joins;
    spreadMatches(flow, hits, &local, &joins, revisions != nullptr);
    const std::vector<EditedAcross> edited = editAcross(flow, local, replacement, revisions);
    const QByteArray out = rewriteAcross(flow, d->source.size(), joins, edited, revisions);

    MainText result;
    const EngineStatus status = parse(out, &result);
    if (!status) {
        return EngineStatus::error(EngineStatus::MalformedXml,
                                   tr("替换未能完成：替换后的主文档部件无法读回，文档未作任何修改。"));
    }
    auto data = std::make_shared<Data>(*result.d);
    data->modified = true;
    d = data;
    return EngineStatus::ok();
}
