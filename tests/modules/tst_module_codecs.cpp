// Module and NB-Fi radio commands: the bytes the settings tab sends and the answers it decodes.

#include "dlms/info_requesting_data.h"
#include "meter_sim/module_objects.h"
#include "modules/external_module_codec.h"
#include "modules/nbfi_radio_commands.h"
#include "support/comm_version.h"

#include <QtTest>

namespace tst_module_codecs {

namespace {

// Starting record for the Ethernet and Wi-Fi tests: a static address and TCP client mode, complete
// enough for the Ethernet writer to accept. A test changes only the field it is about. Expected
// texts elsewhere are computed from these numbers, so a change here breaks them: 502 is 0x01f6, 80
// is 0x50, and 5 minutes of heartbeat become 300 seconds in the Ethernet text.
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

// Gives raw bytes, not text: "EF46" becomes the two bytes 0xEF 0x46. Tests append the kind byte,
// the settings text and, where needed, a zero byte to it.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A cellular record that passes every kind's checks.
Settings_External_Module cellular()
{
    Settings_External_Module s;
    s.apn = "internet";
    s.login = "user";
    s.password = "pw";
    s.server = "10.0.0.1";
    s.port = 5000;
    s.nbfi_mode = 1;
    s.heartbeat_interval = 5;
    s.local_port = 4001;
    // The client role matters. Some kinds check and write the server address, port or local port
    // only for a client, so a server record would skip those branches.
    s.host_type = HOST_CLIENT;
    return s;
}

// The fields the cellular texts carry, in one line for comparing.
QString fields(const Settings_External_Module &s)
{
    // The four-argument arg() fills %1 to %4 in one pass, so a percent sign inside a typed value
    // is not taken for a placeholder. The later calls fill the lowest number left, so their order
    // must follow %5 to %8.
    return QString("apn=%1 login=%2 password=%3 server=%4 port=%5 mode=%6 heartbeat=%7 local_port=%8")
        .arg(s.apn, s.login, s.password, s.server)
        .arg(s.port)
        .arg(s.nbfi_mode)
        .arg(s.heartbeat_interval ? QString::number(*s.heartbeat_interval) : QString("none"))
        .arg(s.local_port);
}

// The settings text of an EF46 answer decoded by the kind's decoder; "no record" for a refused kind-10 text.
QString decoded(int kind, const QString &text, const Version_Communication_Soft &v)
{
    // The kind selects the decoder, as the texts have different layouts and cannot be told apart
    // by one parser. Only the kind-6 decoder takes the firmware version, because its heartbeat
    // depends on it.
    switch (kind) {
    case MODULE_2G:
        return fields(module_codec::parse_2g_params(text));
    case MODULE_2G_NBFI:
        return fields(module_codec::parse_2g_nbfi_params(text));
    case MODULE_NB_IOT_NBFI:
        return fields(module_codec::parse_2g_nbfi_iot_params(text));
    case MODULE_4G2G:
        return fields(module_codec::parse_4g_2g_params(text));
    case MODULE_4G2G_NBFI:
        return fields(module_codec::parse_4g_2g_nbfi_params(text, v));
    case MODULE_2G_NB_IOT:
        return fields(module_codec::parse_2g_iot_params(text));
    case MODULE_KESTOR_GVR_2G4G: {
        // Unlike the other decoders, this one may return nothing at all, so the result is tested
        // before it is dereferenced.
        const auto s = module_codec::parse_kestor_4g2g_params(text);
        return s ? fields(*s) : QString("no record");
    }
    // Ethernet and Wi-Fi texts have no decoder here. An empty string cannot equal a line made by
    // fields(), so such a kind in a cellular table would fail its comparison.
    default:
        return QString();
    }
}

// Expected line for a text the decoder rejects as a whole. It is taken from a default-built
// record, so it follows the defaults of the structure instead of repeating them.
const QString defaults = fields(Settings_External_Module());

cosem::Bytes bytes(const QByteArray &b)
{
    return cosem::Bytes(b.begin(), b.end());
}

QByteArray qbytes(const cosem::Bytes &b)
{
    // The explicit length keeps zero bytes, which commands contain in the middle and at the end.
    // Without it the copy would stop at the first one.
    return QByteArray(reinterpret_cast<const char *>(b.data()), int(b.size()));
}

// A module simulator that supports every kind.
metersim::ModuleCommands any_module()
{
    metersim::ModuleCommands m;
    m.supportedKinds = {2, 3, 4, 5, 6, 7, 8, 9, 10};
    return m;
}

// The writer's commands as their heads: "EF56 EF48 EF46".
QString heads(const module_codec::WriteCommands &w)
{
    QStringList out;
    for (const auto &c : w.commands)
        out << QString(c.second.left(2).toHex().toUpper());
    return out.join(' ');
}

} // namespace

// Qt Test runs a slot once for each row its "_data" partner adds. The usual path is a settings
// record through write_commands, which either refuses with a message or returns ordered pairs of
// request id and bytes. The settings text is the last command; tests hand it to the simulated
// module, which echoes a text it takes and answers f5 46 to one it refuses. The echo or a later
// read is then compared or decoded.
class tst_ModuleCodecs : public QObject
{
    Q_OBJECT

private slots:
    void ethernetWriteQueuesFlagsThenSettings()
    {
        // The relay box is checked here, yet only two commands are expected: the record is in TCP
        // client mode, and the relay command belongs to the NB-Fi modes.
        const auto w = module_codec::write_commands(MODULE_ETHERNET, ethernet_client(), comm_version(7, 7),
                                                    module_codec::RelayBox{true, 0x0B, 868800000});
        QVERIFY(!w.refused);
        QCOMPARE(int(w.commands.size()), 2);
        QCOMPARE(w.commands.at(0).first, int(request_active_SIM));
        QCOMPARE(w.commands.at(0).second.toHex(' '), QByteArray("ef 48 80 00 00 02"));
        QCOMPARE(w.commands.at(1).first, int(external_module));
        QCOMPARE(w.commands.at(1).second,
                 hex("EF4608") + "msk=00ffffff;gt=0101a8c0;li=0a01a8c0;di=0100000a;lp=01f6;dp=0050;hbp=300;");
    }

    // The Wi-Fi text in the form of the meter's firmware (the key text below 7.4, nine fields from 7.4) is taken by
    // the simulated module and read back as the simulator's sample of that form; the other form is refused.
    void wifiTextsTakenByTheModuleOfTheirForm_data()
    {
        QTest::addColumn<int>("minor");
        QTest::addColumn<QByteArray>("text");
        // The older form is the Ethernet key text with the network name and password keys added at
        // its end.
        QTest::newRow("7.3") << 3
                             << QByteArray("msk=00ffffff;gt=0101a8c0;li=0a01a8c0;di=0100000a;lp=01f6;dp=0050;hbp=300;"
                                           "sd=kestor;ps=secret;");
        // The newer form drops the keys, so position alone gives the meaning: local address,
        // gateway, mask, name, password, server, server port, local port, heartbeat. Addresses are
        // hex in reading order, not reversed; the server stays as typed; ports are hex without
        // leading zeros, so 80 is 50; the heartbeat stays in minutes.
        QTest::newRow("7.4") << 4 << QByteArray("c0a8010a;c0a80101;ffffff00;kestor;secret;10.0.0.1;50;1f6;5");
    }
    void wifiTextsTakenByTheModuleOfTheirForm()
    {
        QFETCH(int, minor);
        QFETCH(QByteArray, text);
        Settings_External_Module s = ethernet_client();
        // The mode, name and password complete the Ethernet record for Wi-Fi. The name and
        // password must equal those in the simulator's sample, because the packed text is compared
        // with that sample below.
        s.work_mode_esp32 = ESP32_TCP_CLIENT;
        s.ssid = "kestor";
        s.password = "secret";
        const auto w = module_codec::write_commands(MODULE_WIFI, s, comm_version(7, minor), {});
        QVERIFY(!w.refused);
        // The settings command is the last one queued, so back() finds it whatever goes before it.
        const QByteArray sent = w.commands.back().second;
        QCOMPARE(sent, hex("EF4609") + text + '\0');
        metersim::ModuleSample sample;
        // The second argument picks the form of the sample: true for the nine fields, false for
        // the key text.
        QVERIFY(metersim::moduleSample(MODULE_WIFI, minor >= 4, sample));
        QCOMPARE(QByteArray::fromStdString(sample.settings), text);

        // The same bytes go to a module of either form. The local name hides the fields() helper
        // inside this loop.
        for (bool fields : {false, true}) {
            metersim::ModuleCommands module = any_module();
            module.wifiFields = fields;
            cosem::Bytes answer;
            QVERIFY(module.answer(bytes(sent), answer));
            // The two comparisons agree when the module's form matches the firmware's. For 7.4 a
            // module with wifiFields set echoes the command, and one without it answers f5 46; for
            // 7.3 it is the other way round.
            QCOMPARE(qbytes(answer).toHex(' '), fields == (minor >= 4) ? sent.toHex(' ') : QByteArray("f5 46"));
        }
    }

    // Every sample module of the simulator (those kestor-meter-sim offers, kinds 0 to 10) holds a settings text its
    // kind's module takes back when it is written; there is no kind 11.
    void simulatorSamplesAreTextsOfTheirKinds()
    {
        for (bool fields : {false, true}) {
            // The loop depends on the kinds being consecutive numbers from MODULE_2G (2) to
            // MODULE_KESTOR_GVR_2G4G (10).
            for (uint8_t kind = MODULE_2G; kind <= MODULE_KESTOR_GVR_2G4G; ++kind) {
                metersim::ModuleSample sample;
                QVERIFY(metersim::moduleSample(kind, fields, sample));
                QCOMPARE(int(sample.kind), int(kind));
                QByteArray command = hex("EF46") + char(kind) + QByteArray::fromStdString(sample.settings);
                // The Ethernet text is the one kind sent without a closing zero byte, so the byte
                // is added for the others only.
                if (kind != MODULE_ETHERNET)
                    command += '\0';
                metersim::ModuleCommands module = any_module();
                module.wifiFields = fields;
                cosem::Bytes answer;
                QVERIFY(module.answer(bytes(command), answer));
                // Comparing EF 46 and the kind byte is enough to tell acceptance from refusal,
                // since a refusal starts with f5.
                QVERIFY2(qbytes(answer).startsWith(command.left(3)), qPrintable(QString("kind %1").arg(kind)));
            }
            // Kinds 0 and 1 are known but have no settings text, so the call succeeds with an
            // empty one. Kind 11 is unknown, and the call itself fails.
            metersim::ModuleSample none;
            QVERIFY(metersim::moduleSample(MODULE_NONE, fields, none) && none.settings.empty());
            QVERIFY(metersim::moduleSample(MODULE_RS485, fields, none) && none.settings.empty());
            QVERIFY(!metersim::moduleSample(11, fields, none));
        }
    }

    // The relay rate and frequency go first, in an NB-Fi mode from 7.7 with the relay box checked.
    void ethernetNbfiModeWritesTheRelayFirst_data()
    {
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("commands");
        // The second row turns off the box and the third lowers the version, each leaving the
        // other condition met. Either change alone removes the relay command and leaves two.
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
        // The third condition for the relay command. With the TCP client mode of the base record
        // no row would get it.
        s.work_mode_ch9121 = CH9121_NBFI_STANDARD;
        const auto w = module_codec::write_commands(MODULE_ETHERNET, s, comm_version(7, minor),
                                                    module_codec::RelayBox{checked, 0x0B, 868800000});
        QCOMPARE(int(w.commands.size()), commands);
        // The command holds the rate code 0b and then the frequency, high byte first: 868800000 Hz
        // is 0x33c8d600. It is looked at only where it is expected, as otherwise the first command
        // is another one.
        if (commands == 3)
            QCOMPARE(w.commands.at(0).second.toHex(' '), QByteArray("ef 56 0b 33 c8 d6 00"));
    }

    void ethernetTextReadsBack()
    {
        // The input differs from the writer's text in two places. The heartbeat is 299 seconds, to
        // show the rounding, and cs=1 is added, which sets the connected flag. The fields
        // dereferenced below all have their key in this text.
        const auto p = module_codec::parse_ethernet_params(
            "msk=00ffffff;gt=0101a8c0;li=0a01a8c0;di=0100000a;lp=01f6;dp=0050;hbp=299;cs=1;");
        QCOMPARE(*p.mask, QString("255.255.255.0"));
        QCOMPARE(*p.gateway, QString("192.168.1.1"));
        QCOMPARE(*p.local_ip, QString("192.168.1.10"));
        QCOMPARE(*p.server_ip, QString("10.0.0.1"));
        QCOMPARE(*p.local_port, uint16_t(502));
        QCOMPARE(*p.server_port, uint16_t(80));
        // Whole minutes, rounded down: 299 / 60 gives 4, not 5.
        QCOMPARE(*p.heartbeat_minutes, uint16_t(4));
        QVERIFY(*p.connected);
        QVERIFY(!p.dhcp);
        // A host name stays as typed; an empty server is written as zeros.
        QCOMPARE(module_codec::parse_server_ip("meters.example"), QString("meters.example"));
        Settings_External_Module s = ethernet_client();
        s.server_ip.clear();
        // The semicolons on both sides of the searched text pin the complete field, eight zero
        // digits and nothing more.
        QVERIFY(module_codec::pack_ethernet_params(s).contains(";di=00000000;"));
    }

    // Calls the two packers directly, without the version choice and the checks that
    // write_commands makes first.
    void wifiTexts()
    {
        Settings_External_Module s = ethernet_client();
        s.work_mode_esp32 = ESP32_TCP_CLIENT;
        s.ssid = "net";
        s.password = "secret";
        QCOMPARE(module_codec::pack_wifi_params_after73(s), QString("c0a8010a;c0a80101;ffffff00;net;secret;10.0.0.1;50;1f6;5"));
        // Only the tail is compared: the name and password keys come last, in this order.
        QVERIFY(module_codec::pack_wifi_params73(s).endsWith("sd=net;ps=secret;"));
    }

    void separatorsInTypedTextsAreRefused_data()
    {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain") << "home-net" << false;
        // A semicolon ends a field in both Wi-Fi forms. In the key text this name would add a
        // second "di" key; in the nine-field text it would push the later fields one place on.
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
        const auto w = module_codec::write_commands(MODULE_WIFI, s, comm_version(7, 7), {});
        QCOMPARE(w.refused, refused);
        // A refusal queues nothing at all, not even the flag command that would otherwise go
        // before the settings. The module is therefore not left with half of a change.
        QCOMPARE(w.commands.empty(), refused);
        if (refused)
            QVERIFY(w.text.contains("SSID"));
    }

    // The "clear" column names the one field the test wipes from a valid record, so the message
    // expected in the row can come from that field alone.
    void ethernetChecks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("clear");
        QTest::addColumn<QString>("message");
        QTest::newRow("no mask") << int(CH9121_TCP_CLIENT) << "mask" << "Введите маску, шлюз и локальный IP.";
        // What is required follows the mode: a server needs its local port, a client the address
        // and port to connect to.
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
        // The column holds a plain int, which Qt Test stores without registering the enum as a
        // meta type; here it is turned back.
        s.work_mode_ch9121 = CH9121_ChannelMode(mode);
        if (clear == "mask")
            s.mask.clear();
        if (clear == "local_port")
            s.local_port = 0;
        if (clear == "server")
            s.server_ip.clear();
        // The heartbeat is optional, so it is made absent and not zero. The text fields are
        // emptied and the port is set to 0 instead.
        if (clear == "heartbeat")
            s.heartbeat_interval.reset();
        const auto w = module_codec::write_commands(MODULE_ETHERNET, s, comm_version(7, 7), {});
        QVERIFY(w.refused);
        QCOMPARE(w.text, message);
    }

    // EF48: bits 0 and 1 for every cellular kind; authentication, host, network type and exchange mode by kind
    // and firmware (no network type on 7.0 and 7.1; kind 10 carries the host in bit 6 at every version).
    void cellularFlagByte_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("host");
        QTest::addColumn<int>("flags");
        // The 2G panel has no antenna choice: the record's "none chosen" sets bit 1.
        QTest::newRow("kind 2 at 6.2") << int(MODULE_2G) << 6 << 2 << 1 << 0x03;
        QTest::newRow("kind 3 at 7.2") << int(MODULE_2G_NBFI) << 7 << 2 << 1 << 0x03;
        QTest::newRow("kind 4 at 7.2") << int(MODULE_NB_IOT_NBFI) << 7 << 2 << 1 << 0x03;
        QTest::newRow("kind 5 at 6.6, no authentication") << int(MODULE_4G2G) << 6 << 6 << 1 << 0x03;
        QTest::newRow("kind 5 at 6.8") << int(MODULE_4G2G) << 6 << 8 << 1 << 0x07;
        // Minor versions compare as numbers, so 6.11 is later than 6.8. Against the 6.8 row, 0x2F
        // adds bit 3 for the client role and bit 5 for the network type to 0x07.
        QTest::newRow("kind 5 at 6.11") << int(MODULE_4G2G) << 6 << 11 << 1 << 0x2F;
        // Bit 5 is gone again at 7.0 and 7.1 and returns at 7.2: 0x2F, 0x0F, 0x0F, 0x2F. The rule
        // for the network type therefore cannot be a single "from this version on".
        QTest::newRow("kind 5 at 7.0, no network type") << int(MODULE_4G2G) << 7 << 0 << 1 << 0x0F;
        QTest::newRow("kind 5 at 7.1, no network type") << int(MODULE_4G2G) << 7 << 1 << 1 << 0x0F;
        QTest::newRow("kind 5 at 7.2") << int(MODULE_4G2G) << 7 << 2 << 1 << 0x2F;
        // The server role clears bit 3 alone: 0x2F becomes 0x27.
        QTest::newRow("kind 5 at 7.2, server") << int(MODULE_4G2G) << 7 << 2 << 0 << 0x27;
        // Kind 6 follows kind 5 in authentication and network type but has no host bit: at 7.2 it
        // sends 0x27 for a client where kind 5 sends 0x2F.
        QTest::newRow("kind 6 at 6.8") << int(MODULE_4G2G_NBFI) << 6 << 8 << 1 << 0x07;
        QTest::newRow("kind 6 at 6.11") << int(MODULE_4G2G_NBFI) << 6 << 11 << 1 << 0x27;
        QTest::newRow("kind 6 at 7.0") << int(MODULE_4G2G_NBFI) << 7 << 0 << 1 << 0x07;
        QTest::newRow("kind 6 at 7.2") << int(MODULE_4G2G_NBFI) << 7 << 2 << 1 << 0x27;
        // Kind 7 sends one value at all four versions. 0x77 is bits 0 to 2 as in the other kinds
        // plus bits 4 to 6 for its own network type and exchange mode.
        QTest::newRow("kind 7 at 6.8") << int(MODULE_2G_NB_IOT) << 6 << 8 << 1 << 0x77;
        QTest::newRow("kind 7 at 6.11") << int(MODULE_2G_NB_IOT) << 6 << 11 << 1 << 0x77;
        QTest::newRow("kind 7 at 7.0") << int(MODULE_2G_NB_IOT) << 7 << 0 << 1 << 0x77;
        QTest::newRow("kind 7 at 7.2") << int(MODULE_2G_NB_IOT) << 7 << 2 << 1 << 0x77;
        // Here bit 6 is the host, where kind 5 uses bit 3: 0x47 is 0x07 plus 0x40. The network
        // type adds 0x20 at 6.11 and 7.2, giving 0x67.
        QTest::newRow("kind 10 at 6.8") << int(MODULE_KESTOR_GVR_2G4G) << 6 << 8 << 1 << 0x47;
        QTest::newRow("kind 10 at 6.11") << int(MODULE_KESTOR_GVR_2G4G) << 6 << 11 << 1 << 0x67;
        QTest::newRow("kind 10 at 7.0") << int(MODULE_KESTOR_GVR_2G4G) << 7 << 0 << 1 << 0x47;
        QTest::newRow("kind 10 at 7.2") << int(MODULE_KESTOR_GVR_2G4G) << 7 << 2 << 1 << 0x67;
        QTest::newRow("kind 10 at 7.2, server") << int(MODULE_KESTOR_GVR_2G4G) << 7 << 2 << 0 << 0x27;
        // A host that was not chosen is sent like a server: bit 6 stays clear.
        QTest::newRow("kind 10 at 7.2, no host chosen") << int(MODULE_KESTOR_GVR_2G4G) << 7 << 2 << 2 << 0x27;
    }
    void cellularFlagByte()
    {
        QFETCH(int, kind);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, host);
        QFETCH(int, flags);
        Settings_External_Module s = cellular();
        // The choices below are the ones that set bits, so a field wrongly left out for some kind
        // or version shows up as a missing bit, and one wrongly included as an extra bit.
        s.active_sim = SIM_2;
        s.auth_type = AUTH_CHAP;
        s.host_type = HostType(host);
        s.network_type_4g_2g = NETWORK_4G_2G_4G;
        s.network_type = NETWORK_2G_NB_IOT_NB_IOT;
        s.work_mode_sim7070 = SIM7070_NBFI_ACCELERATED;
        // For 2G the antenna stays at the default of the record, which is the case its row is
        // about. The other kinds get an explicit choice.
        if (kind != MODULE_2G)
            s.antenna = ANTENNA_EXTERNAL;
        QCOMPARE(int(module_codec::pack_sim_params(EXTERNAL_MODULES(kind), s, comm_version(major, minor))), flags);
        // The writer sends the same byte behind EF 48 80 00 00.
        const auto w = module_codec::write_commands(EXTERNAL_MODULES(kind), s, comm_version(major, minor), {});
        QVERIFY2(!w.refused, qPrintable(w.text));
        // The relay box is left unset, so the flag command is the first one even for kind 10.
        QCOMPARE(w.commands.front().second, hex("EF48800000") + char(flags));
    }

    // Each cellular text as the writer sends it (one zero byte after it), kept by the simulated module, and
    // decoded from the module's answer.
    void cellularTextsWrittenAndReadBack_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("host");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("back");
        // Common start of the expected lines for texts that carry the server; rows without a
        // server part spell out the whole line.
        const QString all = "apn=internet login=user password=pw server=10.0.0.1 port=5000";
        // The record also has a server, a port and mode 1, but the 2G text carries only the first
        // three values, so the rest come back as defaults.
        QTest::newRow("kind 2") << int(MODULE_2G) << 7 << 2 << 1 << 1 << "\"internet\",\"user\",\"pw\""
                                << "apn=internet login=user password=pw server= port=0 mode=0 heartbeat=none local_port=0";
        // Standard mode is expressed by leaving out the mode line; the accelerated row below adds
        // it in quotes.
        QTest::newRow("kind 3, standard") << int(MODULE_2G_NBFI) << 7 << 2 << 1 << 0
                                          << "\"internet\",\"user\",\"pw\"\n\"10.0.0.1\",5000"
                                          << all + " mode=0 heartbeat=none local_port=0";
        QTest::newRow("kind 3, accelerated")
            << int(MODULE_2G_NBFI) << 7 << 2 << 1 << 1
            << "\"internet\",\"user\",\"pw\"\n\"10.0.0.1\",5000\n\"nbfi_mode=1\""
            << all + " mode=1 heartbeat=none local_port=0";
        // The port comes before the server here, the mode line has no quotes and is written for
        // mode 0 as well. The text has no APN, login or password.
        QTest::newRow("kind 4, standard") << int(MODULE_NB_IOT_NBFI) << 7 << 2 << 1 << 0
                                          << "5000,\"10.0.0.1\"\nnbfi_mode=0"
                                          << "apn= login= password= server=10.0.0.1 port=5000 mode=0 heartbeat=none "
                                             "local_port=0";
        QTest::newRow("kind 4, accelerated") << int(MODULE_NB_IOT_NBFI) << 7 << 2 << 1 << 1
                                             << "5000,\"10.0.0.1\"\nnbfi_mode=1"
                                             << "apn= login= password= server=10.0.0.1 port=5000 mode=1 "
                                                "heartbeat=none local_port=0";
        // Kinds 5, 6 and 7 write the password before the login, the reverse of kinds 2 and 3. The
        // record has mode 1, but kind 5 does not carry it, so it reads back as 0.
        QTest::newRow("kind 5, client at 6.9")
            << int(MODULE_4G2G) << 6 << 9 << 1 << 1 << "\"internet\"\n\"pw\",\"user\"\n\"10.0.0.1\",5000\n5\n"
            << all + " mode=0 heartbeat=5 local_port=0";
        // A server module gets neither an address nor a heartbeat. The same short text goes to a
        // client below 6.9, as the next row shows.
        QTest::newRow("kind 5, server at 6.9")
            << int(MODULE_4G2G) << 6 << 9 << 0 << 1 << "\"internet\"\n\"pw\",\"user\"\n"
            << "apn=internet login=user password=pw server= port=0 mode=0 heartbeat=none local_port=0";
        QTest::newRow("kind 5, client at 6.8")
            << int(MODULE_4G2G) << 6 << 8 << 1 << 1 << "\"internet\"\n\"pw\",\"user\"\n"
            << "apn=internet login=user password=pw server= port=0 mode=0 heartbeat=none local_port=0";
        // The mode line stands between the server and the heartbeat. Below 6.9 the text stops
        // after the mode, without a final line feed.
        QTest::newRow("kind 6 at 6.9") << int(MODULE_4G2G_NBFI) << 6 << 9 << 1 << 1
                                       << "\"internet\"\n\"pw\",\"user\"\n\"10.0.0.1\",5000\nnbfi_mode=1\n5\n"
                                       << all + " mode=1 heartbeat=5 local_port=0";
        QTest::newRow("kind 6 at 6.8, no heartbeat")
            << int(MODULE_4G2G_NBFI) << 6 << 8 << 1 << 0
            << "\"internet\"\n\"pw\",\"user\"\n\"10.0.0.1\",5000\nnbfi_mode=0"
            << all + " mode=0 heartbeat=none local_port=0";
        // Laid out like the client text of kind 5, with the password first and the heartbeat on
        // the last line.
        QTest::newRow("kind 7") << int(MODULE_2G_NB_IOT) << 7 << 2 << 1 << 1
                                << "\"internet\"\n\"pw\",\"user\"\n\"10.0.0.1\",5000\n5\n"
                                << all + " mode=0 heartbeat=5 local_port=0";
        // Eight values on one line with no quotes: local port, APN, login, password, server, port,
        // heartbeat, mode. A comma inside a value would shift all that follow it.
        QTest::newRow("kind 10") << int(MODULE_KESTOR_GVR_2G4G) << 6 << 1 << 1 << 1
                                 << "4001,internet,user,pw,10.0.0.1,5000,5,1"
                                 << all + " mode=1 heartbeat=5 local_port=4001";
    }
    void cellularTextsWrittenAndReadBack()
    {
        QFETCH(int, kind);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, host);
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QString, back);
        Settings_External_Module s = cellular();
        s.host_type = HostType(host);
        s.nbfi_mode = uint8_t(mode);
        const auto w = module_codec::write_commands(EXTERNAL_MODULES(kind), s, comm_version(major, minor), {});
        QVERIFY2(!w.refused, qPrintable(w.text));
        const QByteArray sent = w.commands.back().second;
        QCOMPARE(w.commands.back().first, int(external_module));
        // Checks the whole command: the head EF 46, the kind byte, the text and a single zero byte
        // at the end.
        QCOMPARE(sent, hex("EF46") + char(kind) + text.toUtf8() + '\0');

        metersim::ModuleCommands module = any_module();
        cosem::Bytes answer;
        QVERIFY(module.answer(bytes(sent), answer));
        QCOMPARE(qbytes(answer).toHex(' '), sent.toHex(' '));
        // EF 46 without a kind or text is a read: the module returns the settings it has just
        // stored. This shows that the write was kept and not merely echoed.
        QVERIFY(module.answer(bytes(hex("EF46")), answer));
        uint8_t read_kind = 0;
        QString read_text;
        QVERIFY(module_codec::ef46_from_answer(qbytes(answer), read_kind, read_text));
        QCOMPARE(int(read_kind), kind);
        // The decoder gets the version the text was written for, because the kind-6 layout depends
        // on it.
        QCOMPARE(decoded(kind, read_text, comm_version(major, minor)), back);
    }

    // Texts of fewer parts leave the missing fields at their defaults; a kind-5 text holding "nbfi_mode" and a
    // kind-6 text without it are not theirs; a kind-10 text needs eight fields.
    void cellularDecodersTakeWhatIsThere_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("back");
        // The parameter types convert the enum to int and the literals to QString, so the streamed
        // values match the column types, which Qt Test checks at run time.
        const auto row = [](const char *name, int kind, const QString &text, const QString &back) {
            QTest::newRow(name) << kind << text << back;
        };
        row("kind 2, APN only", MODULE_2G, "\"a\"", "apn=a login= password= server= port=0 mode=0 heartbeat=none local_port=0");
        row("kind 3, empty", MODULE_2G_NBFI, "", defaults);
        row("kind 3, no server line", MODULE_2G_NBFI, "\"a\",\"l\",\"p\"",
            "apn=a login=l password=p server= port=0 mode=0 heartbeat=none local_port=0");
        row("kind 3, port without mode", MODULE_2G_NBFI, "\"a\",\"l\",\"p\"\n\"s\",77",
            "apn=a login=l password=p server=s port=77 mode=0 heartbeat=none local_port=0");
        row("kind 4, port only", MODULE_NB_IOT_NBFI, "77", "apn= login= password= server= port=77 mode=0 heartbeat=none local_port=0");
        // A port that is not a number becomes 0 and does not stop the decoding: the server and
        // mode after it are still read.
        row("kind 4, no number", MODULE_NB_IOT_NBFI, "x,\"s\"\nnbfi_mode=1",
            "apn= login= password= server=s port=0 mode=1 heartbeat=none local_port=0");
        row("kind 5, APN only", MODULE_4G2G, "\"a\"", "apn=a login= password= server= port=0 mode=0 heartbeat=none local_port=0");
        // A lone number after the login line is taken as the heartbeat, not as part of a server
        // line.
        row("kind 5, heartbeat after the login", MODULE_4G2G, "\"a\"\n\"p\",\"l\"\n7\n",
            "apn=a login=l password=p server= port=0 mode=0 heartbeat=7 local_port=0");
        // The mode line tells kinds 5 and 6 apart. A text of the wrong one of them yields defaults
        // in all fields, although its APN and login could have been read.
        row("kind 5 holding nbfi_mode", MODULE_4G2G, "\"a\"\n\"p\",\"l\"\n\"s\",1\nnbfi_mode=1", defaults);
        row("kind 6 without nbfi_mode", MODULE_4G2G_NBFI, "\"a\"\n\"p\",\"l\"\n\"s\",1\n5\n", defaults);
        row("kind 7, two parts", MODULE_2G_NB_IOT, "\"a\"\n\"p\",\"l\"",
            "apn=a login=l password=p server= port=0 mode=0 heartbeat=none local_port=0");
        row("kind 7, port without heartbeat", MODULE_2G_NB_IOT, "\"a\"\n\"p\",\"l\"\n\"s\",9",
            "apn=a login=l password=p server=s port=9 mode=0 heartbeat=none local_port=0");
        // Seven values leave no way to tell which is missing, so no record is returned, where the
        // other decoders fill in defaults.
        row("kind 10, seven fields", MODULE_KESTOR_GVR_2G4G, "1,a,l,p,s,2,3", "no record");
        // With eight fields present the record is accepted. The unreadable heartbeat is then a
        // present 0, not an absent value as in the texts that are too short.
        row("kind 10, heartbeat not a number", MODULE_KESTOR_GVR_2G4G, "1,a,l,p,s,2,x,0",
            "apn=a login=l password=p server=s port=2 mode=0 heartbeat=0 local_port=1");
    }
    void cellularDecodersTakeWhatIsThere()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, back);
        QCOMPARE(decoded(kind, text, comm_version(7, 2)), back);
    }

    // A kind-6 heartbeat is read from firmware 6.9 only.
    void kind6HeartbeatFrom69()
    {
        // One text for both versions, so only the version argument can explain the difference: 6.9
        // reads the last line as 5 and 6.8 leaves the heartbeat absent.
        const QString text = "\"a\"\n\"p\",\"l\"\n\"s\",1\nnbfi_mode=0\n5\n";
        QCOMPARE(module_codec::parse_4g_2g_nbfi_params(text, comm_version(6, 9)).heartbeat_interval, std::optional<uint16_t>(5));
        QVERIFY(!module_codec::parse_4g_2g_nbfi_params(text, comm_version(6, 8)).heartbeat_interval);
    }

    // EF56 goes first only for kinds 6 and 7 from 7.7 and for kind 10 at every version, with the relay box
    // checked; EF48 from 6.2.
    void cellularWriteCommands_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("heads");
        // Flag commands start at 6.2, so at 6.1 the settings go alone. The checked relay box
        // changes nothing for this kind.
        QTest::newRow("kind 2 at 6.1") << int(MODULE_2G) << 6 << 1 << true << "EF46";
        QTest::newRow("kind 2 at 6.2") << int(MODULE_2G) << 6 << 2 << true << "EF48 EF46";
        // Kinds 3 to 5 get no relay command even at 7.7 with the box checked.
        QTest::newRow("kind 3 at 7.7") << int(MODULE_2G_NBFI) << 7 << 7 << true << "EF48 EF46";
        QTest::newRow("kind 4 at 7.7") << int(MODULE_NB_IOT_NBFI) << 7 << 7 << true << "EF48 EF46";
        QTest::newRow("kind 5 at 7.7") << int(MODULE_4G2G) << 7 << 7 << true << "EF48 EF46";
        QTest::newRow("kind 6 at 7.7") << int(MODULE_4G2G_NBFI) << 7 << 7 << true << "EF56 EF48 EF46";
        QTest::newRow("kind 6 at 7.7, box off") << int(MODULE_4G2G_NBFI) << 7 << 7 << false << "EF48 EF46";
        QTest::newRow("kind 6 at 7.6") << int(MODULE_4G2G_NBFI) << 7 << 6 << true << "EF48 EF46";
        // The major number decides first: 8.0 is later than 7.7 although its minor number is
        // smaller. Comparing minors alone would lose the relay command here.
        QTest::newRow("kind 7 at 8.0") << int(MODULE_2G_NB_IOT) << 8 << 0 << true << "EF56 EF48 EF46";
        QTest::newRow("kind 7 at 7.6") << int(MODULE_2G_NB_IOT) << 7 << 6 << true << "EF48 EF46";
        // The relay and flag commands have separate conditions: at 6.1 kind 10 has the first and
        // not yet the second.
        QTest::newRow("kind 10 at 6.1") << int(MODULE_KESTOR_GVR_2G4G) << 6 << 1 << true << "EF56 EF46";
        QTest::newRow("kind 10 at 6.2, box off") << int(MODULE_KESTOR_GVR_2G4G) << 6 << 2 << false << "EF48 EF46";
        QTest::newRow("kind 10 at 8.2") << int(MODULE_KESTOR_GVR_2G4G) << 8 << 2 << true << "EF56 EF48 EF46";
        // A number past the last kind yields no commands and is not counted as a refusal, so there
        // is no message to show.
        QTest::newRow("kind 11") << 11 << 8 << 2 << true << "";
    }
    void cellularWriteCommands()
    {
        QFETCH(int, kind);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, checked);
        QFETCH(QString, heads);
        const auto w = module_codec::write_commands(EXTERNAL_MODULES(kind), cellular(), comm_version(major, minor),
                                                    module_codec::RelayBox{checked, 0x0B, 868800000});
        QVERIFY(!w.refused);
        // The namespace is spelled out because the fetched column "heads" hides the function of
        // the same name.
        QCOMPARE(tst_module_codecs::heads(w), heads);
        if (heads.startsWith("EF56")) {
            // The request id matters as well as the bytes: it is the first half of the pair the
            // writer queues.
            QCOMPARE(w.commands.front().first, int(request_rate_ul_frequency));
            QCOMPARE(w.commands.front().second.toHex(' '), QByteArray("ef 56 0b 33 c8 d6 00"));
        }
    }

    void cellularChecks_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("minor"); // of firmware 6
        QTest::addColumn<int>("host");
        QTest::addColumn<QString>("clear");
        QTest::addColumn<QString>("box"); // "information" or "critical"; empty: written
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        const QString a = "APN не должен быть пустым";
        const QString b = "Адрес и порт не должны быть пустыми, порт не может быть нулевым";
        const QString c = "Введите значение периода отправки хартбита";
        const QString d = "Адрес, порт, локальный порт не должны быть пустыми, порт и локальный порт не могут быть "
                          "нулевым.";
        // The three helpers stand for the three outcomes: an empty field reported as information,
        // a write error reported as critical, and a written command. The last leaves the box
        // column empty, which the test takes as "not refused".
        const auto info = [](const char *name, int kind, int minor, int host, const char *clear, const QString &m) {
            QTest::newRow(name) << kind << minor << host << clear << "information" << "Пустое поле" << m;
        };
        const auto critical = [](const char *name, int kind, int minor, int host, const char *clear, const QString &m) {
            QTest::newRow(name) << kind << minor << host << clear << "critical" << "Ошибка записи" << m;
        };
        const auto written = [](const char *name, int kind, int minor, int host, const char *clear) {
            QTest::newRow(name) << kind << minor << host << clear << "" << "" << "";
        };
        info("kind 2 without APN", MODULE_2G, 9, 1, "apn", a);
        info("kind 3 without APN", MODULE_2G_NBFI, 9, 1, "apn", a);
        info("kind 3 without server", MODULE_2G_NBFI, 9, 1, "server", b);
        info("kind 3 with port 0", MODULE_2G_NBFI, 9, 1, "port", b);
        info("kind 4 without server", MODULE_NB_IOT_NBFI, 9, 1, "server", b);
        // Kind 4 does not send an APN, so its absence is no reason to refuse. The checks cover
        // only what the kind's text carries.
        written("kind 4 without APN", MODULE_NB_IOT_NBFI, 9, 1, "apn");
        info("kind 5 client at 6.9 without server", MODULE_4G2G, 9, 1, "server", b);
        critical("kind 5 client at 6.9 without heartbeat", MODULE_4G2G, 9, 1, "heartbeat", c);
        // The check follows the text: a kind-5 client gets a server part only from 6.9, and a
        // kind-5 server gets none.
        written("kind 5 client at 6.8 without server", MODULE_4G2G, 8, 1, "server");
        written("kind 5 server at 6.9 without server", MODULE_4G2G, 9, 0, "server");
        // Kind 6 ends the same sentence with a full stop. The messages are compared exactly, so
        // that difference is part of what is tested.
        info("kind 6 with port 0", MODULE_4G2G_NBFI, 8, 1, "port", b + ".");
        critical("kind 6 at 6.9 without heartbeat", MODULE_4G2G_NBFI, 9, 1, "heartbeat", c + ".");
        written("kind 6 at 6.8 without heartbeat", MODULE_4G2G_NBFI, 8, 1, "heartbeat");
        // Host 0 is used on purpose: kind 7 needs the server and the heartbeat even in the server
        // role, where kind 5 does not.
        info("kind 7 without server", MODULE_2G_NB_IOT, 9, 0, "server", b);
        critical("kind 7 without heartbeat", MODULE_2G_NB_IOT, 9, 0, "heartbeat", c);
        info("kind 10 client without local port", MODULE_KESTOR_GVR_2G4G, 9, 1, "local_port", d);
        info("kind 10 client without server", MODULE_KESTOR_GVR_2G4G, 9, 1, "server", d);
        // In the server role kind 10 is written without a local port, while the heartbeat stays
        // required, as the next row shows.
        written("kind 10 server without local port", MODULE_KESTOR_GVR_2G4G, 9, 0, "local_port");
        critical("kind 10 without heartbeat", MODULE_KESTOR_GVR_2G4G, 9, 0, "heartbeat", c + ".");
    }
    void cellularChecks()
    {
        QFETCH(int, kind);
        QFETCH(int, minor);
        QFETCH(int, host);
        QFETCH(QString, clear);
        QFETCH(QString, box);
        QFETCH(QString, title);
        QFETCH(QString, message);
        Settings_External_Module s = cellular();
        s.host_type = HostType(host);
        if (clear == "apn")
            s.apn.clear();
        if (clear == "server")
            s.server.clear();
        if (clear == "port")
            s.port = 0;
        if (clear == "heartbeat")
            s.heartbeat_interval.reset();
        if (clear == "local_port")
            s.local_port = 0;
        // The relay box is checked, so the rows where kind 10 is refused also prove that its relay
        // command is not queued ahead of the refusal.
        const auto w = module_codec::write_commands(EXTERNAL_MODULES(kind), s, comm_version(6, minor),
                                                    module_codec::RelayBox{true, 0x0B, 868800000});
        QCOMPARE(w.refused, !box.isEmpty());
        QCOMPARE(w.commands.empty(), !box.isEmpty());
        // Rows that are written have no title or message to compare.
        if (box.isEmpty())
            return;
        QCOMPARE(w.critical, box == "critical");
        QCOMPARE(w.title, title);
        QCOMPARE(w.text, message);
    }

    // A typed text of any kind cannot bring the separators of its settings text; texts a kind does not write are
    // not looked at.
    void separatorsRefusedForEveryKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("label"); // empty: written
        QTest::newRow("kind 2 APN quote") << int(MODULE_2G) << "apn" << "a\"b" << "APN";
        // The kind-2 text has no server, so a comma there can do no harm and the write goes
        // through.
        QTest::newRow("kind 2 server not written") << int(MODULE_2G) << "server" << "a,b" << "";
        QTest::newRow("kind 3 server comma") << int(MODULE_2G_NBFI) << "server" << "a,b" << "Адрес";
        QTest::newRow("kind 3 password line feed") << int(MODULE_2G_NBFI) << "password" << "a\nb" << "Пароль";
        // The line feed would start a new line in the text and add a mode line the user did not
        // choose.
        QTest::newRow("kind 4 server line feed") << int(MODULE_NB_IOT_NBFI) << "server" << "a\nnbfi_mode=1" << "Адрес";
        QTest::newRow("kind 4 APN not written") << int(MODULE_NB_IOT_NBFI) << "apn" << "a,b" << "";
        // Kind 5 does not use the semicolon itself. The set of refused characters is the same for
        // the kinds tested here, not cut down to the separators of one text.
        QTest::newRow("kind 5 password semicolon") << int(MODULE_4G2G) << "password" << "a;b" << "Пароль";
        QTest::newRow("kind 6 login equals") << int(MODULE_4G2G_NBFI) << "login" << "a=b" << "Логин";
        QTest::newRow("kind 7 APN comma") << int(MODULE_2G_NB_IOT) << "apn" << "a,b" << "APN";
        QTest::newRow("kind 7 server carriage return") << int(MODULE_2G_NB_IOT) << "server" << "a\rb" << "Адрес";
        QTest::newRow("kind 10 password comma") << int(MODULE_KESTOR_GVR_2G4G) << "password" << "a,b" << "Пароль";
        QTest::newRow("kind 10 server semicolon") << int(MODULE_KESTOR_GVR_2G4G) << "server" << "x;y" << "Адрес";
        QTest::newRow("kind 10 plain") << int(MODULE_KESTOR_GVR_2G4G) << "apn" << "internet.example" << "";
        // Ethernet takes its server from server_ip and the cellular kinds from server, hence the
        // two field names and the two labels.
        QTest::newRow("kind 8 server") << int(MODULE_ETHERNET) << "server_ip" << "host;di=01020304" << "Адрес сервера";
        QTest::newRow("kind 9 password") << int(MODULE_WIFI) << "password" << "a;b" << "Пароль";
    }
    void separatorsRefusedForEveryKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, label);
        // Each group starts from a record that passes its own checks, so the typed value is the
        // only possible cause of a refusal. The name and mode set next complete the record for
        // Wi-Fi.
        Settings_External_Module s = kind == MODULE_ETHERNET || kind == MODULE_WIFI ? ethernet_client() : cellular();
        s.ssid = "net";
        s.work_mode_esp32 = ESP32_TCP_CLIENT;
        if (field == "apn")
            s.apn = value;
        if (field == "login")
            s.login = value;
        if (field == "password")
            s.password = value;
        if (field == "server")
            s.server = value;
        if (field == "server_ip")
            s.server_ip = value;
        // The helper returns the label of the offending field, or an empty string if there is
        // none. The writer puts that label into its message, which is compared below.
        QCOMPARE(module_codec::field_with_separator(EXTERNAL_MODULES(kind), s), label);
        const auto w = module_codec::write_commands(EXTERNAL_MODULES(kind), s, comm_version(7, 7), {});
        QCOMPARE(w.refused, !label.isEmpty());
        if (label.isEmpty())
            return;
        QVERIFY(w.commands.empty());
        QVERIFY(w.critical);
        QCOMPARE(w.title, QString("Ошибка записи"));
        QCOMPARE(w.text, QString("Поле «%1» не может содержать кавычки, запятые, символы «;» и «=» и переводы строки.")
                             .arg(label));
    }

    // The writers' and the kind-7 decoder's debug lines never carry a password.
    void debugLinesHoldNoPassword()
    {
        // The lines are static because a message handler is a plain function pointer: the lambda
        // may not capture, so it can reach only static data. They are cleared since they outlive
        // the call.
        static QStringList lines;
        lines.clear();
        // Debug output of the category has to be switched on for the lines to reach the handler at
        // all.
        QLoggingCategory::setFilterRules("kestor.modules.debug=true");
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &m) { lines << m; });
        Settings_External_Module s = cellular();
        s.password = "s3cr3t";
        s.ssid = "net";
        for (int kind = MODULE_2G; kind <= MODULE_KESTOR_GVR_2G4G; ++kind) {
            // Either base record is given the marker password afterwards, as ethernet_client() has
            // none of its own. The marker is a string that would not turn up in a log line by
            // chance.
            Settings_External_Module k = kind == MODULE_ETHERNET || kind == MODULE_WIFI ? ethernet_client() : s;
            k.password = s.password;
            k.ssid = s.ssid;
            k.work_mode_esp32 = ESP32_TCP_CLIENT;
            QVERIFY(!module_codec::write_commands(EXTERNAL_MODULES(kind), k, comm_version(7, 7), {}).commands.empty());
        }
        // The decoder gets a text that really holds the password, so a debug line printing its
        // input or its result would be caught.
        module_codec::parse_2g_iot_params(module_codec::pack_2g_nb_iot_params(s));
        // The handler and the filter are put back before the checks, so that a failure is reported
        // through the normal output and not collected into the list.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        // Nine kinds are written, so at least nine lines are expected. Without this check an empty
        // list, for example with the category switched off, would pass the search below.
        QVERIFY(lines.size() >= 9);
        for (const QString &line : qAsConst(lines))
            QVERIFY2(!line.contains("s3cr3t"), qPrintable(line));
    }

    // The simulated module takes only a text of its kind's form with one zero byte at its end, and keeps the
    // previous settings otherwise.
    void simulatedModuleRefusesMalformedTexts_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("kind 2 unquoted APN") << hex("EF4602") + QByteArray("internet,\"u\",\"p\"") + '\0';
        QTest::newRow("kind 2 without zero byte") << hex("EF4602") + QByteArray("\"a\",\"u\",\"p\"");
        // The text is joined from two pieces because a C string ends at its first zero byte; one
        // literal would lose what follows it.
        QTest::newRow("kind 2 zero inside") << hex("EF4602") + QByteArray("\"a\",\"u\"") + '\0' + ",\"p\"" + '\0';
        QTest::newRow("kind 3 comma in the server")
            << hex("EF4603") + QByteArray("\"a\",\"u\",\"p\"\n\"s,t\",1") + '\0';
        // Kind 3 puts its mode line in quotes and kind 4 does not, so the form of one is refused
        // for the other.
        QTest::newRow("kind 4 quoted mode") << hex("EF4604") + QByteArray("1,\"s\"\n\"nbfi_mode=1\"") + '\0';
        // A server line must be followed by a heartbeat. Without the server line the shorter text
        // of kind 5 is valid.
        QTest::newRow("kind 5 server part without heartbeat")
            << hex("EF4605") + QByteArray("\"a\"\n\"p\",\"l\"\n\"s\",1\n") + '\0';
        QTest::newRow("kind 6 without mode") << hex("EF4606") + QByteArray("\"a\"\n\"p\",\"l\"\n\"s\",1") + '\0';
        QTest::newRow("kind 7 without heartbeat")
            << hex("EF4607") + QByteArray("\"a\"\n\"p\",\"l\"\n\"s\",1\n") + '\0';
        QTest::newRow("kind 10 seven fields") << hex("EF460A") + QByteArray("1,a,l,p,s,2,3") + '\0';
        // Nine values instead of eight: this is what a comma in the password would produce.
        QTest::newRow("kind 10 comma too many") << hex("EF460A") + QByteArray("1,a,l,p,q,s,2,3,0") + '\0';
        QTest::newRow("kind 9 eight fields")
            << hex("EF4609") + QByteArray("c0a8010a;c0a80101;ffffff00;n;;s;50;1f6") + '\0';
        // In the nine-field form 80 has to be written as 50. The four-digit 0050 belongs to the
        // key text.
        QTest::newRow("kind 9 port with a leading zero")
            << hex("EF4609") + QByteArray("c0a8010a;c0a80101;ffffff00;n;;s;0050;1f6;5") + '\0';
        QTest::newRow("kind 9 no network name") << hex("EF4609") + QByteArray(";;;;;s;50;1f6;5") + '\0';
        QTest::newRow("kind 9 without zero byte")
            << hex("EF4609") + QByteArray("c0a8010a;c0a80101;ffffff00;n;;s;50;1f6;5");
    }
    void simulatedModuleRefusesMalformedTexts()
    {
        QFETCH(QByteArray, command);
        metersim::ModuleCommands module = any_module();
        const std::string before = module.settingsText;
        cosem::Bytes answer;
        // answer() returns true here as well: a refusal is still an answer, and only its bytes
        // tell it from an echo.
        QVERIFY(module.answer(bytes(command), answer));
        QCOMPARE(qbytes(answer).toHex(' '), QByteArray("f5 46"));
        // The stored text is compared with a copy taken before the command, so a module that
        // refused but had already overwritten its settings would fail.
        QCOMPARE(module.settingsText, before);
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
        // Six bytes are a complete answer: the head EF 48, three more bytes, and the flags in the
        // last one.
        QVERIFY(module_codec::ef48_flags_from_answer(hex("EF4880000013"), flags));
        QCOMPARE(flags, uint8_t(0x13));
        uint8_t rate = 0;
        uint32_t hz = 0;
        // One byte short: the rate is there but only three of the four frequency bytes. The whole
        // answer is rejected instead of giving a partial frequency.
        QVERIFY(!module_codec::ef56_from_answer(hex("EF560B33C8D6"), rate, hz));
        QVERIFY(module_codec::ef56_from_answer(hex("EF560B33C8D600"), rate, hz));
        QCOMPARE(hz, 868800000u);
        uint8_t state = 0;
        QString text;
        // The state is the sixth byte. The text after it is optional, so an answer ending there is
        // accepted with an empty text.
        QVERIFY(module_codec::ef47_from_answer(hex("EF4700000007"), state, text));
        QCOMPARE(state, uint8_t(7));
        QVERIFY(text.isEmpty());
        nbfi_radio::RadioState radio;
        // Eight bytes, without the mode byte that must come ninth. The next answer has it: 0xD2 is
        // 210.
        QVERIFY(!nbfi_radio::radio_state_from_answer(hex("EF4480FFFF1F0BFF"), radio));
        QVERIFY(nbfi_radio::radio_state_from_answer(hex("EF448004FF1F0BFFD2"), radio));
        QCOMPARE(radio.mode, uint8_t(210));
        QVERIFY(radio.sending_off);
    }

    void rssi_data()
    {
        QTest::addColumn<int>("csq");
        QTest::addColumn<int>("dbm");
        // From 15 to 31 the value rises by 2 dBm a step: -84 + 2 * 16 = -52. Carried down, that
        // line would give -114 at 0 and -112 at 1, so these two have values of their own and need
        // their rows.
        QTest::newRow("0") << 0 << -115;
        QTest::newRow("1") << 1 << -111;
        QTest::newRow("15") << 15 << -84;
        QTest::newRow("31") << 31 << -52;
        // Zero in the dBm column stands for "no value expected". It cannot clash with a reading,
        // as the ones listed are negative.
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
        // Code 7 appears for several kinds because its meaning depends on the kind: the same
        // number gives four different texts. A code the kind does not know, or no module, gives an
        // empty text.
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
        // Below 6.9 the gate mode has no commands, so the list is empty even with valid gate
        // values.
        QVERIFY(nbfi_radio::mode_commands(nbfi_radio::MODE_NBFI_GATE, comm_version(6, 8), gate).empty());
        const auto cmds = nbfi_radio::mode_commands(nbfi_radio::MODE_NBFI_GATE, comm_version(6, 9), gate);
        QStringList sent;
        for (const auto &c : cmds)
            sent << c.second.toHex(' ');
        // The list fixes the order as well as the bytes. The rate code 0x180B appears as 18 0b in
        // the first command, and the frequency as 33 c8 d6 00, high byte first, in the second.
        QCOMPARE(sent, QStringList({"ef 44 c0 ff ff 18 0b ff e3", "ef 44 c3 33 c8 d6 00 ff ff",
                                    "ef 44 cb 01 00 ff ff ff ff", "ef 44 d3 00 00 ff ff ff ff"}));
        gate.flags = 0x4008;
        // Adding 0x4000 to the gate flags turns the 01 after cb into 41; the rest of the command
        // stays the same.
        QCOMPARE(nbfi_radio::gate_fixed_rate_command(gate.flags).toHex(' '), QByteArray("ef 44 cb 41 00 ff ff ff ff"));
    }

    void modeSets_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("off") << 0 << QList<int>{133};
        // The ids are compared in sending order, and here 129 goes before 128, so sorting them
        // would fail the row.
        QTest::newRow("near forever") << 2 << QList<int>{129, 128, 130, 131, 132};
        QTest::newRow("high speed") << 10 << QList<int>{126, 127};
        QTest::newRow("standard") << 130 << QList<int>{121, 122, 123, 124, 125};
        // A standard mode read back as 210 must select the same commands as the 130 used for
        // writing.
        QTest::newRow("standard as read") << 210 << QList<int>{121, 122, 123, 124, 125};
        QTest::newRow("additional module") << 129 << QList<int>{};
    }
    void modeSets()
    {
        QFETCH(int, mode);
        QFETCH(QList<int>, ids);
        QList<int> got;
        // The empty gate values do not matter, as no row uses the gate mode. Only the request ids
        // are collected; the bytes are not compared here.
        for (const auto &c : nbfi_radio::mode_commands(uint8_t(mode), comm_version(7, 0), {}))
            got << int(c.first);
        QCOMPARE(got, ids);
    }

    void periodCommand()
    {
        // Two 16-bit numbers, low byte first: 300 is 0x012c, sent as 2c 01, and its double 600 is
        // 0x0258, sent as 58 02. The frequency in EF56 has the opposite byte order.
        QCOMPARE(nbfi_radio::period_switch_command(300).toHex(' '), QByteArray("ef 41 2c 01 58 02"));
        QCOMPARE(nbfi_radio::period_switch_command(0).toHex(' '), QByteArray("ef 41 00 00 00 00"));
        QCOMPARE(nbfi_radio::antenna_command(true).toHex(' '), QByteArray("ef 44 c5 ff 01 01 00 00 00"));
    }
};

} // namespace tst_module_codecs

// The class with Q_OBJECT lives in a source file, so its generated moc code has to be included
// here, after the class. Without it the test slots could not be found and the program would not
// link.
KESTOR_TEST_MAIN(tst_module_codecs::tst_ModuleCodecs)
#include "tst_module_codecs.moc"
