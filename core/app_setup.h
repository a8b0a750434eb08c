#pragma once
// Start-up steps of the application object that belong to no window: the diagnostic output and Qt's own texts.

#include <QString>

class QCoreApplication;

// The program's debug output ("kestor.*" categories) is off unless QT_LOGGING_RULES switches it on, for example
// QT_LOGGING_RULES="kestor.connection.debug=true"; warnings and errors always show.
void install_log_rules();

// Loads Qt's own Russian texts (buttons, file dialogs) from `folder`, or from Qt's translation folder when it is
// empty, and installs them in the application; false when no translation was found.
bool install_qt_translation(QCoreApplication *app, const QString &folder = QString());
