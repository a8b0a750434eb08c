/*
 * Sets the default log filter and installs Qt's Russian texts, two start-up steps that do not
 * depend on each other.
 */
#include "core/app_setup.h"

#include "core/core_log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

void install_log_rules()
{
    // Rules given here rank below QT_LOGGING_RULES and the configuration files named by QT_LOGGING_CONF.
    QLoggingCategory::setFilterRules(QStringLiteral("kestor.*.debug=false"));
}

bool install_qt_translation(QCoreApplication *app, const QString &folder)
{
    const QString from = folder.isEmpty() ? QLibraryInfo::location(QLibraryInfo::TranslationsPath) : folder;
    // The application is the parent and so deletes the translator; installTranslator takes no
    // ownership, and the object must outlive its use.
    auto *translator = new QTranslator(app);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          from)) {
        qCWarning(lcCore) << "Qt's Russian translation (qtbase_ru) not found in" << from;
        // A failed translator would otherwise stay a child of the application until exit.
        delete translator;
        return false;
    }
    app->installTranslator(translator);
    return true;
}
