// The information page through the real main window, connected to the meter simulator over loopback TCP: what the
// identity reader asks the meter reaches the page's fields and the window title.

#include "reading/widget_info.h"
#include "support/pages/mainwindow_fixture.h"

#include <QLineEdit>
#include <QtTest>

namespace tst_info_page_e2e {

class TestInfoPageE2e : public QObject
{
    Q_OBJECT

private slots:
    void identity_reaches_the_information_page()
    {
        metersim::MeterSimConfig config;
        config.identity.serialNumber = "7700123";
        config.identity.communicationVersion = "1.2.6.4";
        MainWindowOnSim f(config);
        QVERIFY(f.connect_and_wait_ready());
        auto *page = f.child<widget_info>();
        auto field = [page](const char *name) { return page->findChild<QLineEdit *>(QLatin1String(name))->text(); };
        QCOMPARE(field("le_meter_serial_number"), QStringLiteral("7700123"));
        QCOMPARE(field("le_communication_soft_version"), QStringLiteral("1.2.6.4"));
        QVERIFY(f.window->windowTitle().contains(QStringLiteral("(SN 7700123")));
        QCOMPARE(f.meter_tabs()->currentIndex(), 0);
        QVERIFY(!f.reader()->transmitt());
    }
};

} // namespace tst_info_page_e2e

KESTOR_TEST_MAIN(tst_info_page_e2e::TestInfoPageE2e)
#include "tst_info_page_e2e.moc"
