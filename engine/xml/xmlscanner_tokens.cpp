// Tokens and names: elements, attributes, text and references read and checked, prefixes resolved.
#include "engine/xml/xmlscanner_p.h"

#include <algorithm>
#include <cstring>

namespace xml {

using namespace detail;

namespace {

// A cheap first look before sameExpandedName: two prefixed attributes whose local names have the
// same length and the same last byte.
inline bool mayShareLocalName(const Attribute &a, const Attribute &b)
{
    // Both differences include the colon, so it cancels out: "w:val" gives 5 - 1 and "w14:val"
    // gives 7 - 3, both 4.
    return a.prefixLength && b.prefixLength && a.nameLength - a.prefixLength == b.nameLength - b.prefixLength
        && a.name[a.nameLength - 1] == b.name[b.nameLength - 1];
}

} // namespace

// Compares the name byte for byte. The transitional and strict names of the word-processing
// namespace map to one value, so callers need not tell them apart; Ns::Other covers many different
// namespaces.
Ns namespaceOf(const char *uri, int length)
{
    auto is = [&](const char *text, size_t n) { return size_t(length) == n && std::memcmp(uri, text, n) == 0; };
    if (is(wordTransitional, sizeof wordTransitional - 1) || is(wordStrict, sizeof wordStrict - 1))
        return Ns::Word;
    if (is(markupCompatibility, sizeof markupCompatibility - 1))
        return Ns::Mc;
    if (is(xmlNamespace, sizeof xmlNamespace - 1))
        return Ns::Xml;
    return Ns::Other;
}

// bindDeclarations() lets no prefix but "xml" be declared for this namespace, so the local part
// starts after the four bytes of "xml:", and "xml:space" is nine bytes long.
bool Attribute::isXmlSpace() const
{
    return ns == Ns::Xml && nameLength == 9 && std::memcmp(name + 4, "space", 5) == 0;
}

bool Attribute::localIs(const char *local) const
{
    // Skips the prefix and its colon: for "w:val" prefixLength is 1 and the local name starts at
    // 2. Without a prefix there is no colon to skip.
    const int skip = prefixLength ? prefixLength + 1 : 0;
    const size_t n = std::strlen(local);
    return size_t(nameLength - skip) == n && std::memcmp(name + skip, local, n) == 0;
}

bool Attribute::valueIs(const char *text) const
{
    const size_t n = std::strlen(text);
    return size_t(valueLength) == n && std::memcmp(value, text, n) == 0;
}

// Opens a whole document. The characters are checked before anything else because decodeUtf8()
// reads continuation bytes without looking for the end. If the check fails, the scanner is left in
// its failed state and next() returns Error.
Scanner::Scanner(const char *data, int size)
    : base(data), cur(data), end(data + size)
{
    prepareSkipped(size);
    int bad = 0;
    QString what;
    if (!checkCharacters(data, size, &bad, &what)) {
        fail(data + bad, ErrorCode::BadCharacter, what);
        return;
    }
    // Only cur moves past the byte order mark. base stays, so error offsets count these three
    // bytes.
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        cur += 3;
    // A tag that starts before the last "<" has another "<" ahead of it. That byte stops the name,
    // space and value loops, which lets startTag() use the variants without end tests.
    lastLt = static_cast<const char *>(memrchr(data, '<', size_t(size)));
    stack.reserve(64);
    attrs.reserve(32);
}

Scanner::Scanner(const char *data, int size, const Bindings &inScope, bool preserveSpace)
    : base(data), cur(data), end(data + size)
{
    stack.reserve(32);
    attrs.reserve(16);
    resetFragment(data, size, inScope, preserveSpace);
}

// Makes the scanner ready for another fragment, keeping the capacity of its vectors. The bindings
// of inScope are stored as pointers to their prefixes, so those bytes must stay valid while the
// fragment is scanned.
void Scanner::resetFragment(const char *data, int size, const Bindings &inScope, bool preserveSpace)
{
    base = cur = data;
    end = data + size;
    lastLt = size > 0 ? static_cast<const char *>(memrchr(data, '<', size_t(size))) : nullptr;
    tokenStart = nullptr;
    fragment = true;
    rootSeen = rootClosed = pendingEnd = emptyElement = failed = false;
    basePreserve = preserveSpace;
    stack.clear();
    attrs.clear();
    // With an index in use, unbindTo() reads namespace names through the bindings, and some of
    // those point into decodedUris. That list may therefore be cleared only afterwards.
    unbindTo(0);
    decodedUris.clear();
    prepareSkipped(size);
    // Remembered tags point into the previous input and must not be compared with the new one.
    for (SeenTag &seen : seenTags)
        seen = SeenTag();
    // Their namespace names are not known here: they never make a binding aliased.
    for (const Binding &b : inScope)
        bound.push_back(Bound{b.prefix.constData(), b.prefix.size(), b.ns});
    indexBindings();
    // Makes the prefix cache stale, since its entries were resolved under the former bindings.
    ++generation;
    errorFault.clear();
    errorKind = ErrorCode::None;
    errorAt = -1;
    // Names and text are decoded on the understanding that every sequence is whole; a fragment
    // cut from a damaged part (or handed in by anyone) is checked as a whole document is.
    int bad = 0;
    QString what;
    // Has to come after the error fields are reset, as fail() would otherwise keep an older error
    // or be wiped out here.
    if (!checkCharacters(data, size, &bad, &what))
        fail(data + bad, ErrorCode::BadCharacter, what);
}

// The first error wins: later calls change nothing, so an outer method may call it again without
// hiding the cause. It returns Error so that a caller can report and return in one statement. The
// failed flag stays set until resetFragment().
Scanner::Token Scanner::fail(const char *at, ErrorCode code, const QString &what)
{
    if (!failed) {
        errorKind = code;
        errorAt = int(at - base);
        errorFault = what;
        failed = true;
    }
    return Error;
}

// Line and column are worked out here from the stored offset, so the scan itself need not count
// lines.
EngineStatus Scanner::status() const
{
    if (!failed)
        return EngineStatus::ok();
    EngineStatus s = EngineStatus::error(EngineStatus::MalformedXml, errorFault);
    s.xmlError = errorKind;
    s.offset = errorAt;
    lineAndColumn(base, errorAt, &s.line, &s.column);
    return s;
}

bool Scanner::localIs(const char *local) const
{
    const size_t n = std::strlen(local);
    return size_t(localNameLength()) == n && std::memcmp(localName(), local, n) == 0;
}

// Answers for the innermost open element. After EndElement that is the parent, because the element
// has been popped by then; an empty element is still open at its StartElement.
bool Scanner::preserveSpace() const
{
    if (stack.empty())
        return basePreserve;
    return stack.back().preserve == 1;
}

// An attribute without a prefix has Ns::None, even where a default namespace is in force, and a
// declaration has Ns::Other. The returned pointer refers into attrs and lasts until the next start
// tag refills it.
const Attribute *Scanner::attribute(Ns ns, const char *local) const
{
    for (const Attribute &a : attrs) {
        if (a.ns == ns && a.localIs(local))
            return &a;
    }
    return nullptr;
}

// Lists the bindings from outermost to innermost, hidden ones included. The order matters when the
// list is given to a fragment, since boundPrefix() lets the last binding of a prefix win.
Bindings Scanner::bindings() const
{
    Bindings result;
    result.reserve(bound.size());
    for (const Bound &b : bound) {
        Binding binding;
        binding.prefix = QByteArray(b.prefix, b.prefixLength);
        binding.ns = b.ns;
        result.push_back(binding);
    }
    return result;
}

// Cuts off the bindings the current element declared itself: bindingsBefore is how many there were
// when its tag began.
Bindings Scanner::parentBindings() const
{
    Bindings result = bindings();
    if (!stack.empty())
        result.resize(size_t(stack.back().bindingsBefore));
    return result;
}

bool Scanner::parentPreserveSpace() const
{
    if (stack.size() < 2)
        return basePreserve;
    return stack[stack.size() - 2].preserve == 1;
}

// Hands out the next token. Comments and processing instructions are consumed inside the loop and
// give none. An empty element gives StartElement now and, through pendingEnd, EndElement at the
// next call. Once an error has been recorded the answer stays Error.
Scanner::Token Scanner::next()
{
    if (failed)
        return Error;
    // "<a/>" has no end tag of its own, so this token is empty: tokenStart equals cur.
    // emptyElement is left set until the call after this one.
    if (pendingEnd) {
        pendingEnd = false;
        tokenStart = cur;
        popElement();
        return EndElement;
    }
    emptyElement = false;
    for (;;) {
        tokenStart = cur;
        if (cur >= end) {
            if (!stack.empty()) {
                const Open &o = stack.back();
                return fail(cur, ErrorCode::UnexpectedEnd, tr("文档在 <%1> 结束之前中断（缺少结束标签，或文件被截断）").arg(shown(o.name, o.nameLength)));
            }
            if (!rootSeen)
                return fail(cur, ErrorCode::NoRoot, tr("文档中没有根元素"));
            return EndOfInput;
        }
        if (*cur != '<') {
            const char *lt = static_cast<const char *>(std::memchr(cur, '<', size_t(end - cur)));
            if (!lt)
                lt = end;
            if (stack.empty()) {
                // A fragment ends with its first element; what follows it is neither read nor
                // checked. The same test stands below for markup.
                if (fragment && rootSeen)
                    return EndOfInput;
                // Outside the root only literal white space may stand. A reference such as "&#32;"
                // is refused here too, because its "&" is not white space.
                for (const char *p = cur; p < lt; ++p) {
                    if (!isSpace(*p))
                        return fail(p, ErrorCode::OutsideRoot, rootClosed ? tr("根元素结束之后还有文本") : tr("根元素之前有文本"));
                }
                cur = lt;
                continue;
            }
            if (!checkText(cur, lt))
                return Error;
            // The range is raw input with its references checked but not decoded. Text stops at
            // any "<", so text broken by a comment arrives as two tokens.
            txtBegin = cur;
            txtEnd = lt;
            cur = lt;
            return Text;
        }
        if (fragment && rootSeen && stack.empty())
            return EndOfInput;
        // A lone "<" at the end of the input has no cur[1] to look at.
        if (end - cur < 2)
            return fail(cur, ErrorCode::UnexpectedEnd, tr("文档在标签中途中断"));
        const char c = cur[1];
        if (c == '/')
            return endTag();
        if (c == '?') {
            if (processingInstruction() == Error)
                return Error;
            continue;
        }
        if (c == '!') {
            const Token t = markupDeclaration();
            if (t == Error || t == Cdata)
                return t;
            continue;
        }
        return startTag();
    }
}

// Consumes the rest of the element just started and returns its EndElement, as if next() had been
// called until then. The content is still checked in full unless replaySkipped() recognises it. An
// element must be open; for an empty one the waiting end is delivered.
Scanner::Token Scanner::skipElement()
{
    if (failed)
        return Error;
    if (pendingEnd)
        return next();
    const size_t depth = stack.size();
    emptyElement = false;
    // This reference into the stack goes stale once nested elements make the vector grow or the
    // element is popped. The name pointer and length are therefore copied out before the loop.
    const Open &element = stack.back();
    std::uint64_t hashes[4];
    // Taken before cur moves, because the hashes describe the start of the content, where a later
    // replay looks for it.
    const int levels = skippedHashes(hashes);
    if (replaySkipped(hashes, levels))
        return EndElement;
    const char *const contentStart = cur;
    const char *const name = element.name;
    const int nameLength = element.nameLength;
    const unsigned startGeneration = generation;
    for (;;) {
        // Set at each step, so that it marks the closing tag in the end; rememberSkipped()
        // measures that tag from here.
        tokenStart = cur;
        // At the end of the input, or of a tag cut short, next() says what is missing.
        if (cur >= end)
            return next();
        if (*cur != '<') {
            const char *lt = static_cast<const char *>(std::memchr(cur, '<', size_t(end - cur)));
            if (!lt)
                lt = end;
            if (!checkText(cur, lt))
                return Error;
            cur = lt;
            continue;
        }
        if (end - cur < 2)
            return next();
        const char c = cur[1];
        if (c == '/') {
            if (endTag() == Error)
                return Error;
            // Nested end tags bring the stack back to depth at the lowest. Going below it means
            // the skipped element itself has closed.
            if (stack.size() < depth) {
                // A declaration inside the content, or on the element itself, has moved the
                // generation on. The content was then not checked under one set of bindings and is
                // not remembered.
                if (generation == startGeneration)
                    rememberSkipped(hashes, levels, contentStart, name, nameLength);
                return EndElement;
            }
            continue;
        }
        if (c == '?') {
            if (processingInstruction() == Error)
                return Error;
            continue;
        }
        if (c == '!') {
            // A CDATA section comes back as Cdata and is passed over like a comment, since its
            // content has been checked already.
            if (markupDeclaration() == Error)
                return Error;
            continue;
        }
        Token started;
        // The lean way returns false when it cannot decide. It has then moved nothing, and
        // startTag() reads the same tag again from its "<".
        const bool lean = cur < lastLt ? skipStartTagAt<false>(&started) : skipStartTagAt<true>(&started);
        if (!lean)
            started = startTag();
        if (started == Error)
            return Error;
        // Only the full way leaves an empty element on the stack with its end pending. It is
        // closed here because no token is handed out for it.
        if (pendingEnd) {
            pendingEnd = false;
            popElement();
        }
    }
}

// Words the error for scanNameAt(), by reason: 0 input ended, 1 wrong non-ASCII first character, 2
// wrong ASCII one, 3 second colon, 4 nothing after the colon, 5 wrong start of the local part. It
// always returns null, which the caller passes on as its own failure.
const char *Scanner::nameError(const char *at, const char *name, int why)
{
    switch (why) {
    case 0:
        fail(at, ErrorCode::UnexpectedEnd, tr("文档在名称中途中断"));
        break;
    case 1: {
        unsigned cp;
        decodeUtf8(reinterpret_cast<const unsigned char *>(at), &cp);
        fail(at, ErrorCode::BadName, tr("名称不能以字符“%1”开头").arg(QString::fromUcs4(&cp, 1)));
        break;
    }
    case 2:
        fail(at, ErrorCode::BadName, *at == ':' ? tr("名称不能以冒号开头") : tr("此处应为元素或属性的名称"));
        break;
    case 3:
        // The extra byte takes the second colon into the quoted name, so "a:b:" is shown and not
        // "a:b".
        fail(at, ErrorCode::BadName, tr("名称“%1”含有多个冒号").arg(shown(name, int(at - name) + 1)));
        break;
    case 4:
        fail(at, ErrorCode::BadName, tr("名称“%1”以冒号结尾").arg(shown(name, int(at - name))));
        break;
    default: {
        unsigned cp;
        decodeUtf8(reinterpret_cast<const unsigned char *>(at), &cp);
        fail(at, ErrorCode::BadName, tr("名称“%1”中冒号之后不能以字符“%2”开头")
                                         .arg(shown(name, int(at - name)), QString::fromUcs4(&cp, 1)));
        break;
    }
    }
    return nullptr;
}

// For callers that do not know whether another "<" lies ahead.
const char *Scanner::scanName(const char *p, int *prefixLength)
{
    return scanNameAt<true>(p, prefixLength);
}

// Returns the end of the name at p, or null with the error recorded. *prefixLength is the number
// of bytes before the colon, 0 without one. With Checked false a "<" must lie ahead: it has no
// name bit in the table, so it ends the inner loop before the input does.
template <bool Checked>
Q_ALWAYS_INLINE const char *Scanner::scanNameAt(const char *p, int *prefixLength)
{
    const char *s = p;
    *prefixLength = 0;
    if (p >= end)
        return nameError(p, s, 0);
    const unsigned char c = static_cast<unsigned char>(*p);
    if (names.cls[c] & 1) {
        ++p;
    } else if (c >= 0x80) {
        unsigned cp;
        // No length test is needed before decoding, since checkCharacters() has vouched for whole
        // sequences.
        const int n = decodeUtf8(reinterpret_cast<const unsigned char *>(p), &cp);
        if (!isNameStartCodePoint(cp))
            return nameError(p, s, 1);
        p += n;
    } else {
        return nameError(p, s, 2);
    }
    for (;;) {
        while ((!Checked || p < end) && (names.cls[static_cast<unsigned char>(*p)] & 2))
            ++p;
        if (p >= end)
            break;
        const unsigned char d = static_cast<unsigned char>(*p);
        if (d == ':') {
            // A name cannot begin with a colon, so a recorded prefix has at least one byte and 0
            // reliably means that no colon has come yet.
            if (*prefixLength)
                return nameError(p, s, 3);
            *prefixLength = int(p - s);
            ++p;
            // The local part is a name of its own: no digit, '-', '.' or combining mark first.
            if (!Checked || p < end) {
                const unsigned char l = static_cast<unsigned char>(*p);
                if (l < 0x80) {
                    // Class 2 without class 1 means a digit, "-" or ".". Other ASCII bytes are
                    // left to the loop: a second colon is refused there, and a byte such as "="
                    // ends the name, which then fails for ending in its colon.
                    if ((names.cls[l] & 3) == 2)
                        return nameError(p, s, 5);
                } else {
                    unsigned cp;
                    decodeUtf8(reinterpret_cast<const unsigned char *>(p), &cp);
                    // A character that may not stand in a name at all is not this error. The loop
                    // ends the name there instead.
                    if (!isNameStartCodePoint(cp) && isNameCodePoint(cp))
                        return nameError(p, s, 5);
                }
            }
            continue;
        }
        // A byte that cannot continue the name just ends it. Whether it may follow a name is for
        // the caller to judge.
        if (d < 0x80)
            break;
        unsigned cp;
        const int n = decodeUtf8(reinterpret_cast<const unsigned char *>(p), &cp);
        if (!isNameCodePoint(cp))
            break;
        p += n;
    }
    // For "w:" the prefix is 1 byte and the whole is 2, and 1 == 2 - 1 shows that nothing follows
    // the colon.
    if (*prefixLength && *prefixLength == int(p - s) - 1)
        return nameError(p, s, 4);
    return p;
}

// Checks the reference at p and moves p past its ";" only on success. The decoded value is
// dropped, since text and values are handed out raw.
bool Scanner::checkReference(const char *&p, const char *e)
{
    const char *after = nullptr;
    if (!parseReference(p, e, &after)) {
        // Looks no further than 40 bytes, so a stray "&" is reported as unfinished instead of
        // being joined to a semicolon far away.
        const char *semi = static_cast<const char *>(std::memchr(p, ';', size_t(qMin<ptrdiff_t>(e - p, 40))));
        if (!semi)
            fail(p, ErrorCode::BadReference, tr("“&”之后应为实体引用（如 &amp;amp;），却没有分号结尾"));
        else
            fail(p, ErrorCode::BadReference, tr("未定义或无效的实体引用“%1”").arg(shown(p, int(semi - p) + 1)));
        return false;
    }
    p = after;
    return true;
}

// Goes from one "&" to the next, looking for "]]>" in the stretch before each and then checking
// the reference.
bool Scanner::checkText(const char *b, const char *e)
{
    const char *p = b;
    for (;;) {
        const char *amp = static_cast<const char *>(std::memchr(p, '&', size_t(e - p)));
        const char *segmentEnd = amp ? amp : e;
        for (const char *q = p; q < segmentEnd;) {
            q = static_cast<const char *>(std::memchr(q, ']', size_t(segmentEnd - q)));
            if (!q)
                break;
            // The literal bytes count, not what they decode to: "a]]&gt;b" passes, because the
            // byte after the brackets is "&".
            if (e - q >= 3 && q[1] == ']' && q[2] == '>') {
                fail(q, ErrorCode::BadText, tr("文本中不能出现“]]>”"));
                return false;
            }
            ++q;
        }
        if (!amp)
            return true;
        p = amp;
        if (!checkReference(p, e))
            return false;
    }
}

// Looks the prefix up in eight slots chosen by first byte plus length: "w" gives 119 + 1 = 120,
// slot 0. The empty prefix uses slot 0 too, so length and bytes are compared before the entry is
// believed. Entries count only for the generation they were made in.
inline bool Scanner::resolve(const char *prefix, int prefixLength, Ns *ns)
{
    if (cacheGeneration == generation) {
        const CacheEntry &slot = cache[(prefixLength ? static_cast<unsigned char>(prefix[0]) + prefixLength : 0) & 7];
        if (slot.prefixLength == prefixLength) {
            int i = 0;
            while (i < prefixLength && slot.prefix[i] == prefix[i])
                ++i;
            if (i == prefixLength) {
                *ns = slot.ns;
                return true;
            }
        }
    }
    return resolveSlow(prefix, prefixLength, ns);
}

// Finds two attributes that are one and the same although their prefixes differ. Attributes
// without a prefix are in no namespace, so for them the plain name comparison is enough. Both
// namespaces must be resolved before the call.
bool Scanner::sameExpandedName(const Attribute &a, const Attribute &b) const
{
    if (!a.prefixLength || !b.prefixLength || a.declaration || b.declaration || a.ns != b.ns)
        return false;
    const int aLocal = a.nameLength - a.prefixLength - 1;
    const int bLocal = b.nameLength - b.prefixLength - 1;
    if (aLocal != bLocal || !sameBytes(a.name + a.prefixLength + 1, b.name + b.prefixLength + 1, aLocal))
        return false;
    // The xml prefix is bound nowhere in the list, and no other prefix may name its namespace.
    const Bound *x = boundPrefix(a.name, a.prefixLength);
    const Bound *y = boundPrefix(b.name, b.prefixLength);
    if (!x || !y)
        return false;
    if (x == y)
        return true;
    // Prefixes bound outside a fragment come without their namespace names.
    if (x->uriLength < 0 || y->uriLength < 0)
        return false;
    // Equal ns values do not settle it, since Ns::Other stands for any unknown namespace. The
    // names themselves have to match.
    return x->uriLength == y->uriLength && std::memcmp(x->uri, y->uri, size_t(x->uriLength)) == 0;
}

// Finds the innermost binding of a prefix, by the index when there is one and otherwise by walking
// back from the newest. Length 0 finds the default namespace. The pointer is good until bound
// changes.
const Scanner::Bound *Scanner::boundPrefix(const char *prefix, int prefixLength) const
{
    if (indexed) {
        const auto it = innermostBinding.find(std::string_view(prefix, size_t(prefixLength)));
        return it == innermostBinding.end() ? nullptr : &bound[size_t(it->second)];
    }
    for (auto it = bound.rbegin(); it != bound.rend(); ++it) {
        if (it->prefixLength == prefixLength && std::memcmp(it->prefix, prefix, size_t(prefixLength)) == 0)
            return &*it;
    }
    return nullptr;
}

// Adds a binding whose prefix and namespace name are kept as pointers, so their bytes must outlive
// it. It is marked aliased when another prefix in the list already has the same namespace name.
void Scanner::bind(Bound b)
{
    // Two prefixes for one namespace make one attribute name of two qualified ones.
    const std::string_view uri(b.uri, size_t(b.uriLength));
    if (indexed) {
        const auto it = namespaceBindings.find(uri);
        if (it != namespaceBindings.end()) {
            const Bound &first = bound[size_t(it->second.first)];
            // Gives the walk's answer from two counts. With 2 bindings, both under the first
            // prefix "w", a new "w" is no alias and a new "x" is. With count 3 and withFirstPrefix
            // 2 there are two prefixes already, so any new one is aliased.
            b.aliased = it->second.count > it->second.withFirstPrefix
                || !(first.prefixLength == b.prefixLength && sameBytes(first.prefix, b.prefix, b.prefixLength));
        }
    } else {
        for (const Bound &other : bound) {
            if (other.uriLength == b.uriLength && std::memcmp(other.uri, b.uri, size_t(b.uriLength)) == 0
                && !(other.prefixLength == b.prefixLength && sameBytes(other.prefix, b.prefix, b.prefixLength))) {
                b.aliased = true;
                break;
            }
        }
    }
    // While this count is zero, no two prefixes share a known namespace, and the attribute checks
    // can skip sameExpandedName().
    aliasedBindings += b.aliased ? 1 : 0;
    bound.push_back(b);
    // The index holds positions in bound, so the binding has to be in place first. Without an
    // index, this addition may be the one that makes it worthwhile.
    if (indexed)
        addToIndex(int(bound.size()) - 1);
    else
        indexBindings();
}

// Enters the binding at position `at`. Bindings must be added in ascending order, as each takes
// over from the previous innermost one of its prefix.
void Scanner::addToIndex(int at)
{
    Bound &b = bound[size_t(at)];
    // The map's key keeps viewing the bytes of the first binding of this prefix. unbindTo()
    // removes that binding last, together with the entry.
    const auto inner = innermostBinding.try_emplace(std::string_view(b.prefix, size_t(b.prefixLength)), at);
    // Remembers which binding is hidden, -1 for none, so that unbindTo() can bring it back without
    // a search.
    b.hides = inner.second ? -1 : inner.first->second;
    inner.first->second = at;
    // A fragment's bindings come without their namespace names.
    if (b.uriLength < 0)
        return;
    // A new entry starts with counts of 0 and this binding as its first. The lines below then
    // count it like any other, giving 1 and 1.
    const auto byName = namespaceBindings.try_emplace(std::string_view(b.uri, size_t(b.uriLength)),
                                                      NamespaceBindings{at, 0, 0});
    NamespaceBindings &same = byName.first->second;
    const Bound &first = bound[size_t(same.first)];
    ++same.count;
    if (first.prefixLength == b.prefixLength && sameBytes(first.prefix, b.prefix, b.prefixLength))
        ++same.withFirstPrefix;
}

// Builds the index above indexedBindings and drops it at half that number. The gap keeps a
// document whose count hovers around the limit from rebuilding it over and over.
void Scanner::indexBindings()
{
    if (!indexed && bound.size() > indexedBindings) {
        indexed = true;
        for (size_t i = 0; i < bound.size(); ++i)
            addToIndex(int(i));
    } else if (indexed && bound.size() <= indexedBindings / 2) {
        indexed = false;
        innermostBinding.clear();
        namespaceBindings.clear();
    }
}

// Removes the newest bindings until `size` are left, keeping the index and the alias count in
// step. It does not change the generation; the callers do that.
void Scanner::unbindTo(size_t size)
{
    // Bindings leave in the reverse of their order: the outermost of a prefix or a namespace name
    // is the last of them to go.
    while (bound.size() > size) {
        const Bound &b = bound.back();
        aliasedBindings -= b.aliased ? 1 : 0;
        if (indexed) {
            const std::string_view prefix(b.prefix, size_t(b.prefixLength));
            if (b.hides < 0)
                innermostBinding.erase(prefix);
            else
                innermostBinding[prefix] = b.hides;
            if (b.uriLength >= 0) {
                const auto same = namespaceBindings.find(std::string_view(b.uri, size_t(b.uriLength)));
                // The index is updated before pop_back(), so size() - 1 is the position of the
                // binding leaving. If it is the first of its namespace name, none of the others is
                // left.
                if (same->second.first == int(bound.size()) - 1) {
                    namespaceBindings.erase(same);
                } else {
                    const Bound &first = bound[size_t(same->second.first)];
                    --same->second.count;
                    if (first.prefixLength == b.prefixLength && sameBytes(first.prefix, b.prefix, b.prefixLength))
                        --same->second.withFirstPrefix;
                }
            }
        }
        bound.pop_back();
    }
    // Done once at the end, so the index is still whole while the loop uses it.
    indexBindings();
}

// Resolves a prefix the cache does not hold, and stores what it finds. On the first lookup of a
// new generation the slots are emptied: length -1 matches no prefix.
bool Scanner::resolveSlow(const char *prefix, int prefixLength, Ns *ns)
{
    if (cacheGeneration != generation) {
        for (CacheEntry &entry : cache)
            entry.prefixLength = -1;
        cacheGeneration = generation;
    }
    // "xml" is built in and is kept out of bound, so it has to be answered here. The slot is the
    // one resolve() computes for it: 120 + 3 = 123, and 123 & 7 = 3.
    if (prefixLength == 3 && std::memcmp(prefix, "xml", 3) == 0) {
        CacheEntry &slot = cache[(static_cast<unsigned char>('x') + 3) & 7];
        slot.prefix = "xml";
        slot.prefixLength = 3;
        slot.ns = Ns::Xml;
        *ns = Ns::Xml;
        return true;
    }
    if (const Bound *b = boundPrefix(prefix, prefixLength)) {
        CacheEntry &slot = cache[(prefixLength ? static_cast<unsigned char>(prefix[0]) + prefixLength : 0) & 7];
        slot.prefix = b->prefix;
        slot.prefixLength = prefixLength;
        slot.ns = b->ns;
        *ns = b->ns;
        return true;
    }
    // No prefix and no default declaration is valid and means no namespace. An undeclared prefix,
    // in contrast, is an error.
    if (prefixLength == 0) {
        *ns = Ns::None;
        return true;
    }
    if (prefixLength == 5 && std::memcmp(prefix, "xmlns", 5) == 0)
        fail(prefix, ErrorCode::BadNamespace, tr("前缀“xmlns”不能用于元素"));
    else
        fail(prefix, ErrorCode::BadNamespace, tr("命名空间前缀“%1”未声明").arg(shown(prefix, prefixLength)));
    return false;
}

// The comparison is strict: the tag at the last "<" has no further "<" to stop the unchecked
// loops.
Scanner::Token Scanner::startTag()
{
    return cur < lastLt ? startTagAt<false>() : startTagAt<true>();
}

// Fills attrs from the tag and returns the position after ">" or "/>", or null with the error
// recorded. Namespaces are left at Ns::None, because a prefix may be declared further on in the
// same tag than its first use.
template <bool Checked>
Q_ALWAYS_INLINE const char *Scanner::scanAttributesAt(const char *tagStart, const char *p, const Open &element,
                                                      bool *empty, bool *maybeDeclaration)
{
    const char *const name = element.name;
    const int nameLength = element.nameLength;
    attrs.clear();
    for (;;) {
        const char *ws = p;
        while ((!Checked || p < end) && (names.cls[static_cast<unsigned char>(*p)] & SpaceClass))
            ++p;
        if (p >= end) {
            fail(tagStart, ErrorCode::UnexpectedEnd, tr("文档在标签 <%1> 中途中断").arg(shown(name, nameLength)));
            return nullptr;
        }
        if (*p == '>')
            return p + 1;
        if (*p == '/') {
            if (end - p >= 2 && p[1] == '>') {
                *empty = true;
                return p + 2;
            }
            fail(p, ErrorCode::BadStartTag, tr("标签 <%1> 中出现多余的“/”").arg(shown(name, nameLength)));
            return nullptr;
        }
        // Tested after ">" and "/", which need no white space before them. What remains is a case
        // like `a="1"b="2"`.
        if (p == ws) {
            fail(p, ErrorCode::BadStartTag, tr("标签 <%1> 的属性之前缺少空白").arg(shown(name, nameLength)));
            return nullptr;
        }
        Attribute a;
        a.name = p;
        const char *attrEnd = scanNameAt<Checked>(p, &a.prefixLength);
        if (!attrEnd)
            return nullptr;
        a.nameLength = int(attrEnd - p);
        const char *at = nullptr;
        ValueFault fault = ValueFault::BadReference;
        const char *close = scanValueAt<Checked>(attrEnd, &a.value, &at, &fault);
        if (!close) {
            switch (fault) {
            case ValueFault::NoEquals:
                fail(at, ErrorCode::BadAttribute, tr("属性“%1”之后应为“=”").arg(shown(a.name, a.nameLength)));
                break;
            case ValueFault::NoQuote:
                fail(at, ErrorCode::BadAttribute, tr("属性“%1”的值应放在引号中").arg(shown(a.name, a.nameLength)));
                break;
            case ValueFault::LessThan:
                fail(at, ErrorCode::BadAttribute, tr("属性值中不能出现“<”"));
                break;
            case ValueFault::Unclosed:
                fail(at, ErrorCode::BadAttribute, tr("属性“%1”的值缺少结束引号").arg(shown(a.name, a.nameLength)));
                break;
            // checkReference() has recorded this error already.
            case ValueFault::BadReference:
                break;
            }
            return nullptr;
        }
        a.valueLength = int(close - a.value);
        a.ns = Ns::None;
        a.declaration = false;
        p = close + 1;
        // A coarse filter that spares most tags the call to bindDeclarations(). It also lets
        // "xml:space" through, which that method passes over.
        if (a.name[0] == 'x' && a.nameLength >= 5)
            *maybeDeclaration = true;
        attrs.push_back(a);
    }
}

// Turns the xmlns attributes in attrs into bindings. It must run before any name of the tag is
// resolved. On failure some bindings may already have been added, but the scan is over then.
bool Scanner::bindDeclarations()
{
    for (Attribute &a : attrs) {
        const bool prefixed = a.prefixLength == 5 && std::memcmp(a.name, "xmlns", 5) == 0;
        const bool isDefault = a.prefixLength == 0 && a.nameLength == 5 && std::memcmp(a.name, "xmlns", 5) == 0;
        if (!prefixed && !isDefault)
            continue;
        a.declaration = true;
        a.ns = Ns::Other;
        Bound b;
        // For "xmlns:w" the prefix starts at 6 and is 7 - 6 = 1 byte long. It cannot be empty,
        // because scanNameAt() refuses a name that ends in its colon.
        b.prefix = prefixed ? a.name + 6 : a.name;
        b.prefixLength = prefixed ? a.nameLength - 6 : 0;
        QByteArray uri;
        const bool referenced = std::memchr(a.value, '&', size_t(a.valueLength)) != nullptr;
        if (referenced) {
            QString decoded;
            decodeText(a.value, a.value + a.valueLength, &decoded);
            uri = decoded.toUtf8();
        } else {
            uri = QByteArray::fromRawData(a.value, a.valueLength);
        }
        const bool isXmlPrefix = prefixed && b.prefixLength == 3 && std::memcmp(b.prefix, "xml", 3) == 0;
        const bool isXmlUri = uri == xmlNamespace;
        if (prefixed && b.prefixLength == 5 && std::memcmp(b.prefix, "xmlns", 5) == 0) {
            fail(a.name, ErrorCode::BadNamespace, tr("前缀“xmlns”不能被声明"));
            return false;
        }
        // The prefix "xml" and its namespace may only be declared together: either one without the
        // other makes the two flags differ. The namespace of xmlns itself may not be declared at
        // all.
        if (isXmlPrefix != isXmlUri || uri == xmlnsNamespace) {
            fail(a.name, ErrorCode::BadNamespace, tr("保留的命名空间被错误地声明：%1").arg(shown(a.name, a.nameLength)));
            return false;
        }
        // A correct declaration of "xml" changes nothing, since resolveSlow() knows the prefix
        // anyway.
        if (isXmlPrefix)
            continue;
        // `xmlns=""` is allowed and takes the default namespace away, hence Ns::None below;
        // `xmlns:p=""` is not.
        if (prefixed && uri.isEmpty()) {
            fail(a.name, ErrorCode::BadNamespace, tr("命名空间前缀“%1”不能声明为空").arg(shown(b.prefix, b.prefixLength)));
            return false;
        }
        b.ns = uri.isEmpty() ? Ns::None : namespaceOf(uri.constData(), uri.size());
        // Without references the value in the input is already the name, so the binding points
        // there. A decoded name exists nowhere else and is kept in decodedUris, because the
        // binding holds only a pointer.
        if (referenced) {
            decodedUris.push_back(uri);
            b.uri = decodedUris.back().constData();
        } else {
            b.uri = a.value;
        }
        b.uriLength = uri.size();
        bind(b);
    }
    return true;
}

// Resolves the attributes' prefixes, applies xml:space and looks for duplicates. The element's own
// namespace has to be resolved first, as it is reused for attributes with the same prefix.
Q_ALWAYS_INLINE bool Scanner::resolveAttributes(Open *element, std::int8_t *ownPreserve, bool *declares)
{
    const char *const name = element->name;
    const int nameLength = element->nameLength;
    const int prefixLength = element->prefixLength;
    const int count = int(attrs.size());
    const bool aliased = aliasedBindings > 0;
    for (int i = 0; i < count; ++i) {
        Attribute &a = attrs[size_t(i)];
        if (!a.declaration && a.prefixLength) {
            // Attributes mostly share their element's prefix (w:val on w:sz): no lookup needed then.
            if (a.prefixLength == prefixLength && sameBytes(a.name, name, prefixLength))
                a.ns = element->ns;
            else if (!resolve(a.name, a.prefixLength, &a.ns))
                return false;
        }
        // A value other than these two leaves the inherited setting in force, and *ownPreserve
        // stays -1.
        if (a.ns == Ns::Xml && a.isXmlSpace()) {
            if (a.valueIs("preserve"))
                element->preserve = *ownPreserve = 1;
            else if (a.valueIs("default"))
                element->preserve = *ownPreserve = 0;
        }
        *declares = *declares || a.declaration;
        // Up to 32 attributes are compared in pairs, at most 496 comparisons, without allocating.
        // Each is compared only with earlier ones, whose namespaces are resolved by then.
        for (int j = 0; j < i && count <= 32; ++j) {
            const Attribute &b = attrs[size_t(j)];
            if ((b.nameLength == a.nameLength && sameBytes(b.name, a.name, a.nameLength))
                || (aliased && mayShareLocalName(a, b) && sameExpandedName(a, b))) {
                fail(a.name, ErrorCode::BadAttribute, tr("标签 <%1> 中属性“%2”重复").arg(shown(name, nameLength), shown(a.name, a.nameLength)));
                return false;
            }
        }
    }
    return count <= 32 || checkManyAttributes(*element, aliased);
}

// The same duplicate check by sorting, so that a tag with thousands of attributes does not cost
// millions of comparisons.
bool Scanner::checkManyAttributes(const Open &element, bool aliased)
{
    const char *const name = element.name;
    const int nameLength = element.nameLength;
    std::vector<const Attribute *> sorted;
    sorted.reserve(attrs.size());
    // The pointers go into one array, so the greater address is the later attribute. The
    // std::max() calls below rely on that.
    for (const Attribute &a : attrs)
        sorted.push_back(&a);
    auto less = [](const Attribute *x, const Attribute *y) {
        const int c = std::memcmp(x->name, y->name, size_t(qMin(x->nameLength, y->nameLength)));
        return c < 0 || (c == 0 && x->nameLength < y->nameLength);
    };
    std::sort(sorted.begin(), sorted.end(), less);
    for (size_t k = 1; k < sorted.size(); ++k) {
        // Reported where the second of the two stands, as the pairwise check does.
        const Attribute *second = std::max(sorted[k - 1], sorted[k]);
        // The order is total, so of two sorted neighbours the first is either less than the second
        // or equal to it.
        if (!less(sorted[k - 1], sorted[k])) {
            fail(second->name, ErrorCode::BadAttribute, tr("标签 <%1> 中属性“%2”重复")
                                            .arg(shown(name, nameLength), shown(second->name, second->nameLength)));
            return false;
        }
    }
    // The same local name under two prefixes bound to one namespace is the same attribute too.
    if (!aliased)
        sorted.clear();
    auto local = [](const Attribute *x) {
        const int skip = x->prefixLength ? x->prefixLength + 1 : 0;
        return QByteArray::fromRawData(x->name + skip, x->nameLength - skip);
    };
    // Brings equal local names together, such as "a:val" and "b:val", so that only the members of
    // a group have to be compared by namespace. Without aliases the list is empty and nothing
    // happens here.
    std::sort(sorted.begin(), sorted.end(), [&](const Attribute *x, const Attribute *y) { return local(x) < local(y); });
    for (size_t k = 0; k < sorted.size(); ++k) {
        for (size_t m = k + 1; m < sorted.size() && local(sorted[m]) == local(sorted[k]); ++m) {
            const Attribute *second = std::max(sorted[k], sorted[m]);
            if (sameExpandedName(*sorted[k], *sorted[m])) {
                fail(second->name, ErrorCode::BadAttribute, tr("标签 <%1> 中属性“%2”重复")
                                                .arg(shown(name, nameLength), shown(second->name, second->nameLength)));
                return false;
            }
        }
    }
    return true;
}

// Reads a whole start tag: name, attributes, declarations, namespaces, duplicates, then the push.
// The order matters, since each step needs the one before. A tag met before under the same
// bindings skips it all through replaySeenTag().
template <bool Checked>
Scanner::Token Scanner::startTagAt()
{
    const char *const tagStart = cur;
    // Not for the root: it is the one start tag with more to check than its bytes.
    const bool keyed = !Checked && !stack.empty() && end - cur >= 32;
    const std::uint64_t key = keyed ? seenTagKey(cur) : 0;
    if (keyed && replaySeenTag(key))
        return StartElement;
    const char *p = cur + 1;
    int prefixLength = 0;
    const char *nameEnd = scanNameAt<Checked>(p, &prefixLength);
    if (!nameEnd)
        return Error;
    if (stack.empty()) {
        // Reached only in whole documents; for a fragment next() stops before a second element.
        if (rootSeen)
            return fail(tagStart, ErrorCode::OutsideRoot, tr("根元素结束之后还有元素 <%1>").arg(shown(p, int(nameEnd - p))));
        rootSeen = true;
    }
    Open open;
    open.name = p;
    open.nameLength = int(nameEnd - p);
    open.prefixLength = prefixLength;
    // Taken before the tag's own declarations are bound, so that popElement() removes exactly
    // those.
    open.bindingsBefore = int(bound.size());
    open.preserve = stack.empty() ? std::int8_t(basePreserve ? 1 : 0) : stack.back().preserve;
    bool empty = false;
    bool maybeDeclaration = false;
    const char *after = scanAttributesAt<Checked>(tagStart, nameEnd, open, &empty, &maybeDeclaration);
    if (!after)
        return Error;
    cur = after;

    // Declarations first: they apply to the element's own name and attributes.
    if (maybeDeclaration && !bindDeclarations())
        return Error;
    // Comes after the binding and before the first resolve(), which would otherwise answer from
    // the cache of the outer bindings.
    if (int(bound.size()) != open.bindingsBefore)
        ++generation;
    if (!resolve(open.name, prefixLength, &open.ns))
        return Error;
    std::int8_t ownPreserve = -1;
    bool declares = int(bound.size()) != open.bindingsBefore;
    if (!resolveAttributes(&open, &ownPreserve, &declares))
        return Error;

    // A replay binds nothing, so a tag with declarations may not be remembered. The size test
    // protects the fixed array that rememberSeenTag() copies into.
    if (keyed && !declares && attrs.size() <= size_t(seenTagAttributes))
        rememberSeenTag(key, tagStart, open, ownPreserve, empty);
    pushElement(open, empty);
    return StartElement;
}

// Reads "=", the quotes and what is between them, starting behind an attribute's name. Returns the
// closing quote, or null with *fault set. BadReference has been recorded already; the other faults
// are left for the caller to word, with *at as their place.
template <bool Checked>
Q_ALWAYS_INLINE const char *Scanner::scanValueAt(const char *p, const char **value, const char **at, ValueFault *fault)
{
    while (p < end && isSpace(*p))
        ++p;
    if (p >= end || *p != '=') {
        *at = p;
        *fault = ValueFault::NoEquals;
        return nullptr;
    }
    ++p;
    while (p < end && isSpace(*p))
        ++p;
    if (p >= end || (*p != '"' && *p != '\'')) {
        *at = p;
        *fault = ValueFault::NoQuote;
        return nullptr;
    }
    const char quote = *p++;
    *value = p;
    // The other kind of quote is not a stop, so "it's" is read whole between double quotes. "<" is
    // a stop for both kinds, which is what ends the unchecked loop.
    const unsigned char stop = (quote == '"' ? DoubleQuoteClass : SingleQuoteClass) | ValueStopClass;
    for (;;) {
        while ((!Checked || p < end) && !(names.cls[static_cast<unsigned char>(*p)] & stop))
            ++p;
        if (p >= end) {
            *at = *value;
            *fault = ValueFault::Unclosed;
            return nullptr;
        }
        if (*p == quote)
            return p;
        if (*p == '<') {
            *at = p;
            *fault = ValueFault::LessThan;
            return nullptr;
        }
        // Moves p past the reference and the loop goes on behind it. An accepted reference
        // contains no "<", so the byte that bounds the unchecked loop is still ahead.
        if (!checkReference(p, end)) {
            *fault = ValueFault::BadReference;
            return nullptr;
        }
    }
}

// Checks a start tag inside skipped content without filling attrs. False means undecided, with
// cur, stack and error untouched, so that the full way can start over. True means *result is
// final, Error included. An element must be open.
template <bool Checked>
bool Scanner::skipStartTagAt(Token *result)
{
    const char *p = cur + 1;
    int prefixLength = 0;
    const char *nameEnd = scanNameAt<Checked>(p, &prefixLength);
    if (!nameEnd) {
        *result = Error;
        return true;
    }
    const char *const name = p;
    const int nameLength = int(nameEnd - p);
    struct Seen
    {
        const char *name;
        int nameLength;
        int prefixLength;
    };
    constexpr int most = 16;
    Seen seen[most];
    int count = 0;
    bool empty = false;
    p = nameEnd;
    for (;;) {
        const char *ws = p;
        while ((!Checked || p < end) && (names.cls[static_cast<unsigned char>(*p)] & SpaceClass))
            ++p;
        if (p >= end || *p == '>' || *p == '/')
            break;
        if (p == ws || count == most)
            return false;   // the full way says what is wrong, or copes with many attributes
        Seen &a = seen[count];
        a.name = p;
        const char *attrEnd = scanNameAt<Checked>(p, &a.prefixLength);
        if (!attrEnd) {
            *result = Error;
            return true;
        }
        a.nameLength = int(attrEnd - p);
        // Catches "xmlns" itself by its length and "xmlns:w" by its prefix length. Bindings are
        // left to the full way.
        if (a.name[0] == 'x' && a.nameLength >= 5 && (a.nameLength == 5 || a.prefixLength == 5)
            && std::memcmp(a.name, "xmlns", 5) == 0)
            return false;   // a namespace declaration
        const char *value = nullptr;
        const char *at = nullptr;
        ValueFault fault = ValueFault::BadReference;
        const char *close = scanValueAt<Checked>(attrEnd, &value, &at, &fault);
        if (!close) {
            if (fault != ValueFault::BadReference)
                return false;   // the full way words it
            *result = Error;
            return true;
        }
        p = close + 1;
        for (int j = 0; j < count; ++j) {
            // With aliases about, an equal local name under any two prefixes is enough to give up.
            // The comparison starts at the colon, so ":val" is matched against ":val".
            if ((seen[j].nameLength == a.nameLength && sameBytes(seen[j].name, a.name, a.nameLength))
                || (aliasedBindings && seen[j].prefixLength && a.prefixLength
                    && seen[j].nameLength - seen[j].prefixLength == a.nameLength - a.prefixLength
                    && sameBytes(seen[j].name + seen[j].prefixLength, a.name + a.prefixLength,
                                 a.nameLength - a.prefixLength)))
                return false;   // a duplicate, or one the full way must compare namespaces for
        }
        ++count;
    }
    if (p >= end)
        return false;
    if (*p == '/' && end - p >= 2 && p[1] == '>') {
        p += 2;
        empty = true;
    } else if (*p == '>') {
        ++p;
    } else {
        return false;
    }

    Open open;
    open.name = name;
    open.nameLength = nameLength;
    open.prefixLength = prefixLength;
    open.bindingsBefore = int(bound.size());
    open.preserve = stack.back().preserve;
    // The lookups are made for their errors: an undeclared prefix has to be found in skipped
    // content too.
    if (!resolve(name, prefixLength, &open.ns)) {
        *result = Error;
        return true;
    }
    for (int i = 0; i < count; ++i) {
        const Seen &a = seen[i];
        Ns ns;
        // An attribute with the element's prefix needs no lookup, as that prefix has just been
        // resolved.
        if (a.prefixLength && !(a.prefixLength == prefixLength && sameBytes(a.name, name, prefixLength))
            && !resolve(a.name, a.prefixLength, &ns)) {
            *result = Error;
            return true;
        }
    }
    cur = p;
    // Nobody looks at skipped elements: an empty one leaves no trace, others only their names
    // for the end tags to match.
    if (!empty)
        stack.push_back(open);
    *result = StartElement;
    return true;
}

// Makes the element current. For an empty one pendingEnd is set, and next() or skipElement() pops
// it again.
void Scanner::pushElement(const Open &open, bool empty)
{
    stack.push_back(open);
    elemNs = open.ns;
    elemName = open.name;
    elemNameLength = open.nameLength;
    elemPrefixLength = open.prefixLength;
    emptyElement = empty;
    pendingEnd = empty;
}

// Closes the innermost element and makes it the current one, so that EndElement can be asked for
// its name. `o` refers into the stack, hence pop_back() comes after its last use.
void Scanner::popElement()
{
    const Open &o = stack.back();
    elemNs = o.ns;
    elemName = o.name;
    elemNameLength = o.nameLength;
    elemPrefixLength = o.prefixLength;
    // The element declared namespaces that end with it. The generation moves on because cached
    // prefixes and remembered tags may depend on them.
    if (int(bound.size()) != o.bindingsBefore) {
        unbindTo(size_t(o.bindingsBefore));
        ++generation;
    }
    stack.pop_back();
    if (stack.empty())
        rootClosed = true;
}

// Matches the end tag against the innermost open element by its spelled name, prefix included,
// without resolving anything. The usual case needs no name scan.
Scanner::Token Scanner::endTag()
{
    const char *const tagStart = cur;
    const char *p = cur + 2;
    if (stack.empty()) {
        int prefixLength = 0;
        const char *nameEnd = scanName(p, &prefixLength);
        if (!nameEnd)
            return Error;
        return fail(tagStart, ErrorCode::BadEndTag, tr("多余的结束标签 </%1>").arg(shown(p, int(nameEnd - p))));
    }
    const Open &top = stack.back();
    const char *q = p + top.nameLength;
    // Names are short: a plain loop beats a call to memcmp.
    bool same = q < end;
    for (int i = 0; same && i < top.nameLength; ++i)
        same = p[i] == top.name[i];
    // The byte behind the name has to end it: with "a" open, "</ab>" agrees in its first byte but
    // has "b" here.
    if (same && (*q == '>' || isSpace(*q))) {
        while (q < end && isSpace(*q))
            ++q;
        if (q >= end || *q != '>')
            return fail(q, ErrorCode::BadEndTag, tr("结束标签 </%1> 缺少“>”").arg(shown(top.name, top.nameLength)));
        cur = q + 1;
        popElement();
        return EndElement;
    }
    int prefixLength = 0;
    // Scanned only to word the error: a malformed name is reported as such, a proper one as a
    // mismatch.
    const char *nameEnd = scanName(p, &prefixLength);
    if (!nameEnd)
        return Error;
    return fail(tagStart, ErrorCode::TagMismatch, tr("结束标签 </%1> 与开始标签 <%2> 不匹配")
                              .arg(shown(p, int(nameEnd - p)), shown(top.name, top.nameLength)));
}

} // namespace xml
