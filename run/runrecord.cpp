// A run's record beside its backups: written as JSON once the run is over, read back by the history.
#include "run/runrecord.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// Raised when a field changes its meaning; a record of another version is not read.
constexpr int recordVersion = 1;

// Enums are stored as their numbers, so renumbering Step or Origin changes what records already on
// disk say; such a change needs a new recordVersion. The keys here must match those
// sessionFromJson() looks up, as a key it doesn't find is read as a default, without an error.
QJsonObject sessionToJson(const WordFailure &f)
{
    // Arguments and details pass through JSON's own types: text and true/false come back as they
    // were, but a number may return as another numeric type, so readers should convert the variant
    // rather than test its type.
    return QJsonObject{
        {QStringLiteral("documentPath"), f.documentPath},
        {QStringLiteral("step"), int(f.step)},
        {QStringLiteral("stepArguments"), QJsonArray::fromVariantList(f.stepArguments)},
        {QStringLiteral("origin"), int(f.origin)},
        {QStringLiteral("code"), f.code},
        {QStringLiteral("member"), f.member},
        {QStringLiteral("description"), f.description},
        {QStringLiteral("detail"), QJsonObject::fromVariantMap(f.detail)},
    };
}

// Reverses sessionToJson(). A missing key, or one holding another type, gives an empty text, list
// or map, or 0; for `step` and `origin` that 0 becomes whichever enumerator has the value 0.
WordFailure sessionFromJson(const QJsonObject &o)
{
    WordFailure f;
    f.documentPath = o.value(QStringLiteral("documentPath")).toString();
    f.step = WordFailure::Step(o.value(QStringLiteral("step")).toInt());
    f.stepArguments = o.value(QStringLiteral("stepArguments")).toArray().toVariantList();
    f.origin = WordFailure::Origin(o.value(QStringLiteral("origin")).toInt());
    f.code = o.value(QStringLiteral("code")).toInt();
    f.member = o.value(QStringLiteral("member")).toString();
    f.description = o.value(QStringLiteral("description")).toString();
    f.detail = o.value(QStringLiteral("detail")).toObject().toVariantMap();
    return f;
}

// Keywords and failures become arrays, which keep their order and any repeated entries.
QJsonObject outcomeToJson(const DocumentOutcome &o)
{
    QJsonArray keywords;
    for (const KeywordResult &k : o.keywords) {
        keywords.append(QJsonObject{
            {QStringLiteral("keyword"), k.keyword},
            {QStringLiteral("replacement"), k.replacement},
            {QStringLiteral("outcome"), int(k.outcome)},
            {QStringLiteral("count"), k.count},
            {QStringLiteral("elsewhere"), k.elsewhere},
        });
    }
    // The session object is written for every failure, whatever its cause, so `cause` must be
    // looked at to know whether its fields mean anything.
    QJsonArray failures;
    for (const DocumentFailure &f : o.failures) {
        failures.append(QJsonObject{
            {QStringLiteral("cause"), int(f.cause)},
            {QStringLiteral("session"), sessionToJson(f.session)},
            {QStringLiteral("path"), f.path},
            {QStringLiteral("fileError"), int(f.fileError)},
            {QStringLiteral("systemError"), f.systemError},
            {QStringLiteral("libraryReason"), f.libraryReason},
        });
    }
    return QJsonObject{
        {QStringLiteral("path"), o.path},
        {QStringLiteral("state"), int(o.state)},
        {QStringLiteral("backupKept"), o.backupKept},
        {QStringLiteral("keywords"), keywords},
        {QStringLiteral("failures"), failures},
    };
}

// Has no way to report a bad entry: whatever is missing takes its default, and only read()'s
// version check stands between a record of another layout and this function.
DocumentOutcome outcomeFromJson(const QJsonObject &o)
{
    DocumentOutcome outcome;
    outcome.path = o.value(QStringLiteral("path")).toString();
    outcome.state = DocumentOutcome::State(o.value(QStringLiteral("state")).toInt());
    outcome.backupKept = o.value(QStringLiteral("backupKept")).toBool();
    for (const QJsonValue &value : o.value(QStringLiteral("keywords")).toArray()) {
        const QJsonObject k = value.toObject();
        KeywordResult result;
        result.keyword = k.value(QStringLiteral("keyword")).toString();
        result.replacement = k.value(QStringLiteral("replacement")).toString();
        result.outcome = KeywordResult::Outcome(k.value(QStringLiteral("outcome")).toInt());
        result.count = k.value(QStringLiteral("count")).toInt();
        result.elsewhere = k.value(QStringLiteral("elsewhere")).toInt();
        outcome.keywords.append(result);
    }
    for (const QJsonValue &value : o.value(QStringLiteral("failures")).toArray()) {
        const QJsonObject f = value.toObject();
        DocumentFailure failure;
        failure.cause = DocumentFailure::Cause(f.value(QStringLiteral("cause")).toInt());
        failure.session = sessionFromJson(f.value(QStringLiteral("session")).toObject());
        failure.path = f.value(QStringLiteral("path")).toString();
        // An absent number gives 0, which is QFileDevice::NoError.
        failure.fileError = QFileDevice::FileError(f.value(QStringLiteral("fileError")).toInt());
        failure.systemError = f.value(QStringLiteral("systemError")).toInt();
        failure.libraryReason = f.value(QStringLiteral("libraryReason")).toString();
        outcome.failures.append(failure);
    }
    return outcome;
}

} // namespace

// Both write() and read() get the name here, so they can't drift apart.
QString RunRecord::fileName()
{
    return QStringLiteral("run.json");
}

// The folder must already exist, since QSaveFile makes none. `*error` is set only when this
// returns false.
bool RunRecord::write(const QString &folder, QString *error) const
{
    // Each pair is a two-element array, as in ["old","new"]; an object keyed by the first text
    // would lose the order and merge repeated keys.
    QJsonArray pairArray;
    for (const auto &pair : pairs)
        pairArray.append(QJsonArray{pair.first, pair.second});
    QJsonArray outcomeArray;
    for (const DocumentOutcome &o : outcomes)
        outcomeArray.append(outcomeToJson(o));
    const QJsonObject root{
        {QStringLiteral("version"), recordVersion},
        {QStringLiteral("time"), time.toString(Qt::ISODateWithMs)},
        {QStringLiteral("mode"), int(mode)},
        {QStringLiteral("pairs"), pairArray},
        {QStringLiteral("outcomes"), outcomeArray},
    };
    // The bytes go to a temporary file that commit() renames into place, so a write cut short
    // leaves any earlier record whole.
    QSaveFile file(QDir(folder).filePath(fileName()));
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
    // The order matters: open() creates the file, its permissions are narrowed before any text
    // goes in, and commit() is reached only once every byte was accepted. Failing earlier skips
    // commit(), and the temporary file is dropped with `file`.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("无法写入替换记录“%1”").arg(QDir::toNativeSeparators(file.fileName()));
        return false;
    }
    return true;
}

bool RunRecord::read(const QString &folder, RunRecord *record, QString *error)
{
    QFile file(QDir(folder).filePath(fileName()));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("没有替换记录“%1”").arg(QDir::toNativeSeparators(file.fileName()));
        return false;
    }
    QJsonParseError parse;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll(), &parse).object();
    // Valid JSON that isn't an object, such as [], yields an empty object here; its version reads
    // as 0, not 1, so it is refused too.
    if (parse.error != QJsonParseError::NoError || root.value(QStringLiteral("version")).toInt() != recordVersion) {
        *error = QStringLiteral("替换记录“%1”无法识别").arg(QDir::toNativeSeparators(file.fileName()));
        return false;
    }
    // Filled apart and copied out at the end, so a failed read leaves the caller's `*record` as it
    // was.
    RunRecord read;
    read.time = QDateTime::fromString(root.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    // Compared rather than cast: an absent or unknown number becomes SamePairs.
    read.mode = root.value(QStringLiteral("mode")).toInt() == PerDocument ? PerDocument : SamePairs;
    for (const QJsonValue &value : root.value(QStringLiteral("pairs")).toArray()) {
        const QJsonArray pair = value.toArray();
        // at() beyond the end gives an undefined value, so ["a"] reads as "a" paired with an empty
        // text.
        read.pairs.append(qMakePair(pair.at(0).toString(), pair.at(1).toString()));
    }
    for (const QJsonValue &value : root.value(QStringLiteral("outcomes")).toArray())
        read.outcomes.append(outcomeFromJson(value.toObject()));
    *record = read;
    return true;
}
