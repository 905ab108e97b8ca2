#pragma once

class QCoreApplication;
class QLocale;

// Installs Qt's own translation (qtbase_<language>.qm from Qt's translations folder) for
// `locale` on `app`, so the file dialogs and standard buttons speak the window's language.
// False, with nothing installed, when that folder has no file for the locale.
bool installQtTranslation(QCoreApplication *app, const QLocale &locale);
