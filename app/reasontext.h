#pragma once

#include <QString>
#include <QStringList>

// The one sentence the result report gives for a failed document, built from what its worker
// reported: each reason once, in Chinese, without the document's path (the report names the
// document beside it) and without speaking of a Word program. Empty failures give empty text.
QString plainReason(const QStringList &failures, const QString &documentPath);
