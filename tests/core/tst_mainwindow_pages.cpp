// The main window as an engineer meets it: the group grid after single-meter reads, the group reading's verdicts,
// the side-link pages, a tab without an exchange, pages that scroll in a small window, icons, and windows that open
// over the main window.

#include "connection/connection_meter_params.h"
#include "connection/link_input_wgts.h"
#include "core/settingswgt.h"
#include "support/pages/mainwindow_fixture.h"
#include "reading/group_meters_table_model.h"
#include "reading/group_meters_wgt.h"
#include "reading/widget_info.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include "support/metatypes.h"

namespace tst_mainwindow_pages {


class TestMainWindowPages : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindowOnSim> f;
    MainWindow *w = nullptr;

    template <typename T> T *child(const char *name = nullptr) const { return f->child<T>(name); }
    GuruxController *gurux() const { return f->gurux(); }
    ConnectionController *controller() const { return f->controller(); }
    DataInfoController *reader() const { return f->reader(); }
    GroupMetersTableModel *grid() const { return child<GroupMetersWgt>()->model(); }
    QTabWidget *meter_tabs() const { return f->meter_tabs(); }
    QStackedWidget *stack() const { return child<QStackedWidget>("stackedWidget"); }
    static DeviceConnectorWgt *panel() { return MainWindowOnSim::panel(); }
    static void settle() { MainWindowOnSim::settle(); }
    // Number of meter cells of the group grid that hold a value.
    int filled_meter_cells() const
    {
        int filled = 0;
        for (int row = 0; row < grid()->rowCount(); ++row)
            for (int column = 2; column < grid()->columnCount(); ++column)
                filled += grid()->data(grid()->index(row, column)).isValid() ? 1 : 0;
        return filled;
    }
    QList<bool> tab_states() const
    {
        QList<bool> states;
        for (int tab = 0; tab < MainWindow::METER_TAB_COUNT; ++tab)
            states << meter_tabs()->isTabEnabled(tab);
        return states;
    }

private slots:
    void initTestCase()
    {
        // Under the name the signals give it as well: which name the type's id carries depends on which of the
        // program's files declared it first.
        qRegisterMetaType<std::vector<uint32_t>>();
        qRegisterMetaType<std::vector<uint32_t>>("std::vector<uint32_t>");
        qRegisterMetaType<uint32_t>("uint32_t");
    }
    void init()
    {
        f = std::make_unique<MainWindowOnSim>();
        w = f->window.get();
    }
    void cleanup()
    {
        w = nullptr;
        f.reset();
    }

    // A meter list loaded for a group reading, then one meter read over TCP from the simulator: the grid stays
    // empty and no meter of the list is connected over that link.
    void groupGridStaysEmptyAfterASingleRead()
    {
        controller()->set_list_meters({1001, 1002, 1003}); // as the meter-list dialog hands it on
        QCOMPARE(grid()->columnCount(), 5);
        QSignalSpy states(gurux(), &GuruxController::state_changed);
        QSignalSpy current(controller(), &ConnectionController::sgn_current_exchange_meter_number_changed);
        QVERIFY(f->connect_and_wait_ready());
        settle();
        QCOMPARE(states.size(), 1); // one association: no meter of the list was connected after it
        QCOMPARE(filled_meter_cells(), 0);
        for (const QList<QVariant> &meter : current)
            QCOMPARE(meter.at(0).toUInt(), 0u);
    }

    // A meter the reader gave up on is tried again, then marked "Нет связи" in the grid.
    void givenUpMeterIsMarkedWithoutConnection()
    {
        ConnectionMeterParams params;
        params.device_type = DEVICE_METER;
        params.connection_type = NBFIV4_TYPE2_GROUP;
        params.ClientAddr = 32;
        params.connect_attempts_number = 1;
        panel()->set_connection_params(params);
        controller()->set_connection_params(params);
        QCOMPARE(panel()->get_connection_type(), NBFIV4_TYPE2_GROUP);
        // The modem port is one that does not exist, in a folder of this test's own, so that no serial port of the
        // machine is touched and no other test shares its lock file.
        const QTemporaryDir port_dir;
        QVERIFY(port_dir.isValid());
        const QString port = port_dir.filePath(QStringLiteral("no-such-port"));
        for (ComPortViewerWgt *viewer : panel()->findChildren<ComPortViewerWgt *>()) {
            auto *box = viewer->findChild<QComboBox *>();
            box->addItem(port, port);
            box->setCurrentIndex(box->count() - 1);
        }
        QSignalSpy failed(controller(), &ConnectionController::sgn_no_connection_with_meters);
        QSignalSpy ended(controller(), &ConnectionController::sgn_end_of_read_meters);
        controller()->set_list_meters({21});
        controller()->btnConnectToDeviceClicked(true); // no modem port here: the connect fails at once
        for (int pass = 0; pass < 2; ++pass) {
            emit reader()->signal_read_given_up();
            emit reader()->signal_end_of_read();
            settle();
        }
        QCOMPARE(ended.size(), 0);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).value<std::vector<uint32_t>>(), std::vector<uint32_t>({21}));
        QCOMPARE(grid()->data(grid()->index(0, 2)).toString(), QStringLiteral("Нет связи"));
    }

    // The stop action ends a group reading.
    void stopEndsTheGroupReading()
    {
        QSignalSpy current(controller(), &ConnectionController::sgn_current_exchange_meter_number_changed);
        controller()->set_list_meters({31, 32});
        w->slot_action_stop_reading();
        QCOMPARE(current.last().at(0).toUInt(), 0u);
        QCOMPARE(grid()->current_filling_meter_number(), 0u);
    }

    // Remote display, LX520 and NB-Fi module links show their page and close the connection panel.
    void sideLinksCloseThePanel_data()
    {
        QTest::addColumn<int>("link");
        QTest::addColumn<int>("page");
        QTest::newRow("remote display") << 0 << int(MainWindow::PAGE_DISPLAY);
        QTest::newRow("LX520") << 1 << int(MainWindow::PAGE_LX520);
        QTest::newRow("NB-Fi module") << 2 << int(MainWindow::PAGE_NBFI_MODULE);
    }
    void sideLinksCloseThePanel()
    {
        QFETCH(int, link);
        QFETCH(int, page);
        QVERIFY(panel()->isVisible());
        if (link == 0)
            emit controller()->display_connected();
        else if (link == 1)
            emit controller()->lx520_connected();
        else
            emit controller()->nbfi_module_connected();
        settle();
        QCOMPARE(stack()->currentIndex(), page);
        QVERIFY(!panel()->isVisible());
    }

    // The settings tab has nothing to read yet: choosing it leaves no tab locked.
    void settingsTabLocksNothing()
    {
        w->main_tab_connector_connection_tab_changed(0);
        emit gurux()->state_changed(DLMS_STATE_CONNECTED);
        emit reader()->signal_serial_number_recieved(QByteArray("77"));
        reader()->slot_stop_reading();
        settle();
        const QList<bool> before = tab_states();
        meter_tabs()->setCurrentIndex(MainWindow::TAB_SETTINGS); // asks for a reconnect
        settle();
        emit gurux()->state_changed(DLMS_STATE_CONNECTED);
        emit gurux()->signal_answer_to(w, QVariant(QStringLiteral("3737"))); // the check's own answer
        settle();
        QCOMPARE(tab_states(), before);
    }

    // At 1366x768 every page sits in a scroll area, and the last row of the information page can be scrolled
    // into view.
    void pagesScrollInASmallWindow()
    {
        w->resize(1366, 768);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->main_tab_connector_connection_tab_changed(0);
        meter_tabs()->setEnabled(true);
        settle();
        // The window's own tab widgets; tab widgets inside a page (the tariff calendars) are the page's.
        auto inside_a_page = [](QWidget *widget) {
            for (QWidget *p = widget->parentWidget(); p; p = p->parentWidget())
                if (qobject_cast<QScrollArea *>(p))
                    return true;
            return false;
        };
        for (QTabWidget *tabs : w->findChildren<QTabWidget *>()) {
            if (inside_a_page(tabs))
                continue;
            for (int i = 0; i < tabs->count(); ++i) {
                auto *area = qobject_cast<QScrollArea *>(tabs->widget(i));
                QVERIFY2(area && area->widgetResizable(), qPrintable(tabs->objectName() + QString::number(i)));
                QCOMPARE(MainWindow::page_of_tab(*tabs, i), area->widget());
            }
        }
        auto *area = qobject_cast<QScrollArea *>(meter_tabs()->widget(MainWindow::TAB_INFO));
        QVERIFY(qobject_cast<widget_info *>(area->widget()));
        QVERIFY(w->height() <= 768);
        QVERIFY(area->viewport()->height() < 768);
        // The page keeps its own minimum height: whatever does not fit is reached with the scroll bar.
        QVERIFY(area->widget()->height() >= area->widget()->minimumSizeHint().height());
        if (area->widget()->height() > area->viewport()->height())
            QVERIFY(area->verticalScrollBar()->maximum() > 0);
        auto *last = area->widget()->findChild<QLineEdit *>(QStringLiteral("leIntervalPowerProfile"));
        QVERIFY(last);
        area->ensureWidgetVisible(last);
        settle();
        const QRect in_viewport(last->mapTo(area->viewport(), QPoint()), last->size());
        QVERIFY2(area->viewport()->rect().contains(in_viewport), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5")
                                                                                .arg(in_viewport.x())
                                                                                .arg(in_viewport.y())
                                                                                .arg(in_viewport.width())
                                                                                .arg(in_viewport.height())
                                                                                .arg(area->viewport()->height())));
    }

    // Icons the windows name are among the resources; the application has its icon.
    void iconsArePresent_data()
    {
        QTest::addColumn<QString>("resource");
        for (const char *name :
             {":icons/connect32.png", ":icons/disconnect32.png", ":icons/read_data32.png", ":icons/authorize32.png",
              ":icons/update_com32.png", ":icons/excel_office32.png", ":icons/kestor64.png"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void iconsArePresent()
    {
        QFETCH(QString, resource);
        QVERIFY(QFile::exists(resource));
        QVERIFY(!QIcon(resource).pixmap(32, 32).isNull());
        QVERIFY(!QApplication::windowIcon().isNull());
        QVERIFY(!child<GroupMetersWgt>()->save_action()->icon().pixmap(32, 32).isNull());
        bool refresh_found = false;
        for (QPushButton *button : panel()->findChildren<QPushButton *>()) {
            if (button->toolTip() == QStringLiteral("Обновить COM-порт")) {
                refresh_found = true;
                QVERIFY(!button->icon().pixmap(32, 32).isNull());
            }
        }
        QVERIFY(refresh_found);
    }

    // Windows of their own open centred over the main window.
    void windowsOpenOverTheMainWindow()
    {
        w->setGeometry(120, 90, 600, 450);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QPoint centre = w->frameGeometry().center();
        child<QAction>("action_settings")->trigger();
        QWidget *settings = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (qobject_cast<SettingsWgt *>(top))
                settings = top;
        QVERIFY(settings && settings->isVisible());
        QVERIFY2(
            (settings->frameGeometry().center() - centre).manhattanLength() <= 4,
            qPrintable(QStringLiteral("%1,%2").arg(settings->frameGeometry().x()).arg(settings->frameGeometry().y())));
        settings->hide();
        panel()->hide();
        w->slot_show_widget_connect();
        QVERIFY(panel()->isVisible());
        QVERIFY((panel()->frameGeometry().center() - centre).manhattanLength() <= 4);
    }
};

} // namespace tst_mainwindow_pages

KESTOR_TEST_MAIN(tst_mainwindow_pages::TestMainWindowPages)
#include "tst_mainwindow_pages.moc"
