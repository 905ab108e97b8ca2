#pragma once

#include <QString>

// Finds one text again and again in UTF-16 text, as QString::indexOf does (exact code units).
// Every place where the text holds the pattern's first and last unit the right distance apart
// is tried, eight places at a time with SSE2; the keywords users replace are short, where that
// beats Boyer-Moore, whose skips stay short too.
class TextSearcher
{
public:
    explicit TextSearcher(const QString &pattern);

    // The first occurrence in [text, text + size) starting at or after `from`; -1 when none.
    int indexIn(const QChar *text, int size, int from) const;

private:
    QString m_pattern;
};
