// libFuzzer target: a whole session on package bytes, as a worker runs it: open, replace-all
// (a deletion, a keyword that the seeds split across runs, markup characters), save. A document
// that opened and saved must open again and hold no keyword; a refusal is fine, a crash, a hang,
// a sanitizer report or a saved file that no longer opens is a fault.
//
// Mutations come in two kinds: the package's bytes as they are (zip structure), and one part's
// inflated XML, packed again with correct sizes and CRC, so XML-level damage reaches the engine
// past the archive's checksums.
#include "engine/document/docxdocument.h"
#include "engine/package/ziparchive.h"

#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace {

// The one file each input is written to, in a folder of this process's own. Both names live on
// the heap for good: the exit handler that removes them runs after static objects are gone.
const std::string *folderName = nullptr;
const std::string *fileName = nullptr;

void removeFiles()
{
    ::unlink(fileName->c_str());
    ::rmdir(folderName->c_str());  // only when empty: nothing else is ever removed
}

QString documentPath()
{
    if (!fileName) {
        const char *tmp = std::getenv("TMPDIR");
        folderName = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/velqor-fuzz-"
                                     + std::to_string(::getpid()));
        fileName = new std::string(*folderName + "/document.docx");
        ::mkdir(folderName->c_str(), 0700);
        std::atexit(removeFiles);
    }
    return QString::fromStdString(*fileName);
}

bool writeFile(const QString &path, const uint8_t *data, size_t size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size);
}

[[noreturn]] void fault(const char *what, const QString &detail)
{
    std::fprintf(stderr, "fuzz_session: %s: %s\n", what, detail.toLocal8Bit().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (4 << 20))
        return 0;
    const QString path = documentPath();
    if (!writeFile(path, data, size))
        return 0;
    std::shared_ptr<DocxDocument> document;
    if (!DocxDocument::open(path, &document))
        return 0;
    // The deletion comes first: it could join "key" and "word" around it.
    const struct { const char *find; const char *replace; bool matchCase; } pairs[] = {
        {"Alpha", "", false},
        {"keyword", "替换后的文字", true},
        {"&<", "\"'>", true},
    };
    for (const auto &pair : pairs) {
        bool found = false;
        FindOptions options;
        options.matchCase = pair.matchCase;
        (void)document->execute(QString::fromUtf8(pair.find), QString::fromUtf8(pair.replace), options,
                                ReplaceMode::All, &found);
    }
    const EngineStatus saved = document->save();
    if (!saved)
        return 0;
    std::shared_ptr<DocxDocument> again;
    const EngineStatus reopened = DocxDocument::open(path, &again);
    if (!reopened)
        fault("a saved document does not open again", reopened.message());
    bool found = false;
    FindOptions options;
    options.matchCase = true;
    if (again->execute(QStringLiteral("keyword"), QString(), options, ReplaceMode::None, &found) && found)
        fault("a keyword survived replace-all", path);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned int seed)
{
    if (seed % 2 == 0)
        return LLVMFuzzerMutate(data, size, maxSize);
    ZipArchive zip;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    if (!zip.open(bytes) || zip.count() == 0)
        return LLVMFuzzerMutate(data, size, maxSize);
    // Mostly the main part, where replacing happens; sometimes any other.
    int index = zip.indexOf(QStringLiteral("word/document.xml"));
    if (index < 0 || (seed / 2) % 3 == 0)
        index = int((seed / 6) % unsigned(zip.count()));
    QByteArray part;
    if (!zip.read(index, &part) || part.size() > (1 << 20))
        return LLVMFuzzerMutate(data, size, maxSize);
    const size_t used = size_t(part.size());
    part.resize(int(used + 4096));
    const size_t mutated = LLVMFuzzerMutate(reinterpret_cast<uint8_t *>(part.data()), used, used + 4096);
    part.resize(int(mutated));
    QByteArray rebuilt;
    if (!zip.rewrite({{zip.name(index), part, false}}, &rebuilt) || size_t(rebuilt.size()) > maxSize)
        return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, rebuilt.constData(), size_t(rebuilt.size()));
    return size_t(rebuilt.size());
}
