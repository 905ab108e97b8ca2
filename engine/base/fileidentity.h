#pragma once

#include <QtGlobal>

#include <sys/stat.h>

// What tells one version of a file from another without reading it: the file system's device
// and inode, the size and the modification time to the nanosecond. Another program that saves
// over the document (a new file renamed in place, or the old one rewritten) changes at least one.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;  // -1: no file known
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;

    bool isValid() const { return size >= 0; }
    bool operator==(const FileIdentity &o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modifiedSeconds == o.modifiedSeconds
               && modifiedNanoseconds == o.modifiedNanoseconds;
    }
    bool operator!=(const FileIdentity &o) const { return !(*this == o); }

    // The identity that a stat() result describes.
    static FileIdentity of(const struct stat &st)
    {
        FileIdentity id;
        id.device = quint64(st.st_dev);
        id.inode = quint64(st.st_ino);
        id.size = qint64(st.st_size);
        id.modifiedSeconds = qint64(st.st_mtim.tv_sec);
        id.modifiedNanoseconds = qint64(st.st_mtim.tv_nsec);
        return id;
    }
};
