#pragma once

#include "engine/base/status.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

// A pull scanner over UTF-8 XML that checks well-formedness (including namespace
// well-formedness) as it goes and never builds a tree: it hands out tags and text as byte ranges
// of the input, so callers can index a large part in one pass and splice bytes back untouched.
// A DTD is refused outright; no entity beyond the five predefined ones and character references
// exists, so nothing is ever expanded or fetched.
namespace xml {

// The namespaces the engine tells apart; everything else is Other.
enum class Ns : std::uint8_t {
    None,       // no namespace (unprefixed names without a default namespace)
    Other,
    Word,       // WordprocessingML, transitional or strict
    Mc,         // markup compatibility
    Xml,        // the reserved xml: prefix
};

Ns namespaceOf(const char *uri, int length);

// One prefix bound in scope. `prefix` is empty for the default namespace.
struct Binding
{
    QByteArray prefix;
    Ns ns = Ns::Other;
};
using Bindings = std::vector<Binding>;

struct Attribute
{
    const char *name;       // qualified name
    int nameLength;
    int prefixLength;       // 0 when unprefixed
    const char *value;      // raw value between the quotes, references not decoded
    int valueLength;
    Ns ns;                  // Ns::None for unprefixed attributes
    bool declaration;       // xmlns or xmlns:prefix

    bool isXmlSpace() const;
    bool localIs(const char *local) const;
    bool valueIs(const char *text) const;
};

class Scanner
{
public:
    enum Token { StartElement, EndElement, Text, Cdata, EndOfInput, Error };

    // A whole document: prolog, one root element, trailing comments and PIs.
    Scanner(const char *data, int size);
    // One element spanning all of [data, data+size) (e.g. a table cell cut from a document),
    // read with the given prefixes in scope (which must outlive the scanner) and
    // xml:space="preserve" inherited or not. Its characters are checked as a document's are.
    Scanner(const char *data, int size, const Bindings &inScope, bool preserveSpace);
    // The same for a scanner used again, keeping its buffers.
    void resetFragment(const char *data, int size, const Bindings &inScope, bool preserveSpace);

    Token next();
    // Right after a StartElement: consumes the element's content and end tag, checking them as
    // next() would, and returns that EndElement (or Error). Cheaper than reading the tokens one
    // by one for content nobody looks at.
    Token skipElement();

    // The byte range of the current token, relative to the data given to the constructor.
    int tokenBegin() const { return int(tokenStart - base); }
    int tokenEnd() const { return int(cur - base); }
    int offsetOf(const char *p) const { return int(p - base); }

    // StartElement and EndElement: the element's namespace and names; for a self-closing element
    // a StartElement with isEmptyElement() is followed at once by its EndElement.
    Ns ns() const { return elemNs; }
    const char *qualifiedName() const { return elemName; }
    int qualifiedNameLength() const { return elemNameLength; }
    int prefixLength() const { return elemPrefixLength; }   // 0 when unprefixed, else up to the colon
    const char *localName() const { return elemPrefixLength ? elemName + elemPrefixLength + 1 : elemName; }
    int localNameLength() const { return elemPrefixLength ? elemNameLength - elemPrefixLength - 1 : elemNameLength; }
    bool localIs(const char *local) const;
    bool isEmptyElement() const { return emptyElement; }
    int depth() const { return int(stack.size()); }         // open elements, the current one included
    bool preserveSpace() const;                             // xml:space in effect for the element's content

    // StartElement: its attributes, namespace declarations included.
    const std::vector<Attribute> &attributes() const { return attrs; }
    const Attribute *attribute(Ns ns, const char *local) const;

    // Text and Cdata: the raw bytes (references undecoded for Text).
    const char *textBegin() const { return txtBegin; }
    const char *textEnd() const { return txtEnd; }

    // The prefixes bound at this point, and how many bindings that is (a prefix bound again below
    // counts again): inside an element, the count right after its start tag means that no element
    // in between binds a prefix of its own.
    Bindings bindings() const;
    int bindingCount() const { return int(bound.size()); }
    // What the current element's parent sees: the prefixes bound and xml:space in effect there.
    Bindings parentBindings() const;
    bool parentPreserveSpace() const;

    // What an Error is, as pugixml's parse result tells it: a code and the byte offset (relative
    // to the data given to the constructor) where the scanner found the fault.
    using ErrorCode = XmlError;
    // Error: the code and offset, ErrorCode::None and -1 before any error.
    ErrorCode errorCode() const { return errorKind; }
    int errorOffset() const { return errorAt; }
    // Error: a MalformedXml status with the code, the offset, its line and column, and the
    // fault in words; Ok before any error.
    EngineStatus status() const;

private:
    struct Open
    {
        const char *name;
        int nameLength;
        int prefixLength;
        Ns ns;
        int bindingsBefore;
        std::int8_t preserve;   // 1 when xml:space="preserve" is in effect for its content
    };
    struct Bound
    {
        const char *prefix;      // into the data, or into the bindings given for a fragment
        int prefixLength;
        Ns ns;
        const char *uri = nullptr;  // into the data or decodedUris; unknown for a fragment's bindings
        int uriLength = -1;
        bool aliased = false;       // an earlier binding in scope gives another prefix the same namespace
        int hides = -1;             // with the bindings indexed: the binding of the same prefix it hides
    };

    Q_DECL_COLD_FUNCTION Q_NEVER_INLINE Token fail(const char *at, ErrorCode code, const QString &what);
    Token startTag();
    // Checked false: the input holds a '<' at or after every place the tag is read from, which
    // stops every loop over name, space and value bytes without testing for the end.
    template <bool Checked> Token startTagAt();
    // After the element's name, at `p`: its attributes into `attrs`, through the closing '>' or
    // "/>". Returns the byte after the tag, or null with the error set. `*maybeDeclaration` is
    // set when a name could be xmlns or xmlns:prefix.
    template <bool Checked>
    const char *scanAttributesAt(const char *tagStart, const char *p, const Open &element, bool *empty,
                                 bool *maybeDeclaration);
    // The namespace declarations among `attrs` bound, marked and checked; false, with the error
    // set, for a reserved prefix or namespace name misused.
    bool bindDeclarations();
    // The other attributes' prefixes resolved, their xml:space applied to `*element` (and to
    // `*ownPreserve`), and no attribute named twice; false with the error set.
    bool resolveAttributes(Open *element, std::int8_t *ownPreserve, bool *declares);
    // The duplicate check for many attributes: sorted rather than pairwise.
    Q_NEVER_INLINE bool checkManyAttributes(const Open &element, bool aliased);
    // A start tag inside skipped content: checked the same, but no attribute list is kept. False
    // when it must go the full way (it declares namespaces, or has many attributes); nothing has
    // been consumed then.
    template <bool Checked> bool skipStartTagAt(Token *result);
    // After an attribute's name: white space, '=', white space and the quoted value. Returns the
    // closing quote, with `*value` at the value's first byte; or null, with `*at` where it went
    // wrong and `*fault` what (the caller words it), or with the error set for a bad reference.
    enum class ValueFault { NoEquals, NoQuote, LessThan, Unclosed, BadReference };
    template <bool Checked>
    const char *scanValueAt(const char *p, const char **value, const char **at, ValueFault *fault);
    Token endTag();
    Token markupDeclaration();
    Token processingInstruction();
    // The XML declaration's pseudo-attributes from `p` up to `close` (its "?>"); false, with the
    // error set, when they break its grammar or name an encoding other than UTF-8 or US-ASCII.
    bool xmlDeclaration(const char *start, const char *p, const char *close);
    bool checkText(const char *b, const char *e);
    bool checkReference(const char *&p, const char *e);
    const char *scanName(const char *p, int *prefixLength);
    template <bool Checked> const char *scanNameAt(const char *p, int *prefixLength);
    Q_DECL_COLD_FUNCTION Q_NEVER_INLINE const char *nameError(const char *at, const char *name, int why);
    bool resolve(const char *prefix, int prefixLength, Ns *ns);
    Q_NEVER_INLINE bool resolveSlow(const char *prefix, int prefixLength, Ns *ns);
    // The innermost binding of a prefix, or null.
    const Bound *boundPrefix(const char *prefix, int prefixLength) const;
    // Puts `b` in scope, marked aliased when an earlier binding in scope gives another prefix
    // its namespace name.
    void bind(Bound b);
    // Takes the bindings after the first `size` out of scope.
    void unbindTo(size_t size);
    // Starts the index of the bindings in scope, or stops it, as their number asks.
    void indexBindings();
    void addToIndex(int at);
    // Two attributes (their prefixes resolved) with different qualified names naming the same
    // namespace and local name.
    bool sameExpandedName(const Attribute &a, const Attribute &b) const;
    void pushElement(const Open &open, bool empty);   // the element just started, now current
    void popElement();

    const char *base;
    const char *cur;
    const char *end;
    const char *lastLt = nullptr;   // the last '<' of the input, or null
    const char *tokenStart = nullptr;
    bool fragment = false;
    bool rootSeen = false;
    bool rootClosed = false;
    bool pendingEnd = false;
    bool emptyElement = false;
    bool failed = false;
    bool basePreserve = false;

    Ns elemNs = Ns::None;
    const char *elemName = nullptr;
    int elemNameLength = 0;
    int elemPrefixLength = 0;

    const char *txtBegin = nullptr;
    const char *txtEnd = nullptr;

    std::vector<Open> stack;
    std::vector<Bound> bound;
    std::vector<QByteArray> decodedUris;    // namespace names written with references
    int aliasedBindings = 0;    // bindings in scope marked aliased: only then can two prefixes clash
    // Past this many bindings in scope (an element may declare thousands) they are also indexed:
    // the innermost binding of each prefix and the bindings of each namespace name, so that
    // resolving a prefix and marking a binding aliased take a look-up, not a walk through `bound`.
    // Kept until the bindings drop to half as many.
    static constexpr size_t indexedBindings = 32;
    struct NamespaceBindings
    {
        int first;              // the outermost binding of the namespace name, in `bound`
        int count;              // bindings of it in scope
        int withFirstPrefix;    // those with the first one's prefix
    };
    bool indexed = false;
    std::unordered_map<std::string_view, int> innermostBinding;
    std::unordered_map<std::string_view, NamespaceBindings> namespaceBindings;
    std::vector<Attribute> attrs;
    unsigned generation = 0;

    struct CacheEntry
    {
        const char *prefix = nullptr;
        int prefixLength = -1;
        Ns ns = Ns::None;
    };
    CacheEntry cache[8];      // direct-mapped by the prefix's first byte and length
    unsigned cacheGeneration = ~0u;

    // Content skipped before and found well-formed: what followed an element's start tag, up to
    // and including its end tag. The same bytes after a start tag of the same name, with the same
    // prefixes bound, are just as well-formed, which saves checking the run and paragraph
    // properties a document repeats over and over again tag by tag.
    struct SkippedContent
    {
        const char *bytes = nullptr;    // into the data
        int length = 0;
        int endTagLength = 0;
        const char *name = nullptr;     // the element's qualified name, into the data
        int nameLength = 0;
        unsigned generation = 0;
        int level = -1;                 // its first 16 << level bytes hash to `hash`
        std::uint64_t hash = 0;
    };
    // Direct-mapped by level and the top bits of the hash: a lookup probes one slot per level.
    // Large documents get more slots, for the more kinds of properties they hold.
    std::vector<SkippedContent> skipped;
    int skippedSlotBits = 4;
    void prepareSkipped(int size);
    // Hashes of the next 16, 32, ... 128 bytes, as many as there are bytes for; returns how many.
    int skippedHashes(std::uint64_t hashes[4]) const;
    // Right after a start tag: true, with its content and end tag consumed, when those bytes were
    // skipped and found well-formed before.
    bool replaySkipped(const std::uint64_t *hashes, int levels);
    // Right after the end tag of skipped content that started at `contentStart`.
    void rememberSkipped(const std::uint64_t *hashes, int levels, const char *contentStart, const char *name,
                         int nameLength);
    SkippedContent &skippedSlot(int level, std::uint64_t hash)
    {
        return skipped[(size_t(level) << skippedSlotBits) | size_t(hash >> (64 - skippedSlotBits))];
    }

    // Start tags read the full way and found well-formed, by their bytes. The same bytes under the
    // same bindings make the same element with the same attributes, which spares reading the
    // <w:t xml:space="preserve"> and <w:r w:rsidR="…"> a document repeats again byte by byte.
    static constexpr int seenTagAttributes = 4;
    struct SeenTag
    {
        const char *bytes = nullptr;    // from '<' to '>', into the data
        int length = 0;
        std::uint64_t key = 0;          // seenTagKey() of the bytes
        unsigned generation = ~0u;
        int nameLength = 0;
        int prefixLength = 0;
        Ns ns = Ns::None;
        std::int8_t preserve = -1;      // set by its own xml:space, or -1 to inherit
        bool empty = false;
        int attributeCount = 0;
        Attribute attributes[seenTagAttributes];   // pointing into `bytes`
    };
    static constexpr int seenTagBits = 6;
    SeenTag seenTags[1 << seenTagBits];
    // Needs 32 readable bytes at `p`; hashes those up to the first '>'.
    static std::uint64_t seenTagKey(const char *p);
    bool replaySeenTag(std::uint64_t key);
    // Right after the start tag from `tagStart` was read the full way and found well-formed.
    void rememberSeenTag(std::uint64_t key, const char *tagStart, const Open &open, std::int8_t ownPreserve, bool empty);

    QString errorFault;
    ErrorCode errorKind = ErrorCode::None;
    int errorAt = -1;
};

// Checks that [data, data+size) is UTF-8 holding only characters XML 1.0 allows; on failure
// `*badOffset` is the offset of the first bad byte and `*what` says what is wrong.
bool checkCharacters(const char *data, int size, int *badOffset, QString *what);

// Appends the character data of raw text bytes (references decoded, line ends normalised to LF)
// to `out` as UTF-16; with `offsets`, also appends for every UTF-16 unit the offset of the byte
// where its character starts, relative to `data`. Input must have passed the scanner. A CDATA
// section's content holds no references.
void decodeText(const char *data, const char *end, QString *out, std::vector<int> *offsets = nullptr,
                bool cdata = false);

// Where UTF-16 unit `unit` of the character data in [data, end) starts, as a byte offset from
// `data` (counted as decodeText counts); the end of the data for the unit after the last.
int unitOffset(const char *data, const char *end, int unit);

// The reverse for new text: & < > escaped, nothing else touched.
void appendEscaped(QByteArray *out, const QString &text, int from, int length);
void appendEscaped(QByteArray *out, const QChar *text, int length);

// 1-based line and column of a byte offset, for messages.
void lineAndColumn(const char *data, int offset, int *line, int *column);

} // namespace xml
