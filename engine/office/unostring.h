#pragma once

#include <QString>

#include <rtl/ustring.hxx>

// Text between Qt and UNO: both are UTF-16, so nothing is lost either way.
inline QString toQString(const rtl::OUString &text)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text.getStr()), text.getLength());
}

inline rtl::OUString toOUString(const QString &text)
{
    return rtl::OUString(reinterpret_cast<const sal_Unicode *>(text.utf16()), text.size());
}
