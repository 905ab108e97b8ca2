/*
 * Holds a document's current state and its edit history between reading the package and writing it
 * back. Edits act on m_text or m_parts and are then recorded as steps, and readPart() and
 * changedParts() lay those edits over the package's stored bytes. Undo and redo both go through
 * moveTo(), which rebuilds a state from the nearest snapshot or the opened XML by doing
 * replacements again. m_generation grows with each recorded step and each move through the
 * history, and comparing it with the generation last saved tells whether there is something to
 * write.
 */
#include "engine/document/docxdocument.h"

#include "engine/base/atomicfile.h"
#include "engine/document/revisiontracking.h"
#include "engine/package/ziparchive.h"

#include <QFileInfo>

EngineStatus DocxDocument::open(const QString &path, std::shared_ptr<DocxDocument> *out)
{
    // Cleared first and set only at the end, so an early return leaves the caller with null and
    // not with a half-read document.
    out->reset();
    std::shared_ptr<DocxDocument> document(new DocxDocument);
    EngineStatus status = Package::open(path, &document->m_package);
    if (!status)
        return status;
    QByteArray xml;
    status = document->m_package.readPart(document->m_package.mainPartName(), &xml);
    if (!status)
        return status.during(EngineStatus::Action::Open).inFile(path);
    status = MainText::parse(xml, &document->m_text);
    if (!status)
        return status.during(EngineStatus::Action::Open).inFile(path).inPart(document->m_package.mainPartName());
    // Kept for the whole session: moveTo() parses it when no snapshot precedes the wanted step,
    // and changedParts() compares the current main part with it.
    document->m_openedXml = xml;
    *out = std::move(document);
    return EngineStatus::ok();
}

EngineStatus DocxDocument::blank(const QString &name, std::shared_ptr<DocxDocument> *out)
{
    out->reset();
    std::shared_ptr<DocxDocument> document(new DocxDocument);
    document->m_package = Package::blank();
    document->m_untitledName = name;
    QByteArray xml;
    // An empty main part name means the template gave no usable package, so reading a part is not
    // tried and the error skips the parse below.
    EngineStatus status = document->m_package.mainPartName().isEmpty()
        ? EngineStatus::error(EngineStatus::Unsupported, QStringLiteral("空白文档模板无法生成")).during(EngineStatus::Action::Create)
        : document->m_package.readPart(document->m_package.mainPartName(), &xml);
    if (status)
        status = MainText::parse(xml, &document->m_text);
    if (!status)
        return status;
    document->m_openedXml = xml;
    *out = std::move(document);
    return EngineStatus::ok();
}

QString DocxDocument::fullName() const
{
    return hasFile() ? m_package.path() : m_untitledName;
}

QString DocxDocument::name() const
{
    return hasFile() ? QFileInfo(m_package.path()).fileName() : m_untitledName;
}

QStringList DocxDocument::partNames() const
{
    QStringList names = m_package.partNames();
    for (auto it = m_parts.cbegin(); it != m_parts.cend(); ++it) {
        // Compared without regard to case, so a changed part whose name differs from the package's
        // only in case is not listed twice.
        if (!names.contains(it.key(), Qt::CaseInsensitive))
            names.append(it.key());
    }
    return names;
}

EngineStatus DocxDocument::readPart(const QString &name, QByteArray *out) const
{
    // The lookup order matters: the main part comes from the edited text, then parts changed by
    // edits, and only then the stored package. Asking the package first would return bytes from
    // before the edits.
    if (name == m_package.mainPartName()) {
        *out = m_text.toXml();
        return EngineStatus::ok();
    }
    const auto changed = m_parts.constFind(name);
    if (changed != m_parts.cend()) {
        *out = changed.value();
        return EngineStatus::ok();
    }
    return m_package.readPart(name, out);
}

RevisionMarks *DocxDocument::revisionMarks()
{
    if (m_tracking < 0) {
        // Read once, when the first replacement needs it: a document that is only searched, or
        // does not track changes, pays for one small part at most.
        m_tracking = 0;
        const QString main = m_package.mainPartName();
        const int slash = main.lastIndexOf(QLatin1Char('/'));
        // For "word/document.xml" the slash is at 4, which gives "word/_rels/document.xml.rels".
        // For a name without a slash, lastIndexOf() gives -1, so left(0) is empty and mid(0) is
        // the whole name.
        const QString rels = main.left(slash + 1) + QStringLiteral("_rels/") + main.mid(slash + 1) + QStringLiteral(".rels");
        QByteArray relationships;
        QByteArray settings;
        const QString settingsName = partNames().contains(rels) && readPart(rels, &relationships)
            ? settingsPartName(main, relationships)
            : QString();
        if (!settingsName.isEmpty() && readPart(settingsName, &settings) && tracksRevisions(settings)) {
            m_tracking = 1;
            // Above every number the document's parts hold, whatever kind of annotation has it.
            std::int64_t largest = largestId(m_text.toXml());
            for (const QString &name : partNames()) {
                QByteArray xml;
                if (name != main && name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) && readPart(name, &xml))
                    largest = std::max(largest, largestId(xml));
            }
            m_revisions.author = revisionAuthor();
            // With 41 as the largest id found, the first revision gets 42. Undo does not set this
            // number back, because moveTo() works on the copy kept in the step.
            m_revisions.nextId = largest + 1;
        }
    }
    if (m_tracking != 1)
        return nullptr;
    // One replacement's revisions share its moment, as Word's Replace All does.
    m_revisions.date = revisionDate();
    return &m_revisions;
}

EngineStatus DocxDocument::execute(const QString &findText, const QString &replaceText,
                                   const FindOptions &options, ReplaceMode mode, bool *found, int *replaced)
{
    RevisionMarks *revisions = mode == ReplaceMode::None ? nullptr : revisionMarks();
    // Copied before the replacement runs, since execute() gets a pointer to the live marks;
    // redoing the step must start from these values to give the same revisions.
    const RevisionMarks before = revisions ? *revisions : RevisionMarks();
    const EngineStatus status = m_text.execute(findText, replaceText, options, mode, found, replaced, revisions);
    // A plain search, a failed call or one without a match adds no step, so undo never spends a
    // turn on something that changed nothing.
    if (status && *found && mode != ReplaceMode::None) {
        Step step;
        step.findText = findText;
        step.replaceText = replaceText;
        step.options = options;
        step.mode = mode;
        step.tracked = revisions != nullptr;
        step.revisions = before;
        record(step);
    }
    return status;
}

EngineStatus DocxDocument::edit(const QByteArray &mainXml, const QHash<QString, QByteArray> &parts)
{
    // Parsed into a local first: if the new XML is rejected, the text, the parts and the history
    // all stay as they were.
    MainText text;
    const EngineStatus status = MainText::parse(mainXml, &text);
    if (!status)
        return status;
    m_text = text;
    // The new XML may bring or drop headers, notes or text boxes, so stories() has to look again.
    m_storiesKnown = false;
    for (auto it = parts.cbegin(); it != parts.cend(); ++it)
        m_parts.insert(it.key(), it.value());
    Step step;
    step.isSnapshot = true;
    step.text = m_text;
    step.parts = m_parts;
    record(step);
    return EngineStatus::ok();
}

void DocxDocument::record(const Step &step)
{
    // A new step leaves nothing to redo.
    m_steps.resize(m_applied);
    // Steps past m_applied were cut off above, so the new step lands at index m_applied and the
    // counter then takes it in.
    m_steps.append(step);
    ++m_applied;
    ++m_generation;
}

// Builds the wanted state in local copies. Going forward starts from the current state; going back
// starts from an earlier known state and does the later replacements again.
bool DocxDocument::moveTo(int count)
{
    int from = m_applied;
    MainText text = m_text;
    QHash<QString, QByteArray> parts = m_parts;
    if (count < m_applied) {
        // Back to the last snapshot at or before `count`, or to the document as opened.
        from = count;
        // Example: steps 0, 2 and 3 are replacements, step 1 is a snapshot, and `count` goes from
        // 4 to 3. `from` drops to 2, where step 1 supplies the state, and only step 2 is done
        // again.
        while (from > 0 && !m_steps.at(from - 1).isSnapshot)
            --from;
        if (from > 0) {
            text = m_steps.at(from - 1).text;
            parts = m_steps.at(from - 1).parts;
        } else {
            parts.clear();
            if (!MainText::parse(m_openedXml, &text))
                return false;
        }
    }
    for (int i = from; i < count; ++i) {
        const Step &step = m_steps.at(i);
        if (step.isSnapshot) {
            text = step.text;
            parts = step.parts;
            continue;
        }
        bool found = false;
        // A tracked replacement done again is recorded as it was the first time.
        RevisionMarks revisions = step.revisions;
        if (!text.execute(step.findText, step.replaceText, step.options, step.mode, &found, nullptr,
                          step.tracked ? &revisions : nullptr))
            return false;
    }
    // Members change only once every step has been redone, so a failure above leaves the document
    // as it was.
    m_text = text;
    m_parts = parts;
    m_storiesKnown = false;
    // Adds the distance in either direction, never subtracts. Saved at 3, one edit makes 4 and its
    // undo makes 5, so the document counts as unsaved. A move of zero steps changes nothing.
    m_generation += qAbs(count - m_applied);
    m_applied = count;
    return true;
}

QHash<QString, QByteArray> DocxDocument::changedParts() const
{
    // Parts an edit changed stay in the set after a save: writing them again writes the same bytes.
    QHash<QString, QByteArray> changed = m_parts;
    // The main part is written anew only when its text changed: an edit elsewhere (a header, a
    // note) leaves its stored bytes as they were.
    const QByteArray main = m_text.toXml();
    // The byte comparison also catches a main part replaced through edit(), whatever isModified()
    // says of the newly parsed text.
    if (m_text.isModified() || main != m_openedXml)
        changed.insert(m_package.mainPartName(), main);
    return changed;
}

EngineStatus DocxDocument::save()
{
    if (isSaved())
        return EngineStatus::ok();
    const EngineStatus status = m_package.save(changedParts());
    if (status)
        m_savedGeneration = m_generation;
    // Generations start at 0 and only grow, so -1 matches none of them and unchangedSaveFailure()
    // then reports ok.
    m_failedGeneration = status ? -1 : m_generation;
    m_saveFailure = status;
    return status;
}

EngineStatus DocxDocument::saveAs(const QString &path)
{
    const EngineStatus status = m_package.saveAs(path, changedParts());
    if (status)
        m_savedGeneration = m_generation;
    return status;
}

EngineStatus DocxDocument::writeCopy(const QString &path) const
{
    const auto failed = [&](EngineStatus status) {
        status.target = path;
        return status.during(EngineStatus::Action::SaveCopy).inFile(fullName());
    };
    QVector<ZipArchive::Entry> entries;
    const QStringList names = partNames();
    for (const QString &name : names) {
        ZipArchive::Entry entry;
        entry.name = name;
        const EngineStatus status = readPart(name, &entry.data);
        if (!status)
            return failed(status);
        entries.append(entry);
    }
    QByteArray bytes;
    EngineStatus status = ZipArchive::build(entries, &bytes);
    if (status)
        status = writeFileAtomically(path, bytes);
    return status ? status : failed(status);
}

bool DocxDocument::undo(int times)
{
    const int available = m_applied;
    // Clamped to what exists: with 2 steps in effect, undo(5) takes back both and still returns
    // false, because 5 is more than 2. A negative count moves nothing.
    if (!moveTo(m_applied - qBound(0, times, available)))
        return false;
    return times <= available;
}

bool DocxDocument::redo(int times)
{
    // Steps kept but not in effect: with 5 recorded and 3 applied, 2 can be redone.
    const int available = m_steps.size() - m_applied;
    if (!moveTo(m_applied + qBound(0, times, available)))
        return false;
    return times <= available;
}
