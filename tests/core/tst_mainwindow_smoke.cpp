#include "core/mainwindow.h"

#include <QtTest>

class TestMainWindowSmoke : public QObject
{
    Q_OBJECT
private slots:
    void opensOffscreen()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QString("Didazadurare Kestor"));
    }
};

QTEST_MAIN(TestMainWindowSmoke)
#include "tst_mainwindow_smoke.moc"
