/*
 * Builds flat ODF text for tests to convert into Word documents, and inspects Linux's /proc to see
 * which office processes and sockets exist. The process search matches a pipe name carrying the
 * owner's pid, then passes each hit through the same liveness test that callers use directly. No
 * state is kept between calls, so each answer is a snapshot that may be outdated once returned.
 */
#include "officefixtures.h"

#include <QDir>
#include <QFile>
#include <QSet>

// Arguments are inserted as raw XML, so callers must pass well-formed, escaped markup. Each piece
// fills its own literal before being appended, so a "%1" inside the caller's text is not taken as
// a placeholder.
QByteArray flatOdt(const QString &body, const QString &header, const QString &footer, const QString &settings)
{
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
        " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
        " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
        " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
        " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
        " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
        " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
        " xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\""
        " office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.text\">\n");
    if (!settings.isEmpty())
        xml += QStringLiteral("<office:settings><config:config-item-set config:name=\"ooo:configuration-settings\">%1"
                              "</config:config-item-set></office:settings>\n")
                   .arg(settings);
    // Body markup can refer to the bold style "B"; "pm1" must match the master page below.
    xml += QStringLiteral("<office:automatic-styles><style:page-layout style:name=\"pm1\"/>"
                          "<style:style style:name=\"B\" style:family=\"text\"><style:text-properties fo:font-weight=\"bold\"/></style:style>"
                          "</office:automatic-styles>\n");
    xml += QStringLiteral("<office:master-styles><style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\">");
    if (!header.isEmpty())
        xml += QStringLiteral("<style:header><text:p>%1</text:p></style:header>").arg(header);
    if (!footer.isEmpty())
        xml += QStringLiteral("<style:footer><text:p>%1</text:p></style:footer>").arg(footer);
    xml += QStringLiteral("</style:master-page></office:master-styles>\n");
    xml += QStringLiteral("<office:body><office:text>%1</office:text></office:body></office:document>\n").arg(body);
    return xml.toUtf8();
}

QList<qint64> ourOfficeProcesses(qint64 ownerPid)
{
    QList<qint64> found;
    // The closing dash keeps owner 12 from matching the pipe of owner 123.
    const QByteArray pipe = "velqorword-" + QByteArray::number(ownerPid) + '-';
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(pipe) && processRunning(pid))
            found << pid;
    }
    return found;
}

QStringList listeningSocketPaths(qint64 pid)
{
    QSet<QByteArray> inodes;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    // Socket links point at no real path, so QDir::System is needed to list them.
    for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray target = QFile::symLinkTarget(fds + QLatin1Char('/') + fd).toUtf8();
        // symLinkTarget returns an absolute path, so the marker is searched for:
        // "/proc/42/fd/socket:[9137]" yields 9137.
        const int open = target.indexOf("socket:[");
        if (open >= 0)
            inodes.insert(target.mid(open + 8).chopped(1));
    }
    QStringList paths;
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return paths;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Field 6 is the inode and field 7 the path; unnamed sockets lack the latter, and abstract
        // names do not start with a slash.
        if (fields.size() >= 8 && inodes.contains(fields.at(6)) && fields.at(7).startsWith('/'))
            paths << QFile::decodeName(fields.at(7));
    }
    paths.removeDuplicates();
    return paths;
}

bool processRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The command name may itself contain parentheses or spaces, so the last one counts: in "42
    // (soffice) Z 1" it is at 11 and the state at 13.
    const int close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) != 'Z' && line.at(close + 2) != 'X';
}
