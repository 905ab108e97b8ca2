#pragma once

#include "engine/text/replacer.h"
#include "engine/text/replacerparts.h"
#include "engine/text/revisionmarks.h"

#include <QByteArray>

#include <utility>
#include <vector>

// Writes `paragraph` into `*out` with every match recorded as Word records a replacement while
// it tracks changes: the runs holding the text found are cut so that it lies in runs of its own,
// each inside a w:del (w:t become w:delText, w:instrText w:delInstrText), and right after the
// match's last character its parts (`partRanges[m]` of `parts`) follow inside a w:ins, in the
// formatting of the match's first character, or for the text found (^&) in each piece's own. A
// match that only removes (the tail of a match across paragraphs) is only deleted; one that
// starts at the end of the text puts its insertion at the end of the paragraph. A paragraph mark
// of the replacement ends one insertion and starts the next; its offset in `*out` goes to
// `*marks`. Revisions are numbered from `revisions->nextId` up, which moves past them.
void writeTrackedParagraph(const MappedParagraph &paragraph, const std::vector<TextMatch> &matches,
                           const std::vector<ReplacementPart> &parts,
                           const std::vector<std::pair<int, int>> &partRanges, RevisionMarks *revisions,
                           QByteArray *out, std::vector<int> *marks);

// The start tag of a revision element `local` ("del", "ins") with the id, author and date of
// `revisions` (the id taken from it), in the WordprocessingML namespace named by `prefix`
// ("w:"; empty: the default namespace, and the attributes' prefix is declared on the element).
// `empty` writes it as an empty element (a paragraph mark's revision).
QByteArray revisionStartTag(const QByteArray &prefix, const char *local, RevisionMarks *revisions, bool empty = false);
