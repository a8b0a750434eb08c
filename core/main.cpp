/*
 * Starts the program: prepares logging, the application's identity and translation, then shows the
 * main window maximized, runs the login step and enters the event loop.
 */
#include "core/app_setup.h"
#include "core/mainwindow.h"

#include <QApplication>
#include <QSettings>
#include <QVariant>

#include <string>

namespace {

// The organisation domain is configuration: group "application", key "organization_domain".
QString organization_domain()
{
    QSettings settings;
    return settings.value(QStringLiteral("application/organization_domain"), QStringLiteral("localhost")).toString();
}

} // namespace

int main(int argc, char *argv[])
{
    install_log_rules();
    // Qt reads the scaling attribute while the application object is constructed, so it has to be
    // set before that.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tandor"));
    QCoreApplication::setApplicationName(QStringLiteral("Didazadurare Kestor"));
    // QSettings finds its store by the organisation and application names, so both are set before
    // this read.
    QCoreApplication::setOrganizationDomain(organization_domain());
    install_qt_translation(&app);

    qRegisterMetaType<QVariant>("QVariant");
    qRegisterMetaType<std::string>("std::string");

    MainWindow window(MainWindow::make_app_file_name(QCoreApplication::applicationFilePath()));
    window.showMaximized();
    window.Authorize();
    return app.exec();
}
