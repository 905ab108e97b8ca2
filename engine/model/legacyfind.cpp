/*
 * Runs Word's find and replace on a LegacyDocument. The call passes through a series of checks
 * (session running, document open, options, Replace value, special codes), each raising its own
 * message and returning 0. Only a request that clears them all reaches the document's execute, so
 * a refusal changes nothing.
 */
#include "engine/model/legacyfind.h"

#include "engine/text/specialcode.h"

LegacyFind::LegacyFind(std::shared_ptr<EngineSession> session, std::shared_ptr<LegacyDocument> document)
    : EngineObject(std::move(session)), m_document(std::move(document))
{
}

int LegacyFind::Execute(const QVariant &findText, const QVariant &matchCase, const QVariant &matchWholeWord,
                        const QVariant &matchWildcards, const QVariant &matchSoundsLike,
                        const QVariant &matchAllWordForms, const QVariant &, const QVariant &, const QVariant &format,
                        const QVariant &replaceWith, const QVariant &replace, const QVariant &matchKashida,
                        const QVariant &matchDiacritics, const QVariant &matchAlefHamza, const QVariant &matchControl)
{
    if (!checkRunning())
        return 0;
    // Tested apart from checkRunning() because checkOpen() takes a ModelDocument, and this object
    // holds a LegacyDocument.
    if (m_document->isClosed()) {
        raise(QStringLiteral("文档“%1”已关闭。").arg(m_document->name()));
        return 0;
    }
    const struct {
        const char *name;
        const QVariant &value;
    } unsupported[] = {
        {"MatchWildcards", matchWildcards}, {"MatchSoundsLike", matchSoundsLike},
        {"MatchAllWordForms", matchAllWordForms}, {"Format", format},
        {"MatchKashida", matchKashida}, {"MatchDiacritics", matchDiacritics},
        {"MatchAlefHamza", matchAlefHamza}, {"MatchControl", matchControl},
    };
    for (const auto &option : unsupported) {
        // Left-out options are invalid QVariants and read as false, so they pass.
        if (option.value.toBool()) {
            raise(QStringLiteral("查找选项 %1 暂不支持，文档未作任何修改。").arg(QLatin1String(option.name)));
            return 0;
        }
    }
    LegacyDocument::Mode mode = LegacyDocument::Mode::Find;
    // Without Replace the mode stays Find. A value such as 3 falls to the default branch and is
    // refused, but text that is not a number converts to 0 and searches only.
    if (replace.isValid()) {
        switch (replace.toInt()) {
        case 0: mode = LegacyDocument::Mode::Find; break;
        case 1: mode = LegacyDocument::Mode::ReplaceOne; break;
        case 2: mode = LegacyDocument::Mode::ReplaceAll; break;
        default:
            raise(QStringLiteral("Replace 参数无效：%1。").arg(replace.toString()));
            return 0;
        }
    }
    // LibreOffice searches plain text: codes that stand for one character go as that character,
    // the others (paragraph marks, breaks, classes, the found text) are refused, never written as typed.
    QString find;
    QString replacement;
    QString code;
    EngineStatus status = decodeCharacterCodes(findText.toString(), CodeBox::Find, &find, &code);
    // The replacement is decoded only when it will be used, so a code in it cannot block a plain
    // search. Skipping it once the find text has yielded a code keeps that first code for the
    // message below.
    if (status && code.isEmpty() && mode != LegacyDocument::Mode::Find)
        status = decodeCharacterCodes(replaceWith.toString(), CodeBox::Replace, &replacement, &code);
    if (!status) {
        raise(status.message);
        return 0;
    }
    // A code left here is one with no single-character equivalent, such as ^p; decoding itself
    // succeeded, so it needs its own refusal.
    if (!code.isEmpty()) {
        raise(QStringLiteral("旧版 .doc 文档暂不支持 Word 的特殊字符代码“%1”，文档未作任何修改。").arg(code));
        return 0;
    }
    int count = 0;
    status = m_document->execute(find, replacement, matchCase.toBool(), matchWholeWord.toBool(), mode, &count);
    if (!status) {
        raise(status.message);
        return 0;
    }
    return count;
}
