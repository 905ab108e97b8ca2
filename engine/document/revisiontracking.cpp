// Reading a document's change tracking setting and naming its revisions.
#include "engine/document/revisiontracking.h"

#include "engine/xml/xmlscanner.h"

#include <QDateTime>

#include <pwd.h>
#include <unistd.h>

// Scans the relationships for the first internal one whose type ends in /settings and resolves its
// target against the folder of the main part. Malformed XML ends the scan with an empty name, just
// as finding nothing does.
QString settingsPartName(const QString &mainPartName, const QByteArray &relationships)
{
    xml::Scanner s(relationships.constData(), relationships.size());
    for (;;) {
        const xml::Scanner::Token token = s.next();
        if (token == xml::Scanner::Error || token == xml::Scanner::EndOfInput)
            return QString();
        if (token != xml::Scanner::StartElement || !s.localIs("Relationship"))
            continue;
        const xml::Attribute *type = s.attribute(xml::Ns::None, "Type");
        const xml::Attribute *target = s.attribute(xml::Ns::None, "Target");
        const xml::Attribute *mode = s.attribute(xml::Ns::None, "TargetMode");
        if (!type || !target || (mode && mode->valueIs("External")))
            continue;
        const QByteArray typeValue(type->value, type->valueLength);
        // Only the end of the type is compared, so the transitional and strict forms of the
        // relationship namespace both match.
        if (!typeValue.endsWith("/settings"))
            continue;
        const QString path = QString::fromUtf8(target->value, target->valueLength);
        if (path.startsWith(QLatin1Char('/')))
            return path.mid(1);
        // A relative target starts from the main part's folder: for word/document.xml the segments
        // begin as "word", and the target settings.xml gives word/settings.xml.
        const int slash = mainPartName.lastIndexOf(QLatin1Char('/'));
        QStringList segments = slash < 0 ? QStringList() : mainPartName.left(slash).split(QLatin1Char('/'));
        for (const QString &segment : path.split(QLatin1Char('/'))) {
            if (segment == QLatin1String(".."))
                segments.removeLast();
            else if (segment != QLatin1String(".") && !segment.isEmpty())
                segments.append(segment);
        }
        return segments.join(QLatin1Char('/'));
    }
}

bool tracksRevisions(const QByteArray &settings)
{
    xml::Scanner s(settings.constData(), settings.size());
    for (;;) {
        const xml::Scanner::Token token = s.next();
        if (token == xml::Scanner::Error || token == xml::Scanner::EndOfInput)
            return false;
        // The depth test keeps an element of the same name nested further down from switching
        // tracking on.
        if (token != xml::Scanner::StartElement || s.depth() != 2 || s.ns() != xml::Ns::Word
            || !s.localIs("trackRevisions"))
            continue;
        const xml::Attribute *value = s.attribute(xml::Ns::Word, "val");
        // The element's mere presence means on; only false, 0 or off in w:val turns it off.
        return !value || !(value->valueIs("false") || value->valueIs("0") || value->valueIs("off"));
    }
}

std::int64_t largestId(const QByteArray &xml)
{
    // Every kind of annotation Word numbers (revisions, comments, bookmarks...) names its number
    // w:id; other vocabularies' ids are unprefixed or not numbers. A larger number than needed
    // does no harm.
    std::int64_t largest = -1;
    const char *s = xml.constData();
    const int n = xml.size();
    // The colon belongs to the search text, so an unprefixed id= is passed over. This is a plain
    // byte search, which needs no well-formed XML.
    for (int at = xml.indexOf(":id=", 0); at >= 0; at = xml.indexOf(":id=", at + 4)) {
        int k = at + 4;
        if (k >= n || (s[k] != '"' && s[k] != '\''))
            continue;
        ++k;
        std::int64_t value = 0;
        int digits = 0;
        // Eighteen digits always fit in 64 bits. A longer number leaves the loop while still on a
        // digit, fails the quote test below and is ignored, as "12a" is.
        while (k < n && s[k] >= '0' && s[k] <= '9' && digits < 18) {
            value = value * 10 + (s[k] - '0');
            ++k;
            ++digits;
        }
        if (digits > 0 && k < n && (s[k] == '"' || s[k] == '\''))
            largest = std::max(largest, value);
    }
    return largest;
}

QString revisionAuthor()
{
    // sysconf gives -1 when the system states no limit, hence the fallback size.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(int(size > 0 ? size : 16384), Qt::Uninitialized);
    struct passwd entry;
    struct passwd *found = nullptr;
    // A missing account also returns 0, with found left null, so both are tested. The strings in
    // entry point into buffer, which must outlive their conversion.
    if (getpwuid_r(getuid(), &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found) {
        // The full name is the first field of the comment, as finger and chfn keep it.
        const QString fullName = QString::fromLocal8Bit(found->pw_gecos ? found->pw_gecos : "")
                                     .section(QLatin1Char(','), 0, 0)
                                     .trimmed();
        if (!fullName.isEmpty())
            return fullName;
        const QString login = QString::fromLocal8Bit(found->pw_name ? found->pw_name : "").trimmed();
        if (!login.isEmpty())
            return login;
    }
    return QStringLiteral("VelqorWORD");
}

QString revisionDate()
{
    // Converting from UTC makes the ISO text end in Z.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}
