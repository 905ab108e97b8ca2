#pragma once

#include "engine/base/status.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// Whether a document tracks changes, and who and when its revisions are by.

// The name of the settings part the main part `mainPartName` refers to, from the main part's
// relationships `relationships` (its .rels part); empty when there is none.
QString settingsPartName(const QString &mainPartName, const QByteArray &relationships);

// Whether the settings part `settings` switches change tracking on (w:trackRevisions, not set
// to false); false for anything unreadable.
bool tracksRevisions(const QByteArray &settings);

// The largest number any prefixed id attribute (w:id) holds in `xml`, or -1.
std::int64_t largestId(const QByteArray &xml);

// The user's name as the system has it (the full name of the account, else its login name),
// else "VelqorWORD".
QString revisionAuthor();

// The current time as a revision's date: UTC, ISO 8601 without fractions.
QString revisionDate();
