#include "engine/model/find.h"

Find::Find(std::shared_ptr<EngineSession> session, std::shared_ptr<OpenDocument> document)
    : EngineObject(std::move(session)), m_document(std::move(document))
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
    if (m_document->isClosed()) {
        raise(QStringLiteral("文档“%1”已关闭。").arg(m_document->name()));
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

    ReplaceMode mode = ReplaceMode::None;
    if (replace.isValid()) {
        switch (replace.toInt()) {
        case 0: mode = ReplaceMode::None; break;
        case 1: mode = ReplaceMode::One; break;
        case 2: mode = ReplaceMode::All; break;
        default:
            raise(QStringLiteral("Replace 参数无效：%1。").arg(replace.toString()));
            return false;
        }
    }

    FindOptions options;
    options.matchCase = matchCase.toBool();
    options.matchWholeWord = matchWholeWord.toBool();
    bool found = false;
    int replaced = 0;
    const EngineStatus status =
        m_document->execute(findText.toString(), replaceWith.toString(), options, mode, &found, &replaced);
    if (!status) {
        raise(status.message);
        return false;
    }
    return mode == ReplaceMode::All ? replaced : int(found);
}
