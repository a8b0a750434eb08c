#include "core/mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Tandor");
    QCoreApplication::setApplicationName("Didazadurare Kestor");

    MainWindow window;
    window.showMaximized();
    return app.exec();
}
