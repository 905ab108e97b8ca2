#pragma once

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

    enum class OpenResult { Ok, NotZip, Corrupt };
    // Reads the central directory of the archive in `bytes` (kept, not copied) and checks that
    // every entry's local header is where the directory says. On failure `*reason` gives
    // libzip's reason and the archive stays closed.
    OpenResult open(const QByteArray &bytes, QString *reason);
    bool isOpen() const;
    void close();

    int count() const;
    QStringList names() const;                  // in archive order
    QString name(int index) const;
    // The entry named `name`: an exact match first, else one that differs only in ASCII case,
    // as part names compare. -1 when there is none.
    int indexOf(const QString &name) const;

    enum class SizeCheck { Fits, Impossible, TooLarge };
    // Whether the sizes the archive declares for an entry can be true of this file (the data lies
    // within it; a stored entry's sizes agree; deflate cannot grow data more than 1032 times) and
    // stay within maxInflatedSize and maxRatio. Decided from the directory alone, before anything
    // is allocated; for anything but Fits `*reason` says why in Chinese.
    SizeCheck checkSizes(int index, QString *reason) const;

    // The inflated bytes of an entry; false with a reason when its sizes fail checkSizes(), it
    // cannot be inflated, does not come to its recorded size or its CRC-32 does not match.
    bool read(int index, QByteArray *out, QString *reason) const;
    // Whether an entry reads back whole (its sizes possible, its data inflating to its recorded
    // size and CRC-32), of any size up to what a zip can hold: an entry larger than
    // verifiedAtOnceUpTo is streamed, not held. False with a reason otherwise.
    bool verify(int index, QString *reason) const;
    static constexpr quint64 verifiedAtOnceUpTo = 16ull << 20;
    // The entry's data exactly as stored (compressed).
    bool readRaw(int index, QByteArray *out, QString *reason) const;

    // A new archive: this one with the entries in `changes` replaced (same place in the order,
    // same timestamp) or appended when new, deflated at `level` (0 to 12; false for any other)
    // unless marked stored (libzip 1.7 deflates a replaced entry that was stored before, even when
    // marked stored). Every other entry is copied with its compressed data untouched.
    bool rewrite(const QVector<Entry> &changes, QByteArray *out, QString *reason,
                 int level = deflateLevel) const;

    // A new archive holding `entries` in that order.
    static bool build(const QVector<Entry> &entries, QByteArray *out, QString *reason,
                      int level = deflateLevel);

private:
    struct Data;
    std::unique_ptr<Data> d;
};
