#pragma once

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// Small .docx packages for tests, written with libzip. A test names only the parts it cares
// about; the rest is filled in:
// - "[Content_Types].xml": Defaults for rels, xml and common images, an Override for the main
//   part and for every well-known part the test gives (styles, settings, numbering, footnotes,
//   endnotes, comments, headerN, footerN, fontTable, webSettings, theme, docProps core/app);
// - "_rels/.rels": the officeDocument relationship to the main part (and docProps when given);
// - the main part: one paragraph "Hello world";
// - "word/_rels/document.xml.rels" (for the default main part): a relationship to every
//   well-known word/ part given, with Id "rId_<name without .xml>", e.g. rId_header1 for
//   word/header1.xml, so a sectPr can refer to a header as r:id="rId_header1".
// A part given by the test always wins over a default.
struct DocxFixtureOptions
{
    QString mainPart = QStringLiteral("word/document.xml");
    QSet<QString> storedParts;    // written STORED (no compression)
    bool allStored = false;
    QStringList leaveOut;         // default parts not to add, e.g. "_rels/.rels"
    QStringList order;            // entries written first, in this order; the others follow by name
};

namespace DocxFixture {

// A main part around `bodyXml` (the content of w:body), with the usual namespaces declared:
// w, r, wp, a, pic, mc, w14, wps, v, o, m.
QByteArray document(const QByteArray &bodyXml);
// <w:p><w:r><w:t xml:space="preserve">text</w:t></w:r></w:p> with the text escaped.
QByteArray paragraph(const QString &text);

// Writes the package to `path` (its folder is created). False, with a warning on the test log,
// when it cannot.
bool write(const QString &path, const QMap<QString, QByteArray> &parts = {},
           const DocxFixtureOptions &options = {});

} // namespace DocxFixture
