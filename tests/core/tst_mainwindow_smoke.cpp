/*
 * Builds the real main window, waits until it is exposed and compares its title, with no meter
 * link involved.
 */
#include "core/mainwindow.h"
#include "core/message_boxes.h"

#include <QtTest>

namespace tst_mainwindow_smoke {

// The main window opens offscreen with whatever settings the store holds.
class TestMainWindowSmoke : public QObject
{
    Q_OBJECT
private slots:
    void opensOffscreen()
    {
        // A default-constructed QSettings finds its store by these two names, so they are set
        // before the window is built.
        QCoreApplication::setOrganizationName(QStringLiteral("Tandor"));
        QCoreApplication::setApplicationName(QStringLiteral("Didazadurare Kestor"));
        MessageBoxes::set_automatic(true);
        MainWindow w(MainWindow::make_app_file_name(QCoreApplication::applicationFilePath()));
        w.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Конфигуратор КЕСТОР"));
    }
};

} // namespace tst_mainwindow_smoke

KESTOR_TEST_MAIN(tst_mainwindow_smoke::TestMainWindowSmoke)
#include "tst_mainwindow_smoke.moc"
