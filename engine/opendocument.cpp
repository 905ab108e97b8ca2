/*
 * Keeps the edited main text in memory, with whole copies of earlier and later states on the undo
 * and redo stacks. Each change, undo or redo raises a generation number, and save() records the
 * number it wrote, which is how isSaved() knows where things stand. As undo raises it too,
 * stepping back after a save makes the document unsaved again. The file itself changes only in
 * save().
 */
#include "engine/opendocument.h"

#include <QFileInfo>
#include <QHash>

EngineStatus OpenDocument::open(const QString &path, std::shared_ptr<OpenDocument> *out)
{
    out->reset();
    std::shared_ptr<OpenDocument> document(new OpenDocument);
    EngineStatus status = Package::open(path, &document->m_package);
    if (!status)
        return status;
    QByteArray xml;
    status = document->m_package.readPart(document->m_package.mainPartName(), &xml);
    if (!status)
        return status;
    // `*out` is filled only once the package and its main part have both been read, so a
    // half-built document never reaches the caller.
    status = MainText::parse(xml, &document->m_text);
    if (!status)
        return EngineStatus::error(status.code, QStringLiteral("无法打开“%1”：%2").arg(path, status.message));
    *out = std::move(document);
    return EngineStatus::ok();
}

QString OpenDocument::fullName() const
{
    return m_package.path();
}

QString OpenDocument::name() const
{
    return QFileInfo(m_package.path()).fileName();
}

EngineStatus OpenDocument::execute(const QString &findText, const QString &replaceText,
                                   const FindOptions &options, ReplaceMode mode, bool *found)
{
    if (mode == ReplaceMode::None)
        return m_text.execute(findText, replaceText, options, mode, found);

    // The replacement works on m_text in place, so the copy has to be taken first. It joins the
    // history only when something was found and replaced.
    MainText before = m_text;
    EngineStatus status = m_text.execute(findText, replaceText, options, mode, found);
    if (status && *found) {
        m_undo.append(before);
        // The undone states no longer follow from the new text, so redoing them would discard this
        // edit.
        m_redo.clear();
        ++m_generation;
    }
    return status;
}

EngineStatus OpenDocument::save()
{
    if (isSaved())
        return EngineStatus::ok();
    QHash<QString, QByteArray> changed;
    changed.insert(m_package.mainPartName(), m_text.toXml());
    const EngineStatus status = m_package.save(changed);
    // A failed write leaves the old number, so the document still counts as changed and saving can
    // be tried again.
    if (status)
        m_savedGeneration = m_generation;
    return status;
}

// Running out of history does not take back the steps already made: undo(3) after two edits undoes
// both and returns false.
bool OpenDocument::undo(int times)
{
    bool all = true;
    for (int i = 0; i < times; ++i) {
        if (m_undo.isEmpty()) {
            all = false;
            break;
        }
        m_redo.append(m_text);
        m_text = m_undo.takeLast();
        ++m_generation;
    }
    return all;
}

bool OpenDocument::redo(int times)
{
    bool all = true;
    for (int i = 0; i < times; ++i) {
        if (m_redo.isEmpty()) {
            all = false;
            break;
        }
        m_undo.append(m_text);
        m_text = m_redo.takeLast();
        ++m_generation;
    }
    return all;
}
