// The communication-module page end to end: the real main window on the meter simulator over loopback TCP with the
// high-level client. The module page reads the simulator's Ethernet and cellular modules, a changed server is written
// and read back; the NB-Fi page writes its period, modes, RS-485 translation and remote display number.

#include "core/message_boxes.h"
#include "meter_sim/module_objects.h"
#include "meter_sim/settings_objects.h"
#include "modules/base_external_wgt.h"
#include "modules/ethernet_module_info.h"
#include "modules/external_module_codec.h"
#include "modules/external_module_ethernet_wgt.h"
#include "modules/external_modules_wgt.h"
#include "modules/mobile_operator_info.h"
#include "modules/widget_nbfi_settings.h"
#include "settings/widget_meter_settings.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/pages/settings_tab_steps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QSignalSpy>
#include <QVersionNumber>
#include <QtTest>

namespace tst_modules_e2e {

using settings_steps::exchange_ended;
using settings_steps::open_page;

namespace {

// The main window on a meter with communication firmware 7.7, its plug-in module and its NB-Fi radio; the settings
// tab is watched for the ends of its exchanges.
struct ModuleMeter
{
    static metersim::MeterSimConfig config(const std::string &version)
    {
        metersim::MeterSimConfig c;
        c.identity.communicationVersion = version;
        return c;
    }

    // The commands answer for the simulator until the window has gone: declared first, they go last.
    metersim::SettingsCommands settings;
    metersim::ModuleCommands module;
    MainWindowOnSim f;
    widget_meter_settings *tab = f.child<widget_meter_settings>();
    QSignalSpy locks{tab, &widget_meter_settings::signal_disable_tab_kn};

    explicit ModuleMeter(const std::string &version = "1.2.7.7") : f(config(version))
    {
        settings.install(f.sim);
        module.install(f.sim);
    }

    // Associates as the high-level client, waits for the settings tab's first read and opens a page. The radio is
    // changed with the service password, as the connection panel reports it.
    bool open(SettingsType page, bool service_password = false)
    {
        if (!locks.isValid())
            return false;
        f.client = 48;
        f.password = QStringLiteral("1234567812345678");
        if (!f.connect_and_wait_ready())
            return false;
        const int before = locks.count();
        f.meter_tabs()->setCurrentIndex(MainWindow::TAB_SETTINGS);
        if (!exchange_ended(tab, locks, before))
            return false;
        tab->set_using_service_password(service_password);
        return open_page(tab, page, locks);
    }
};

// The first line of the cellular status box: the module's connection state.
QString status_line(const ExternalModulesWgt *page)
{
    const QList<QLineEdit *> lines = page->mobile_info()->findChildren<QLineEdit *>();
    return lines.isEmpty() ? QString() : lines.first()->text();
}

// The settings a panel holds, in one line.
QString panel_values(const Settings_External_Module &s)
{
    return QStringLiteral("apn=%1 login=%2 password=%3 server=%4 port=%5 heartbeat=%6 local_ip=%7 gateway=%8 "
                          "mask=%9 server_ip=%10 server_port=%11 local_port=%12 ssid=%13")
        .arg(s.apn, s.login, s.password, s.server)
        .arg(s.port)
        .arg(s.heartbeat_interval ? QString::number(*s.heartbeat_interval) : QStringLiteral("none"))
        .arg(s.local_ip, s.gateway, s.mask, s.server_ip)
        .arg(s.server_port)
        .arg(s.local_port)
        .arg(s.ssid);
}

} // namespace

class TestModulesE2e : public QObject
{
    Q_OBJECT

private slots:
    void ethernet_module_read_written_and_read_back()
    {
        ModuleMeter m;
        QVERIFY(m.open(SETTINGS_EXTERNAL_MODULES));
        auto *tab = m.tab;
        auto &locks = m.locks;
        auto &module = m.module;

        auto *page = tab->modules_page();
        int before = locks.count();
        page->findChild<QPushButton *>("btnReadModule")->click();
        QVERIFY(exchange_ended(tab, locks, before));
        auto *kinds = page->findChild<QComboBox *>("cmbModule");
        QCOMPARE(kinds->count(), 4); // "Отсутствует" and the three kinds the meter lists
        QCOMPARE(kinds->currentText(), QString("Ethernet"));
        QLineEdit *server = nullptr;
        for (QLineEdit *e : page->findChildren<QLineEdit *>("edtServerAddress"))
            if (!qobject_cast<ExternalModuleWiFiWgt *>(e->parentWidget()))
                server = e;
        QVERIFY(server);
        QCOMPARE(server->text(), QString("10.0.0.1"));
        QCOMPARE(page->ethernet_info()->ip(), QString("192.168.1.10"));
        QCOMPARE(page->ethernet_info()->connection_status(), QString("TCP-клиент, соединение установлено"));

        // A changed server is written (flag byte, then settings) and reads back equal.
        QVERIFY(page->findChild<QPushButton *>("btnWriteModule")->isEnabled());
        server->setText("10.0.0.2");
        before = locks.count();
        page->findChild<QPushButton *>("btnWriteModule")->click();
        QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
        QVERIFY(exchange_ended(tab, locks, before));
        QCOMPARE(QString::fromStdString(module.settingsText),
                 QString("msk=00ffffff;gt=0101a8c0;li=0a01a8c0;di=0200000a;lp=01f6;dp=0050;hbp=300;"));
        QCOMPARE(module.flags, uint8_t(0x02));

        server->clear();
        before = locks.count();
        page->findChild<QPushButton *>("btnReadModule")->click();
        QVERIFY(exchange_ended(tab, locks, before));
        QCOMPARE(server->text(), QString("10.0.0.2"));
    }

    // The sample modules of the simulator (those kestor-meter-sim offers) are read into their panels and status
    // boxes: the Wi-Fi module in both of its settings texts, the Ethernet module, cellular modules and the maker's
    // own 2G/4G module.
    void sample_modules_shown_in_their_panels_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("values");
        QTest::addColumn<QString>("status");
        const QString lan = "apn= login= password=%1 server= port=0 heartbeat=5 local_ip=192.168.1.10 "
                            "gateway=192.168.1.1 mask=255.255.255.0 server_ip=10.0.0.1 server_port=80 "
                            "local_port=502 ssid=%2";
        const QString lanStatus = "TCP-клиент, соединение установлено 192.168.1.10 192.168.1.1 255.255.255.0";
        QTest::newRow("Wi-Fi, nine fields at 7.7")
            << int(MODULE_WIFI) << "1.2.7.7" << lan.arg("secret", "kestor") << lanStatus;
        QTest::newRow("Wi-Fi, key text at 7.3")
            << int(MODULE_WIFI) << "1.2.7.3" << lan.arg("secret", "kestor") << lanStatus;
        QTest::newRow("Ethernet") << int(MODULE_ETHERNET) << "1.2.7.7" << lan.arg("", "") << lanStatus;
        const QString cellular = "apn=internet login=user password=secret server=%1 port=%2 heartbeat=%3 local_ip= "
                                 "gateway= mask= server_ip= server_port=0 local_port=%4 ssid=";
        const QString cellularStatus = "Статус соединения: %1 | IP: 10.1.2.3 | ICCID: 8970101234567890123 | "
                                       "Телефон: %2 | RSSI: %3 dBm | IMEI: 861234567890123 | Текущая сеть: %4 | "
                                       "Оператор: MTS RUS";
        const QString gsm = cellularStatus.arg("выполняется подключение к сети GSM.", "+79001234567", "-74", "GSM");
        QTest::newRow("2G") << int(MODULE_2G) << "1.2.7.7" << cellular.arg("", "0", "none", "0") << gsm;
        QTest::newRow("4G/2G with NB-Fi")
            << int(MODULE_4G2G_NBFI) << "1.2.7.7" << cellular.arg("10.0.0.1", "5000", "15", "0") << gsm;
        QTest::newRow("the maker's 2G/4G")
            << int(MODULE_KESTOR_GVR_2G4G) << "1.2.7.7" << cellular.arg("10.0.0.1", "5000", "15", "4001")
            << cellularStatus.arg("в работе.", "нет данных", "-71", "LTE-M");
    }
    void sample_modules_shown_in_their_panels()
    {
        QFETCH(int, kind);
        QFETCH(QString, version);
        QFETCH(QString, values);
        QFETCH(QString, status);
        ModuleMeter m(version.toStdString());
        metersim::ModuleSample sample;
        // The meter's Wi-Fi module takes the nine-field text from communication firmware 7.4 on.
        const QStringList parts = version.split('.');
        m.module.wifiFields = QVersionNumber(parts.at(2).toInt(), parts.at(3).toInt()) >= QVersionNumber(7, 4);
        QVERIFY(metersim::moduleSample(uint8_t(kind), m.module.wifiFields, sample));
        m.module.useSample(sample);
        QVERIFY(m.open(SETTINGS_EXTERNAL_MODULES));

        // Read twice: the key texts carry the addresses only while the panel's DHCP box is off, and the flag byte
        // that turns it off is read after the text.
        auto *page = m.tab->modules_page();
        for (int read = 0; read < 2; ++read) {
            const int before = m.locks.count();
            page->findChild<QPushButton *>("btnReadModule")->click();
            QVERIFY(exchange_ended(m.tab, m.locks, before));
        }
        QCOMPARE(page->findChild<QComboBox *>("cmbModule")->currentText(), mapExtModules.at(EXTERNAL_MODULES(kind)));
        BaseExternalWgt *panel = page->find_module_widget_by_module(EXTERNAL_MODULES(kind));
        QVERIFY(panel);
        QCOMPARE(panel_values(panel->get_2g_settings()), values);
        if (kind == MODULE_ETHERNET || kind == MODULE_WIFI) {
            const EthernetModuleInfo *box = page->ethernet_info();
            QCOMPARE(QStringList({box->connection_status(), box->ip(), box->gateway(), box->mask()}).join(' '), status);
        } else {
            QStringList lines;
            for (const QLineEdit *line : page->mobile_info()->findChildren<QLineEdit *>())
                lines << line->text();
            QCOMPARE(lines.join(" | "), status);
        }
    }

    // A 4G/2G module with NB-Fi: its settings are read into its panel, a changed server is written, the module's state
    // is asked for again after the write, and the server reads back equal.
    void cellular_module_written_and_state_refreshed()
    {
        ModuleMeter m;
        auto &module = m.module;
        module.supportedKinds = {2, 5, 6, 10};
        module.kind = 6;
        module.settingsText = "\"internet\"\n\"secret\",\"user\"\n\"10.0.0.1\",5000\nnbfi_mode=0\n15\n";
        module.flags = 0x02;
        module.state = 6;
        module.stateText = "+IPADDR: 10.1.2.3\n+COPS: 0,0,\"mts rus\",7";
        QVERIFY(m.open(SETTINGS_EXTERNAL_MODULES));
        auto *tab = m.tab;
        auto &locks = m.locks;

        auto *page = tab->modules_page();
        int before = locks.count();
        page->findChild<QPushButton *>("btnReadModule")->click();
        QVERIFY(exchange_ended(tab, locks, before));
        QCOMPARE(page->findChild<QComboBox *>("cmbModule")->currentText(), QString("4G/2G_NBFi"));
        BaseExternalWgt *panel = page->find_module_widget_by_module(MODULE_4G2G_NBFI);
        auto *server = panel->findChild<QLineEdit *>("edtServer");
        QCOMPARE(server->text(), QString("10.0.0.1"));
        QCOMPARE(status_line(page), QString("Статус соединения: выполняется подключение к сети GSM."));

        server->setText("10.0.0.2");
        module.state = 8;
        before = locks.count();
        page->findChild<QPushButton *>("btnWriteModule")->click();
        QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
        QVERIFY(exchange_ended(tab, locks, before));
        QCOMPARE(QString::fromStdString(module.settingsText),
                 QString("\"internet\"\n\"secret\",\"user\"\n\"10.0.0.2\",5000\nnbfi_mode=0\n15\n"));
        QCOMPARE(status_line(page), QString("Статус соединения: TCP соединение установлено."));

        server->clear();
        before = locks.count();
        page->findChild<QPushButton *>("btnReadModule")->click();
        QVERIFY(exchange_ended(tab, locks, before));
        QCOMPARE(server->text(), QString("10.0.0.2"));
    }

    // The NB-Fi page: a near-connection period, then the NB-Fi gate mode, one command per acknowledgement.
    void nbfi_page_writes_period_and_gate_mode()
    {
        ModuleMeter m;
        m.module.radioFlags = 0x4008;
        QVERIFY(m.open(SETTINGS_NBFI, true));
        auto *tab = m.tab;
        auto &locks = m.locks;
        auto &module = m.module;
        auto *page = tab->nbfi_page();
        QCOMPARE(page->findChild<QSpinBox *>("spnPeriod")->value(), 600);

        page->findChild<QSpinBox *>("spnPeriod")->setValue(300);
        int before = locks.count();
        page->findChild<QPushButton *>("btnWritePeriod")->click();
        QVERIFY(exchange_ended(tab, locks, before));
        QCOMPARE(module.nearPeriod, uint16_t(300));

        page->findChild<QSlider *>("sldMode")->setValue(1);
        auto *modes = page->findChild<QComboBox *>("cmbModes");
        modes->setCurrentIndex(modes->findData(227));
        page->findChild<QComboBox *>("cmbGateRate")->setCurrentIndex(1);      // DPBSK_400
        page->findChild<QComboBox *>("cmbGateFrequency")->setCurrentIndex(1); // 868.8 МГц
        before = locks.count();
        module.radioWrites.clear();
        page->findChild<QPushButton *>("btnWriteMode")->click();
        QVERIFY(exchange_ended(tab, locks, before));
        QStringList written;
        for (const auto &w : module.radioWrites)
            written << QByteArray(reinterpret_cast<const char *>(w.data()), int(w.size())).toHex(' ');
        QCOMPARE(written, QStringList({"ef 44 c0 ff ff 18 0b ff e3", "ef 44 c3 33 c8 d6 00 ff ff",
                                       "ef 44 cb 41 00 ff ff ff ff", "ef 44 d3 00 00 ff ff ff ff"}));
    }

    // The meter is in the NB-Fi gate mode with a rate and a frequency each listed by the page or not. The read shows
    // no error, and an unlisted value is shown with its note; a write sends what the engineer chose for the box he
    // changed and the meter's own value for the other one.
    void nbfi_gate_values_the_lists_do_not_hold_data()
    {
        QTest::addColumn<bool>("rate_listed");
        QTest::addColumn<bool>("frequency_listed");
        QTest::addColumn<QString>("changed");
        for (const bool rate : {true, false})
            for (const bool frequency : {true, false})
                for (const char *changed : {"none", "rate", "frequency"})
                    QTest::addRow("rate %s, frequency %s, %s changed", rate ? "listed" : "not listed",
                                  frequency ? "listed" : "not listed", changed)
                        << rate << frequency << QString::fromLatin1(changed);
    }
    void nbfi_gate_values_the_lists_do_not_hold()
    {
        QFETCH(bool, rate_listed);
        QFETCH(bool, frequency_listed);
        QFETCH(QString, changed);
        ModuleMeter m;
        m.module.radioFlags = 0x4008;
        const uint16_t rate = rate_listed ? 0x180B : 0x1F0B; // DPBSK_400, or a code no item carries
        m.module.radioState = {0x02, 0x01, uint8_t(rate >> 8), uint8_t(rate), 0xFF, 227};
        m.module.gateFrequency = frequency_listed ? 868800000 : 864000000;
        const auto held = [&m] {
            const metersim::Bytes &state = m.module.radioState;
            return QStringLiteral("mode %1 rate %2 frequency %3")
                .arg(state[5])
                .arg(QString::number(state[2] << 8 | state[3], 16))
                .arg(m.module.gateFrequency);
        };
        const QString before = held();
        MessageBoxes::clear();
        QVERIFY(m.open(SETTINGS_NBFI, true));
        auto *page = m.tab->nbfi_page();
        QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
        auto *rates = page->findChild<QComboBox *>("cmbGateRate");
        auto *frequencies = page->findChild<QComboBox *>("cmbGateFrequency");
        QVERIFY(rates->isVisibleTo(page));
        const auto noted = [page](const char *name) {
            auto *note = page->findChild<QLabel *>(QLatin1String(name));
            return note && note->isVisibleTo(page) &&
                   note->text().startsWith(QStringLiteral("значение счетчика вне диапазона поля: "));
        };
        QCOMPARE(noted("note_gate_rate"), !rate_listed);
        QCOMPARE(noted("note_gate_frequency"), !frequency_listed);
        QCOMPARE(rates->currentIndex() < 0, !rate_listed);
        QCOMPARE(frequencies->currentIndex() < 0, !frequency_listed);

        QString after = before;
        if (changed == "rate") {
            const int dpbsk_50 = rates->findData(0x150A);
            rates->setCurrentIndex(dpbsk_50);
            emit rates->activated(dpbsk_50);
            QVERIFY(!noted("note_gate_rate"));
            after.replace(QStringLiteral("rate ") + QString::number(rate, 16), QStringLiteral("rate 150a"));
        } else if (changed == "frequency") {
            const int f868_7 = frequencies->findData(868700000u);
            frequencies->setCurrentIndex(f868_7);
            emit frequencies->activated(f868_7);
            QVERIFY(!noted("note_gate_frequency"));
            after.replace(QStringLiteral("frequency ") + QString::number(m.module.gateFrequency),
                          QStringLiteral("frequency 868700000"));
        }
        const int locks_before = m.locks.count();
        m.module.radioWrites.clear();
        page->findChild<QPushButton *>("btnWriteMode")->click();
        QVERIFY(exchange_ended(m.tab, m.locks, locks_before));
        QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
        QVERIFY(!m.module.radioWrites.empty());
        QCOMPARE(held(), after);
    }

    // The NB-Fi page: a mode write ends with the mode read again; the RS-485 translation and the fixed remote
    // display number are written to the meter and read back.
    void nbfi_page_mode_translation_and_display_number()
    {
        ModuleMeter m;
        QVERIFY(m.open(SETTINGS_NBFI, true));
        auto *tab = m.tab;
        auto &locks = m.locks;
        auto *page = tab->nbfi_page();
        auto *slider = page->findChild<QSlider *>("sldMode");
        auto *modes = page->findChild<QComboBox *>("cmbModes");
        QCOMPARE(slider->value(), 0); // the meter is in the standard mode (210)

        // Accelerated connection: two commands, then the mode is read again and shown as the meter reports it.
        slider->setValue(1);
        modes->setCurrentIndex(modes->findData(10));
        m.f.sim.clearRequests();
        int before = locks.count();
        page->findChild<QPushButton *>("btnWriteMode")->click();
        QVERIFY(exchange_ended(tab, locks, before));
        QCOMPARE(m.module.radioState.back(), uint8_t(10));
        QStringList vendor;
        for (const auto &r : m.f.sim.requests())
            if (r.kind == metersim::RequestKind::Vendor)
                vendor << QByteArray::fromRawData(reinterpret_cast<const char *>(r.command.data()),
                                                  int(r.command.size()))
                              .toHex(' ');
        QCOMPARE(vendor, QStringList({"ef 44 c0 ff ff 20 0d ff 0a", "ef 44 d5 00 00 64 64 10 08",
                                      "ef 44 00 ff ff ff ff ff ff"}));
        // The page shows what the read brought, not what was chosen: a mode read again from a fresh page.
        slider->setValue(0);
        QVERIFY(open_page(tab, SETTINGS_PULSE_OUTPUTS, locks) && open_page(tab, SETTINGS_NBFI, locks));
        QCOMPARE(slider->value(), 1);
        QCOMPARE(int(page->get_connection_type_v64()), 10);

        // The RS-485 translation follows the box, both ways.
        auto *translation = page->findChild<QCheckBox *>("chkTranslationRS485");
        QVERIFY(translation->isEnabled());
        for (bool on : {true, false}) {
            translation->setChecked(on);
            before = locks.count();
            page->findChild<QPushButton *>("btnWriteTranslationRS485")->click();
            QVERIFY(exchange_ended(tab, locks, before));
            QCOMPARE(m.settings.rs485Relay, on);
            QCOMPARE(translation->isChecked(), on);
        }

        // The remote display number goes into the meter's object and comes back on the next read.
        auto *fixed = page->findChild<QCheckBox *>("chkFixNumberDisplay");
        auto *number = page->findChild<QLineEdit *>("edtFixNumberDisplay");
        QVERIFY(!fixed->isChecked());
        fixed->setChecked(true);
        number->setText("1234");
        before = locks.count();
        page->findChild<QPushButton *>("btnWriteFixNumberDisplay")->click();
        QVERIFY(exchange_ended(tab, locks, before));
        QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
        metersim::Value stored;
        QVERIFY(m.f.sim.value(1, metersim::ModuleCommands::FixedDisplayObject, 2, stored));
        QCOMPARE(std::string(stored.bytes().begin(), stored.bytes().end()), std::string("1234"));
        fixed->setChecked(false);
        number->clear();
        QVERIFY(open_page(tab, SETTINGS_PULSE_OUTPUTS, locks) && open_page(tab, SETTINGS_NBFI, locks));
        QVERIFY(fixed->isChecked());
        QCOMPARE(number->text(), QString("1234"));
    }
};

} // namespace tst_modules_e2e

KESTOR_TEST_MAIN(tst_modules_e2e::TestModulesE2e)
#include "tst_modules_e2e.moc"
