#pragma once

// One "Word.Application" session as the program's worker drives it, keeping every failure raised.
// Header-only: only tests that link the automation library include it.

#include "automation/automationobject.h"

#include <QStringList>
#include <QVariant>

class WordSession
{
public:
    WordSession() : word(QStringLiteral("Word.Application"))
    {
        QObject::connect(&word, &AutomationSignals::exception,
                         [this](int, const QString &, const QString &description, const QString &) {
                             errors << description;
                         });
    }
    ~WordSession() { word.dynamicCall("Quit(bool)", false); }

    AutomationObject *open(const QString &path)
    {
        AutomationObject *documents = word.querySubObject("Documents");
        return documents ? documents->querySubObject("Open(QString)", path) : nullptr;
    }
    // Word's case-sensitive replace-all over the document's content; its count of replacements.
    int replaceAll(AutomationObject *document, const QString &findText, const QString &replaceText)
    {
        AutomationObject *content = document->querySubObject("Content");
        AutomationObject *find = content ? content->querySubObject("Find") : nullptr;
        if (!find)
            return -1;
        QList<QVariant> args = {findText, true, false, false, false, false, true, 1, false, replaceText, 2,
                                      false, false, false, false};
        return find->dynamicCall("Execute(string,bool,bool,bool,bool,bool,bool,int,bool,string,int,bool,bool,bool,bool)",
                                 args)
            .toInt();
    }
    void save(AutomationObject *document) { document->dynamicCall("Save()"); }

    AutomationObject word;
    QStringList errors;
};
