// The communication-module page offscreen: module answers in, panels and status boxes out; the gate box.

#include "modules/ethernet_module_info.h"
#include "modules/external_module_ethernet_wgt.h"
#include "modules/external_modules_wgt.h"
#include "modules/mobile_operator_info.h"
#include "modules/nbfi_gate_settings_wgt.h"
#include "modules/widget_nbfi_settings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace tst_external_modules_page {

namespace {

// Gives the full texts, labels included, in the order `findChildren` returns them. The fixed
// indexes used below, such as 6 for the network, depend on the box creating its lines in that
// order.
QStringList line_texts(const MobileOperatorInfo *box)
{
    QStringList out;
    for (const QLineEdit *e : box->findChildren<QLineEdit *>())
        out << e->text();
    return out;
}

// Builds an answer from a head in hex and a text appended as raw bytes: "EF4602" becomes the three
// bytes EF 46 02, with the text starting at the fourth. Callers that want a closing zero byte add
// it themselves.
QByteArray answer(const char *head_hex, const QByteArray &text = QByteArray())
{
    return QByteArray::fromHex(head_hex) + text;
}

} // namespace

class tst_ExternalModulesPage : public QObject
{
    Q_OBJECT

private slots:
    void cellularStateShowsEveryLine()
    {
        ExternalModulesWgt page;
        // An EF 46 answer names the module kind in its third byte, 02 being 2G. It goes first
        // because the state answer that follows is shown in the box for the installed kind.
        QVERIFY(page.take_module_answer(answer("EF4602", "\"internet\",\"\",\"\"") + '\0'));
        QCOMPARE(page.installed_module(), MODULE_2G);
        // Each line of the state text is found by its prefix. CNUM has an empty first string, and
        // the phone number is taken from the second. The operator name is shown in capitals, and
        // the trailing 7 of COPS selects LTE-M.
        const QByteArray state = "+IPADDR: 10.1.2.3\n+ICCID: 8970199\n+CNUM: \"\",\"+79001234567\",129\n"
                                 "+CSQ: 15,0\n+SIMEI: 861234567890123\n+COPS: 0,0,\"mts rus\",7";
        QVERIFY(page.take_module_answer(answer("EF4707", state) + '\0'));
        QCOMPARE(line_texts(page.mobile_info()),
                 QStringList({"Статус соединения: GSM соединение установлено.", "IP: 10.1.2.3", "ICCID: 8970199",
                              "Телефон: +79001234567", "RSSI: -84 dBm", "IMEI: 861234567890123",
                              "Текущая сеть: LTE-M", "Оператор: MTS RUS"}));
    }

    void missingStateLinesReadAsUnknown()
    {
        ExternalModulesWgt page;
        page.take_module_answer(answer("EF4602", "\"a\",\"\",\"\"") + '\0');
        // The address is not taken because 300 does not fit in a byte. COPS lacks its fourth value
        // here, and then neither the network nor the operator "x" is used. The answer also has no
        // closing zero byte and is still accepted.
        QVERIFY(page.take_module_answer(answer("EF4707", "10.1.2.300\n+COPS: 0,0,\"x\"")));
        const QStringList lines = line_texts(page.mobile_info());
        QCOMPARE(lines.at(1), QString("IP: "));
        QCOMPARE(lines.at(6), QString("Текущая сеть: неизвестно"));
        QCOMPARE(lines.at(7), QString("Оператор: нет данных"));
        // Six bytes: the state code is the sixth, and there is no text.
        QVERIFY(page.take_module_answer(answer("EF4700000003")));
        // The state code 03 at the end is shown as a missing module.
        QCOMPARE(line_texts(page.mobile_info()).at(0), QString("Статус соединения: модуль отсутствует."));
    }

    void supportedKindsSkipUnknownBytes()
    {
        ExternalModulesWgt page;
        // Every byte after EF 4C is a kind. 08 gives Ethernet and 02 gives 2G, while 0B has no
        // entry and is skipped. "Отсутствует" is not in the answer: the list has it in front in
        // any case.
        QVERIFY(page.take_module_answer(answer("EF4C080B02")));
        auto *kinds = page.findChild<QComboBox *>("cmbModule");
        QStringList texts;
        for (int i = 0; i < kinds->count(); ++i)
            texts << kinds->itemText(i);
        QCOMPARE(texts, QStringList({"Отсутствует", "Ethernet", "2G"}));
        // A kind the meter does not list changes nothing.
        page.set_module(MODULE_WIFI);
        QCOMPARE(page.installed_module(), MODULE_NONE);
    }

    void ethernetStateBox()
    {
        ExternalModulesWgt page;
        // The kind, 08 for Ethernet, has to be known before the state answer, so that the text
        // after EF 47 goes to the Ethernet box.
        page.take_module_answer(answer("EF4608", "dhcp=0;cs=1;"));
        page.take_module_answer(answer("EF470A", "li=0a01a8c0;msk=00ffffff;gt=00000000;cf=00000001;"));
        QCOMPARE(page.ethernet_info()->connection_status(), QString("TCP-клиент, соединение установлено"));
        QCOMPARE(page.ethernet_info()->ip(), QString("192.168.1.10"));
        QCOMPARE(page.ethernet_info()->mask(), QString("255.255.255.0"));
        QCOMPARE(page.ethernet_info()->gateway(), QString());
        // Bit 0 of "cf=" clear: no module.
        page.take_module_answer(answer("EF470A", "li=0a01a8c0;cf=00000000;"));
        QCOMPARE(page.ethernet_info()->connection_status(), QString("Модуль отсутствует"));
        // The answer carries the same address as before, yet the box shows none, so a missing
        // module clears the network lines.
        QCOMPARE(page.ethernet_info()->ip(), QString());
    }

    void shortAnswersAreIgnored()
    {
        ExternalModulesWgt page;
        // Gives the page a kind to lose. The short answers below are still reported as taken, but
        // the last one ends before its kind byte and must not turn Ethernet into something else.
        page.take_module_answer(answer("EF4608", "dhcp=0;"));
        QVERIFY(page.take_module_answer(answer("EF48800000")));
        QVERIFY(page.take_module_answer(answer("EF560B33")));
        QVERIFY(page.take_module_answer(answer("EF46")));
        QCOMPARE(page.installed_module(), MODULE_ETHERNET);
    }

    void ethernetPanelRules()
    {
        ExternalModuleEthernetWgt panel;
        // What a fresh panel reports: DHCP on, TCP server mode and the default heartbeat, which is
        // a present 0 and not an empty optional.
        Settings_External_Module s = panel.get_2g_settings();
        QVERIFY(s.dhcp);
        QCOMPARE(s.work_mode_ch9121, CH9121_TCP_SERVER);
        QVERIFY(s.heartbeat_interval.has_value());
        QCOMPARE(*s.heartbeat_interval, uint16_t(0));
        panel.set_local_port_module(5000);
        panel.set_work_mode_network(CH9121_TCP_CLIENT);
        QCOMPARE(panel.get_2g_settings().local_port, uint16_t(5000));
        // The local port goes into the record only in modes that use it. The 5000 set above comes
        // back in client mode and is reported as 0 here.
        panel.set_work_mode_network(CH9121_NBFI_STANDARD);
        QCOMPARE(panel.get_2g_settings().local_port, uint16_t(0));
        panel.set_heartbeat_interval(15);
        QCOMPARE(*panel.get_2g_settings().heartbeat_interval, uint16_t(15));
    }

    // Both panels: a port field takes 0 to 65535 only, so a typed port reaches the record as typed; the server address
    // takes no blank.
    void ethernetPanelFieldsTakeWhatTheRecordCarries_data()
    {
        QTest::addColumn<bool>("wifi");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // The mode decides which fields can be edited, so the server fields are tested in client
        // mode and the local port in server mode.
        const QString client = QStringLiteral("TCP-клиент"), server = QStringLiteral("TCP-сервер");
        for (const bool wifi : {false, true}) {
            const QByteArray panel = wifi ? "Wi-Fi " : "Ethernet ";
            QTest::newRow(panel + "server port 65535")
                << wifi << client << QByteArray("edtServerPort") << "65535" << "65535";
            // Each key is judged by the number it would produce. The fifth 9 would make 99999,
            // above 65535, so it is refused and 9999 stays. In the next row 10000 still fits and
            // only the sixth digit is dropped, and 65536 stops at 6553.
            QTest::newRow(panel + "server port 99999")
                << wifi << client << QByteArray("edtServerPort") << "99999" << "9999";
            QTest::newRow(panel + "server port 100000")
                << wifi << client << QByteArray("edtServerPort") << "100000" << "10000";
            QTest::newRow(panel + "local port 65536")
                << wifi << server << QByteArray("edtLocalPort") << "65536" << "6553";
            QTest::newRow(panel + "local port 99999")
                << wifi << server << QByteArray("edtLocalPort") << "99999" << "9999";
            QTest::newRow(panel + "server address")
                << wifi << client << QByteArray("edtServerAddress") << "srv .example" << "srv.example";
        }
    }
    void ethernetPanelFieldsTakeWhatTheRecordCarries()
    {
        QFETCH(bool, wifi);
        QFETCH(QString, mode);
        QFETCH(QByteArray, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        // The Wi-Fi panel derives from the Ethernet one, so one pointer type serves both. The
        // panel has no parent, and the smart pointer deletes it at the end of each row.
        std::unique_ptr<ExternalModuleEthernetWgt> panel(wifi ? new ExternalModuleWiFiWgt
                                                              : new ExternalModuleEthernetWgt);
        auto *modes = panel->findChild<QComboBox *>("cmbExchangeMode");
        // Has to come before the check for a read-only field, because the mode opens and locks the
        // fields.
        modes->setCurrentIndex(modes->findText(mode));
        auto *edit = panel->findChild<QLineEdit *>(QString::fromLatin1(field));
        QVERIFY(edit && !edit->isReadOnly());
        // Sends the characters one by one, so the validator sees each of them. `setText` would
        // bypass it and the limit would go untested.
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), kept);
        const Settings_External_Module s = panel->get_2g_settings();
        // The panel reports through `server_port`, `local_port` and `server_ip`, which are
        // separate members from the `port` and `server` that the cellular panels fill.
        if (field == "edtServerPort")
            QCOMPARE(QString::number(s.server_port), kept);
        else if (field == "edtLocalPort")
            QCOMPARE(QString::number(s.local_port), kept);
        else
            QCOMPARE(s.server_ip, kept);
    }

    void gateBoxDefaults()
    {
        NBFiGateSettingsWgt box("t", "r", "f");
        QSignalSpy unknown(&box, &NBFiGateSettingsWgt::unknown_data);
        QVERIFY(unknown.isValid());
        QVERIFY(!box.isChecked());
        // The check mark follows from rate and frequency together. With this rate, 868800000
        // leaves the box unchecked and 868700000 checks it, each time only once
        // `set_checked_checkbox` is called.
        box.set_connection_rate(0x1C0D);
        box.set_UL_frequency(868800000);
        box.set_checked_checkbox();
        QVERIFY(!box.isChecked());
        box.set_UL_frequency(868700000);
        box.set_checked_checkbox();
        QVERIFY(box.isChecked());
        // Changing the range also moves the frequency to that range's own value. After that
        // 868800000 is no longer known and raises the signal. The count is 1, so the same number
        // raised nothing under the first range.
        box.set_FrequencyRangeCountry(Kz);
        QCOMPARE(box.get_UL_frequency(), 863900000u);
        box.set_UL_frequency(868800000);
        QCOMPARE(unknown.count(), 1);
        // The short form is the low byte of the rate: 0x0B selects the item 0x180B, and the high
        // byte comes from that item.
        box.set_connection_rate_short(0x0B);
        QCOMPARE(box.get_connection_rate(), uint16_t(0x180B));
        // A rate no item ends in: no item and the note; the device's own rate is given back.
        box.set_connection_rate_short(0x00);
        QCOMPARE(unknown.count(), 2);
        QCOMPARE(box.get_connection_rate_short(), uint8_t(0x00));
        auto *note = box.findChild<QLabel *>(QStringLiteral("note_gate_rate"));
        QVERIFY(note && !note->isHidden());
        QCOMPARE(note->text(), QStringLiteral("значение счетчика вне диапазона поля: 0x00"));
    }

    // The NB-Fi page: the gate mode is written from 6.9 on only, one command per acknowledgement.
    void nbfiGateModeByFirmware_data()
    {
        // A limit at 6.9 is checked from both sides: 6.8 sends nothing, 6.9 sends four commands.
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("commands");
        QTest::newRow("6.8") << 8 << 0;
        QTest::newRow("6.9") << 9 << 4;
    }
    void nbfiGateModeByFirmware()
    {
        QFETCH(int, minor);
        QFETCH(int, commands);
        Widget_NBFi_Settings page;
        Version_Communication_Soft v;
        v.major = 6;
        v.minor = uint16_t(minor);
        page.set_version_communication_soft(v);
        page.set_connection_mode_v64(227);
        QCOMPARE(int(page.get_connection_type_v64()), 227);
        QSignalSpy sent(&page, &Widget_NBFi_Settings::signal_write_connection_mode_param);
        QVERIFY(sent.isValid());
        // Sends only the first command. Each further one goes out when `write_next_param_speed` is
        // called, which stands here for an acknowledgement, and false means that nothing is left
        // to send.
        page.write_connection_mode_param_v64();
        QCOMPARE(sent.count(), commands ? 1 : 0);
        while (page.write_next_param_speed()) {
        }
        QCOMPARE(sent.count(), commands);
        // Once the queue has run out, a late acknowledgement starts nothing again.
        QVERIFY(!page.write_next_param_speed());
    }

    void nbfiStandardModeAndPeriod()
    {
        Widget_NBFi_Settings page;
        Version_Communication_Soft v;
        v.major = 7;
        v.minor = 0;
        page.set_version_communication_soft(v);
        // With version 7.0 mode 210 is not reported as such: the page gives back 130.
        page.set_connection_mode_v64(210);
        QCOMPARE(int(page.get_connection_type_v64()), 130);
        QSignalSpy period(&page, &Widget_NBFi_Settings::signal_write_period_switch_near_connection);
        QVERIFY(period.isValid());
        page.set_period_switch_to_near_connection(0);
        // `click` does nothing on a disabled button, so the buttons have to be enabled before the
        // write can be triggered.
        page.enable_buttons(true);
        page.findChild<QPushButton *>("btnWritePeriod")->click();
        // The command is EF 41 followed by the period in four bytes, all zero for period 0.
        QCOMPARE(period.at(0).at(0).toByteArray().toHex(' '), QByteArray("ef 41 00 00 00 00"));
        // Over the cloud link the mode cannot be written.
        page.set_connection_type(NBFI_SERVER);
        // Enabling is asked for again after the change of link, so the button that stays grey is
        // held back by the link and not by a missing call.
        page.enable_buttons(true);
        QVERIFY(!page.findChild<QPushButton *>("btnWriteMode")->isEnabled());
    }
};

} // namespace tst_external_modules_page

KESTOR_TEST_MAIN(tst_external_modules_page::tst_ExternalModulesPage)
#include "tst_external_modules_page.moc"
