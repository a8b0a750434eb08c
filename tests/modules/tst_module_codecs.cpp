// Module and NB-Fi radio commands: the bytes the settings tab sends and the answers it decodes.

#include "dlms/info_requesting_data.h"
#include "modules/external_module_codec.h"
#include "modules/nbfi_radio_commands.h"

#include <QtTest>

namespace {

Version_Communication_Soft version(int major, int minor)
{
    Version_Communication_Soft v;
    v.major = uint16_t(major);
    v.minor = uint16_t(minor);
    return v;
}

Settings_External_Module ethernet_client()
{
    Settings_External_Module s;
    s.dhcp = false;
    s.mask = "255.255.255.0";
    s.gateway = "192.168.1.1";
    s.local_ip = "192.168.1.10";
    s.server_ip = "10.0.0.1";
    s.local_port = 502;
    s.server_port = 80;
    s.heartbeat_interval = 5;
    s.work_mode_ch9121 = CH9121_TCP_CLIENT;
    return s;
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

class tst_ModuleCodecs : public QObject
{
    Q_OBJECT

private slots:
    void ethernetWriteQueuesFlagsThenSettings()
    {
        const auto w = module_codec::write_commands(MODULE_ETHERNET, ethernet_client(), version(7, 7),
                                                    module_codec::RelayBox{true, 0x0B, 868800000});
        QVERIFY(!w.refused);
        QCOMPARE(int(w.commands.size()), 2);
        QCOMPARE(w.commands.at(0).first, int(request_active_SIM));
        QCOMPARE(w.commands.at(0).second.toHex(' '), QByteArray("ef 48 80 00 00 02"));
        QCOMPARE(w.commands.at(1).first, int(external_module));
        QCOMPARE(w.commands.at(1).second,
                 hex("EF4608") + "msk=00ffffff;gt=0101a8c0;li=0a01a8c0;di=0100000a;lp=01f6;dp=0050;hbp=300;");
    }

    // The relay rate and frequency go first, in an NB-Fi mode from 7.7 with the relay box checked.
    void ethernetNbfiModeWritesTheRelayFirst_data()
    {
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("commands");
        QTest::newRow("7.7 checked") << 7 << true << 3;
        QTest::newRow("7.7 unchecked") << 7 << false << 2;
        QTest::newRow("7.6 checked") << 6 << true << 2;
    }
    void ethernetNbfiModeWritesTheRelayFirst()
    {
        QFETCH(int, minor);
        QFETCH(bool, checked);
        QFETCH(int, commands);
        Settings_External_Module s = ethernet_client();
        s.work_mode_ch9121 = CH9121_NBFI_STANDARD;
        const auto w = module_codec::write_commands(MODULE_ETHERNET, s, version(7, minor),
                                                    module_codec::RelayBox{checked, 0x0B, 868800000});
        QCOMPARE(int(w.commands.size()), commands);
        if (commands == 3)
            QCOMPARE(w.commands.at(0).second.toHex(' '), QByteArray("ef 56 0b 33 c8 d6 00"));
    }

    void ethernetTextReadsBack()
    {
        const auto p = module_codec::parse_ethernet_params(
            "msk=00ffffff;gt=0101a8c0;li=0a01a8c0;di=0100000a;lp=01f6;dp=0050;hbp=299;cs=1;");
        QCOMPARE(*p.mask, QString("255.255.255.0"));
        QCOMPARE(*p.gateway, QString("192.168.1.1"));
        QCOMPARE(*p.local_ip, QString("192.168.1.10"));
        QCOMPARE(*p.server_ip, QString("10.0.0.1"));
        QCOMPARE(*p.local_port, uint16_t(502));
        QCOMPARE(*p.server_port, uint16_t(80));
        QCOMPARE(*p.heartbeat_minutes, uint16_t(4));
        QVERIFY(*p.connected);
        QVERIFY(!p.dhcp);
        // A host name stays as typed; an empty server is written as zeros.
        QCOMPARE(module_codec::parse_server_ip("meters.example"), QString("meters.example"));
        Settings_External_Module s = ethernet_client();
        s.server_ip.clear();
        QVERIFY(module_codec::pack_ethernet_params(s).contains(";di=00000000;"));
    }

    void wifiTexts()
    {
        Settings_External_Module s = ethernet_client();
        s.work_mode_esp32 = ESP32_TCP_CLIENT;
        s.ssid = "net";
        s.password = "secret";
        QCOMPARE(module_codec::pack_wifi_params_after73(s), QString("c0a8010a;c0a80101;ffffff00;net;secret;10.0.0.1;50;1f6;5"));
        QVERIFY(module_codec::pack_wifi_params73(s).endsWith("sd=net;ps=secret;"));
    }

    void separatorsInTypedTextsAreRefused_data()
    {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain") << "home-net" << false;
        QTest::newRow("injected key") << "home;di=01020304" << true;
        QTest::newRow("quote") << "a\"b" << true;
        QTest::newRow("comma") << "a,b" << true;
        QTest::newRow("line feed") << "a\nb" << true;
    }
    void separatorsInTypedTextsAreRefused()
    {
        QFETCH(QString, ssid);
        QFETCH(bool, refused);
        Settings_External_Module s = ethernet_client();
        s.work_mode_esp32 = ESP32_TCP_CLIENT;
        s.ssid = ssid;
        const auto w = module_codec::write_commands(MODULE_WIFI, s, version(7, 7), {});
        QCOMPARE(w.refused, refused);
        QCOMPARE(w.commands.empty(), refused);
        if (refused)
            QVERIFY(w.text.contains("SSID"));
    }

    void ethernetChecks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("clear");
        QTest::addColumn<QString>("message");
        QTest::newRow("no mask") << int(CH9121_TCP_CLIENT) << "mask" << "Введите маску, шлюз и локальный IP.";
        QTest::newRow("server without local port")
            << int(CH9121_TCP_SERVER) << "local_port" << "Введите номер локального порта модуля.";
        QTest::newRow("client without server") << int(CH9121_TCP_CLIENT) << "server" << "Введите адрес сервера и порт сервера.";
        QTest::newRow("no heartbeat") << int(CH9121_TCP_CLIENT) << "heartbeat"
                                      << "Введите значение периода отправки хартбита";
    }
    void ethernetChecks()
    {
        QFETCH(int, mode);
        QFETCH(QString, clear);
        QFETCH(QString, message);
        Settings_External_Module s = ethernet_client();
        s.work_mode_ch9121 = CH9121_ChannelMode(mode);
        if (clear == "mask")
            s.mask.clear();
        if (clear == "local_port")
            s.local_port = 0;
        if (clear == "server")
            s.server_ip.clear();
        if (clear == "heartbeat")
            s.heartbeat_interval.reset();
        const auto w = module_codec::write_commands(MODULE_ETHERNET, s, version(7, 7), {});
        QVERIFY(w.refused);
        QCOMPARE(w.text, message);
    }

    void cellularFlagByte_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("flags");
        // The 2G panel has no antenna choice: the record's "none chosen" sets bit 1.
        QTest::newRow("kind 2 at 6.2") << int(MODULE_2G) << 6 << 2 << 0x03;
        QTest::newRow("kind 5 at 7.1, no network type") << int(MODULE_4G2G) << 7 << 1 << 0x0F;
        QTest::newRow("kind 5 at 7.2") << int(MODULE_4G2G) << 7 << 2 << 0x2F;
        QTest::newRow("kind 5 at 6.11") << int(MODULE_4G2G) << 6 << 11 << 0x2F;
        QTest::newRow("kind 5 at 6.8") << int(MODULE_4G2G) << 6 << 8 << 0x07;
    }
    void cellularFlagByte()
    {
        QFETCH(int, kind);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, flags);
        Settings_External_Module s;
        s.active_sim = SIM_2;
        if (kind == MODULE_4G2G) {
            s.antenna = ANTENNA_EXTERNAL;
            s.auth_type = AUTH_CHAP;
            s.host_type = HOST_CLIENT;
            s.network_type_4g_2g = NETWORK_4G_2G_4G;
        }
        QCOMPARE(int(module_codec::pack_sim_params(EXTERNAL_MODULES(kind), s, version(major, minor))), flags);
    }

    void kind2TextBothWays()
    {
        Settings_External_Module s;
        s.apn = "internet";
        s.login = "user";
        s.password = "pw";
        QCOMPARE(module_codec::pack_2g_params(s), QString("\"internet\",\"user\",\"pw\""));
        const Settings_External_Module back = module_codec::parse_2g_params(module_codec::pack_2g_params(s));
        QCOMPARE(back.apn, s.apn);
        QCOMPARE(back.login, s.login);
        QCOMPARE(back.password, s.password);
    }

    void shortAnswersAreNotReadPastTheirEnd()
    {
        uint8_t flags = 0xAA;
        QVERIFY(!module_codec::ef48_flags_from_answer(hex("EF4880000"), flags));
        QVERIFY(module_codec::ef48_flags_from_answer(hex("EF4880000013"), flags));
        QCOMPARE(flags, uint8_t(0x13));
        uint8_t rate = 0;
        uint32_t hz = 0;
        QVERIFY(!module_codec::ef56_from_answer(hex("EF560B33C8D6"), rate, hz));
        QVERIFY(module_codec::ef56_from_answer(hex("EF560B33C8D600"), rate, hz));
        QCOMPARE(hz, 868800000u);
        uint8_t state = 0;
        QString text;
        QVERIFY(module_codec::ef47_from_answer(hex("EF4700000007"), state, text));
        QCOMPARE(state, uint8_t(7));
        QVERIFY(text.isEmpty());
        nbfi_radio::RadioState radio;
        QVERIFY(!nbfi_radio::radio_state_from_answer(hex("EF4480FFFF1F0BFF"), radio));
        QVERIFY(nbfi_radio::radio_state_from_answer(hex("EF448004FF1F0BFFD2"), radio));
        QCOMPARE(radio.mode, uint8_t(210));
        QVERIFY(radio.sending_off);
    }

    void rssi_data()
    {
        QTest::addColumn<int>("csq");
        QTest::addColumn<int>("dbm");
        QTest::newRow("0") << 0 << -115;
        QTest::newRow("1") << 1 << -111;
        QTest::newRow("15") << 15 << -84;
        QTest::newRow("31") << 31 << -52;
        QTest::newRow("99") << 99 << 0;
    }
    void rssi()
    {
        QFETCH(int, csq);
        QFETCH(int, dbm);
        const auto v = module_codec::calc_rssi(int16_t(csq));
        QCOMPARE(v.has_value(), dbm != 0);
        if (v)
            QCOMPARE(int(*v), dbm);
    }

    void stateTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("2G 7") << int(MODULE_2G) << 7 << "GSM соединение установлено";
        QTest::newRow("2G/NB-IoT 7") << int(MODULE_2G_NB_IOT) << 7 << "TCP-сервер, ожидание подключения";
        QTest::newRow("Ethernet 7") << int(MODULE_ETHERNET) << 7 << "ожидание подключения";
        QTest::newRow("kind 10 7") << int(MODULE_KESTOR_GVR_2G4G) << 7 << "в работе";
        QTest::newRow("2G 9 unknown") << int(MODULE_2G) << 9 << "";
        QTest::newRow("Wi-Fi 12 unknown") << int(MODULE_WIFI) << 12 << "";
        QTest::newRow("none") << int(MODULE_NONE) << 7 << "";
    }
    void stateTexts()
    {
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(module_codec::state_text(EXTERNAL_MODULES(kind), uint8_t(code)), text);
    }

    void gateModeCommands()
    {
        nbfi_radio::GateValues gate;
        gate.rate_code = 0x180B;
        gate.ul_frequency = 868800000;
        gate.flags = 0x0008;
        QVERIFY(nbfi_radio::mode_commands(nbfi_radio::MODE_NBFI_GATE, version(6, 8), gate).empty());
        const auto cmds = nbfi_radio::mode_commands(nbfi_radio::MODE_NBFI_GATE, version(6, 9), gate);
        QStringList sent;
        for (const auto &c : cmds)
            sent << c.second.toHex(' ');
        QCOMPARE(sent, QStringList({"ef 44 c0 ff ff 18 0b ff e3", "ef 44 c3 33 c8 d6 00 ff ff",
                                    "ef 44 cb 01 00 ff ff ff ff", "ef 44 d3 00 00 ff ff ff ff"}));
        gate.flags = 0x4008;
        QCOMPARE(nbfi_radio::gate_fixed_rate_command(gate.flags).toHex(' '), QByteArray("ef 44 cb 41 00 ff ff ff ff"));
    }

    void modeSets_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("off") << 0 << QList<int>{133};
        QTest::newRow("near forever") << 2 << QList<int>{129, 128, 130, 131, 132};
        QTest::newRow("high speed") << 10 << QList<int>{126, 127};
        QTest::newRow("standard") << 130 << QList<int>{121, 122, 123, 124, 125};
        QTest::newRow("standard as read") << 210 << QList<int>{121, 122, 123, 124, 125};
        QTest::newRow("additional module") << 129 << QList<int>{};
    }
    void modeSets()
    {
        QFETCH(int, mode);
        QFETCH(QList<int>, ids);
        QList<int> got;
        for (const auto &c : nbfi_radio::mode_commands(uint8_t(mode), version(7, 0), {}))
            got << int(c.first);
        QCOMPARE(got, ids);
    }

    void periodCommand()
    {
        QCOMPARE(nbfi_radio::period_switch_command(300).toHex(' '), QByteArray("ef 41 2c 01 58 02"));
        QCOMPARE(nbfi_radio::period_switch_command(0).toHex(' '), QByteArray("ef 41 00 00 00 00"));
        QCOMPARE(nbfi_radio::antenna_command(true).toHex(' '), QByteArray("ef 44 c5 ff 01 01 00 00 00"));
    }
};

QTEST_MAIN(tst_ModuleCodecs)
#include "tst_module_codecs.moc"
