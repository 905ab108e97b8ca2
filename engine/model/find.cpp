#include "engine/model/find.h"

#include "engine/office/legacydocument.h"
#include "engine/text/specialcode.h"

Find::Find(std::shared_ptr<EngineSession> session, std::shared_ptr<OpenDocument> document)
    : EngineObject(std::move(session)), m_document(std::move(document))
{
}

Find::Find(std::shared_ptr<EngineSession> session, std::shared_ptr<LegacyDocument> document)
    : EngineObject(std::move(session)), m_legacy(std::move(document))
{
}

int Find::Execute(const QVariant &findText, const QVariant &matchCase, const QVariant &matchWholeWord,
                   const QVariant &matchWildcards, const QVariant &matchSoundsLike,
                   const QVariant &matchAllWordForms, const QVariant &, const QVariant &,
                   const QVariant &format, const QVariant &replaceWith, const QVariant &replace,
                   const QVariant &matchKashida, const QVariant &matchDiacritics, const QVariant &matchAlefHamza,
                   const QVariant &matchControl)
{
    if (!checkRunning())
        return false;
    if (m_legacy ? m_legacy->isClosed() : m_document->isClosed()) {
        raise(QStringLiteral("文档“%1”已关闭。").arg(m_legacy ? m_legacy->name() : m_document->name()));
        return false;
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
        if (option.value.toBool()) {
            raise(QStringLiteral("查找选项 %1 暂不支持，文档未作任何修改。").arg(QLatin1String(option.name)));
            return false;
        }
    }

    const int replaceCode = replace.isValid() ? replace.toInt() : 0;
    if (replaceCode < 0 || replaceCode > 2) {
        raise(QStringLiteral("Replace 参数无效：%1。").arg(replace.toString()));
        return false;
    }
    if (m_legacy)
        return executeLegacy(findText.toString(), replaceWith.toString(), matchCase.toBool(), matchWholeWord.toBool(),
                             replaceCode);
    const ReplaceMode mode = replaceCode == 2 ? ReplaceMode::All : replaceCode == 1 ? ReplaceMode::One : ReplaceMode::None;

    FindOptions options;
    options.matchCase = matchCase.toBool();
    options.matchWholeWord = matchWholeWord.toBool();
    bool found = false;
    int replaced = 0;
    const EngineStatus status =
        m_document->execute(findText.toString(), replaceWith.toString(), options, mode, &found, &replaced);
    if (!status) {
        raise(status.message());
        return false;
    }
    return mode == ReplaceMode::All ? replaced : int(found);
}

int Find::executeLegacy(const QString &findText, const QString &replaceWith, bool matchCase, bool matchWholeWord,
                        int replace)
{
    const LegacyDocument::Mode mode = replace == 2   ? LegacyDocument::Mode::ReplaceAll
                                      : replace == 1 ? LegacyDocument::Mode::ReplaceOne
                                                     : LegacyDocument::Mode::Find;
    // LibreOffice searches plain text: codes that stand for one character go as that character,
    // the others (paragraph marks, breaks, classes, the found text) are refused, never written as typed.
    QString find;
    QString replacement;
    QString code;
    EngineStatus status = decodeCharacterCodes(findText, CodeBox::Find, &find, &code);
    if (status && code.isEmpty() && mode != LegacyDocument::Mode::Find)
        status = decodeCharacterCodes(replaceWith, CodeBox::Replace, &replacement, &code);
    if (!status) {
        raise(status.message());
        return 0;
    }
    if (!code.isEmpty()) {
        raise(QStringLiteral("旧版 .doc 文档暂不支持 Word 的特殊字符代码“%1”，文档未作任何修改。").arg(code));
        return 0;
    }
    int count = 0;
    status = m_legacy->execute(find, replacement, matchCase, matchWholeWord, mode, &count);
    if (!status) {
        raise(status.message());
        return 0;
    }
    return count;
}
