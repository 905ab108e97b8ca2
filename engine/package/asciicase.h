#pragma once

#include <QString>

// Part and entry names compare without regard to ASCII case only (Unicode letters stay as they
// are), so they are looked up by this lower-case key.
inline QString lowerAscii(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return result;
}
