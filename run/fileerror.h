#pragma once

#include <QFileDevice>
#include <QString>

// The user's words for why reading or writing a file failed: from the system's error number when
// it says more, else from Qt's code for the failure. Never the system's or Qt's own (English)
// text, which a caller keeps apart for a log. Empty when neither says anything useful.
QString fileErrorPhrase(QFileDevice::FileError error, int systemError);
