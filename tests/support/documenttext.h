#pragma once

// Reads a document back through whatever serves "Word.Application" (the built-in engine, once a
// test has registered it), changing nothing. Header-only, because only tests that link the
// automation library may include it.

#include "automation/automationobject.h"

#include <QString>

// The document's main text as Word's Content.Text gives it, each paragraph ended by '\r';
// "<cannot open>" when the document cannot be opened.
inline QString documentText(const QString &path)
{
    AutomationObject word(QStringLiteral("Word.Application"));
    AutomationObject *documents = word.querySubObject("Documents");
    AutomationObject *document = documents ? documents->querySubObject("Open(QString)", path) : nullptr;
    AutomationObject *content = document ? document->querySubObject("Content") : nullptr;
    const QString text = content ? content->property("Text").toString() : QStringLiteral("<cannot open>");
    word.dynamicCall("Quit(bool)", false);
    return text;
}
