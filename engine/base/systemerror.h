#pragma once

#include <QString>

// The user's words for a system error number (errno) met while reading or writing a file: a
// short Chinese phrase such as "磁盘空间不足". Empty for a number with no plainer words than the
// system's own, which the caller keeps apart as the library reason.
QString systemErrorPhrase(int error);

// The system's own words for `error` (strerror), for the status's library reason.
QString systemErrorText(int error);
