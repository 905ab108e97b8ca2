// libFuzzer target: the XML scanner alone, over a whole part (reading every element, or skipping
// some) and over the fragments of a part that scanned clean. Any crash, hang or sanitizer report
// is a fault; so is a scanner that moves backwards or past its input, fails without saying why,
// or refuses a fragment of a part it accepted.
#include "engine/xml/xmlscanner.h"

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

void scan(xml::Scanner &scanner, int size, bool skipSome)
{
    int last = 0;
    int starts = 0;
    for (;;) {
        xml::Scanner::Token token = scanner.next();
        if (token == xml::Scanner::StartElement && skipSome && (++starts % 3) == 0)
            token = scanner.skipElement();
        if (scanner.tokenEnd() < last || scanner.tokenEnd() > size)
            std::abort();
        last = scanner.tokenEnd();
        if (token == xml::Scanner::Error) {
            if (scanner.status().message().isEmpty() || scanner.errorOffset() < 0)
                std::abort();
            return;
        }
        if (token == xml::Scanner::EndOfInput)
            return;
        if (token == xml::Scanner::StartElement) {
            for (const xml::Attribute &attribute : scanner.attributes()) {
                if (attribute.valueLength < 0 || attribute.nameLength <= 0)
                    std::abort();
            }
            (void)scanner.bindings();
        }
    }
}

// A fragment is always cut from a checked document, with the prefixes and xml:space in effect
// where it stands: every element of a part that scanned clean is read again on its own, from a
// copy of exactly its bytes (so a read past its end is caught), and must scan clean again.
void scanFragments(const char *text, int length)
{
    struct Cut
    {
        int begin;
        int end;
        xml::Bindings inScope;
        bool preserve;
    };
    std::vector<Cut> open;
    std::vector<Cut> cuts;
    xml::Scanner scanner(text, length);
    for (xml::Scanner::Token token = scanner.next(); token != xml::Scanner::EndOfInput; token = scanner.next()) {
        if (token == xml::Scanner::Error)
            return;
        if (token == xml::Scanner::StartElement) {
            open.push_back({scanner.tokenBegin(), 0, scanner.parentBindings(), scanner.parentPreserveSpace()});
        } else if (token == xml::Scanner::EndElement && !open.empty()) {
            if (cuts.size() < 32) {
                cuts.push_back(std::move(open.back()));
                cuts.back().end = scanner.tokenEnd();
            }
            open.pop_back();
        }
    }
    for (const Cut &cut : cuts) {
        const std::vector<char> bytes(text + cut.begin, text + cut.end);
        xml::Scanner fragment(bytes.data(), int(bytes.size()), cut.inScope, cut.preserve);
        for (xml::Scanner::Token token = fragment.next(); token != xml::Scanner::EndOfInput; token = fragment.next()) {
            if (token == xml::Scanner::Error)
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0 || size > (1 << 20))
        return 0;
    // The first byte picks the mode, so one corpus serves all three.
    const char *text = reinterpret_cast<const char *>(data) + 1;
    const int length = int(size - 1);
    switch (data[0] % 3) {
    case 0: {
        xml::Scanner scanner(text, length);
        scan(scanner, length, false);
        break;
    }
    case 1: {
        xml::Scanner scanner(text, length);
        scan(scanner, length, true);
        break;
    }
    default:
        scanFragments(text, length);
        break;
    }
    return 0;
}
