#pragma once

#include "engine/base/status.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

// A zip archive read straight from bytes in memory (libzip over a buffer that is shared, never
// copied), and the writing side: a new archive made from an old one with some entries replaced,
// where every other entry keeps its compressed data.
class ZipArchive
{
public:
    // The deflate level (libdeflate's, 0 to 12) of every entry this program writes, chosen by
    // measurement (bench_engine prints it): over the 88 readable main parts of the test corpus
    // (24.5 MiB of XML) level 1 deflates in 46 ms to 6.6% of the XML, levels 2 to 5 take 75-90%
    // longer for 2-13% less, level 6 twice as long for 5.5%, level 9 five times as long for 5.0%.
    // On a generated 6.6 MiB 200-page part level 1 takes 13 ms, level 6 29 ms, level 9 107 ms.
    // Deflating is the largest part of saving a large document and a few kilobytes more on disk
    // cost the user nothing, so the fastest level wins.
    static constexpr int deflateLevel = 1;

    // The most an entry may inflate to: the engine holds a part's text several times over while
    // editing it, and no real document's part comes near this.
    static constexpr quint64 maxInflatedSize = 256ull << 20;
    // Above `ratioCheckedFrom` bytes, an entry that inflates to more than `maxRatio` times its
    // compressed size is refused: real parts stay far below it, repetitive padding built to fill
    // memory reaches it.
    static constexpr quint64 ratioCheckedFrom = 16ull << 20;
    static constexpr quint64 maxRatio = 200;

    struct Entry
    {
        QString name;
        QByteArray data;      // uncompressed
        bool stored = false;  // written without compression
    };

    ZipArchive();
    ~ZipArchive();
    ZipArchive(ZipArchive &&) noexcept;
    ZipArchive &operator=(ZipArchive &&) noexcept;

    // Reads the central directory of the archive in `bytes` (kept, not copied) and checks that
    // every entry's local header is where the directory says. NotZip when libzip finds no zip
    // there, CorruptZip when it is damaged (the entry in `part` when one local header is wrong),
    // libzip's words in libraryReason; the archive then stays closed.
    EngineStatus open(const QByteArray &bytes);
    bool isOpen() const;
    void close();

    int count() const;
    QStringList names() const;                  // in archive order
    QString name(int index) const;
    // The entry named `name`: an exact match first, else one that differs only in ASCII case,
    // as part names compare. -1 when there is none.
    int indexOf(const QString &name) const;

    // Whether the sizes the archive declares for an entry can be true of this file (the data lies
    // within it; a stored entry's sizes agree; deflate cannot grow data more than 1032 times) and
    // stay within maxInflatedSize and maxRatio. Decided from the directory alone, before anything
    // is allocated: Ok, CorruptZip for impossible sizes, TooLarge past the limits, the entry in
    // `part` and what is wrong with it in `fault`; InvalidArgument for an index with no entry.
    EngineStatus checkSizes(int index) const;

    // The inflated bytes of an entry. Fails as checkSizes() does, or with CorruptZip (the entry in
    // `part`, libzip's or libdeflate's words in libraryReason where they have any) when it cannot
    // be inflated, does not come to its recorded size or its CRC-32 does not match.
    EngineStatus read(int index, QByteArray *out) const;
    // Whether an entry reads back whole (its sizes possible, its data inflating to its recorded
    // size and CRC-32), of any size up to what a zip can hold: an entry larger than
    // verifiedAtOnceUpTo is streamed, not held. CorruptZip as read() gives it otherwise.
    EngineStatus verify(int index) const;
    static constexpr quint64 verifiedAtOnceUpTo = 16ull << 20;
    // The entry's data exactly as stored (compressed); CorruptZip when it cannot be read.
    EngineStatus readRaw(int index, QByteArray *out) const;

    // A new archive: this one with the entries in `changes` replaced (same place in the order,
    // same timestamp) or appended when new, deflated at `level` (0 to 12; InvalidArgument for any
    // other) unless marked stored (libzip 1.7 deflates a replaced entry that was stored before,
    // even when marked stored). Every other entry is copied with its compressed data untouched.
    // SaveFailed with libzip's words when the archive cannot be made.
    EngineStatus rewrite(const QVector<Entry> &changes, QByteArray *out, int level = deflateLevel) const;

    // A new archive holding `entries` in that order; fails as rewrite() does.
    static EngineStatus build(const QVector<Entry> &entries, QByteArray *out, int level = deflateLevel);

private:
    struct Data;
    std::unique_ptr<Data> d;
};
