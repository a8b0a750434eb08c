/*
 * Drives the settings window with Qt Test and checks what reaches the settings store, its file on
 * disk, the log and the message boxes. Typically init() empties the store, a test may plant values
 * with store(), a SettingsWgt reads them when built and again in show_widget(), and stored() or
 * another window reads back what clicks and setters wrote. The tests share process-wide state: the
 * default QSettings file, the recorded boxes, the working directory and the "lics" folder, so
 * init() resets these before each test and data row. The application names must be set before the
 * first QSettings, because they select that file.
 */
#include "core/message_boxes.h"
#include "core/settingswgt.h"
#include "core/userloginparamscoder.h"
#include "support/file_size_limit.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace tst_settings {

namespace {

// Counts the log lines that say a settings write failed, passing every line on as before.
struct WriteFailureLines
{
    // Lives in a function-local static because a Qt message handler is a plain function pointer
    // and carries no object; handler() and the instance meet through it.
    static int &count()
    {
        static int n = 0;
        return n;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
    // Matches on the text of the log line, so rewording that message in the program would leave
    // the count at zero without an error here.
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (text.contains(QStringLiteral("Settings could not be written")))
            ++count();
        // Passing the line on keeps Qt Test's own handling of messages at work, such as expected
        // warnings registered with ignoreMessage. The previous handler may be null.
        if (previous())
            previous()(type, context, text);
    }
    // Only one instance may exist at a time. A second one would get handler() itself back as the
    // previous handler, which would then call itself without end, and it would also reset the
    // first one's count.
    WriteFailureLines()
    {
        count() = 0;
        previous() = qInstallMessageHandler(handler);
    }
    // Puts the earlier handler back even when a failed check leaves the test early, since the
    // check macros return from the function and run destructors.
    ~WriteFailureLines() { qInstallMessageHandler(previous()); }
    int lines() const { return count(); }
};

} // namespace

// The settings window against a fresh settings store per test.
class TestSettings : public QObject
{
    Q_OBJECT

private:
    // Stands in for the program's folder, so that the default "lics" folder is made here and not
    // beside the test binary. It is removed when the test object goes.
    QTemporaryDir app_dir;
    // Working directory at the start of the run. Building a SettingsWgt can change the current
    // directory to the key folder, and init() uses this to go back.
    QString start_dir;

    // Plants a value as if an earlier run had saved it. The sync() forces it into the file at
    // once, which matters to the tests that go on to read, damage or change the mode of that file.
    static void store(const QString &group, const QString &key, const QVariant &value)
    {
        QSettings s;
        s.beginGroup(group);
        s.setValue(key, value);
        s.endGroup();
        s.sync();
    }
    // Opens its own QSettings, so the answer comes from the store and not from a window's memory.
    // A missing key gives an invalid QVariant, which turns into false, 0 or an empty string; use
    // has_stored() where absence matters.
    static QVariant stored(const QString &group, const QString &key)
    {
        QSettings s;
        return s.value(group + QLatin1Char('/') + key);
    }
    static bool has_stored(const QString &group, const QString &key)
    {
        QSettings s;
        return s.contains(group + QLatin1Char('/') + key);
    }
    // Finds a widget by object name at any depth below the window. The result is never null: a
    // wrong name or type ends the whole test program through qFatal, not just the running test.
    template <typename T> static T *child(SettingsWgt &w, const char *name)
    {
        T *found = w.findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("settings window has no child %s", name);
        return found;
    }
    // The click is delivered before this returns, so the effects of the button's directly
    // connected slots can be checked on the next line.
    static void click(SettingsWgt &w, const char *button)
    {
        QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
    }
    // The values differ from the defaults, for example port 4059 against 10022 and client address
    // 48 against 32, so a field that was not saved shows up as its default.
    static ConnectionMeterParams sample_params()
    {
        ConnectionMeterParams p;
        p.device_type = DEVICE_LX520;
        p.connection_type = TCP;
        p.ModemID = 12345678;
        p.ClientAddr = 48;
        // Must stay false: with it set, the physical address reads back as 0 and the 17 below
        // could not be checked.
        p.IsNoAddress = false;
        p.ServerAddrPhysical = 17;
        p.Password = QStringLiteral("MeterSecret-7741");
        p.ServicePassword = QStringLiteral("ServiceSecret-5523");
        p.ip = QStringLiteral("127.0.0.1");
        p.port = 4059;
        // A connect does not store this number. Tests that set the spin box to another value, such
        // as 4 in roundTrip(), rely on the 3 not appearing in the store.
        p.connect_attempts_number = 3;
        p.rs485_baudrate = 115200;
        p.stop_bits = 2;
        p.parity = 1;
        return p;
    }

private slots:
    // Runs once before the other tests. The names come first because QSettings objects built
    // without arguments take their file from them.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Tandor"));
        QCoreApplication::setApplicationName(QStringLiteral("Didazadurare Kestor"));
        MessageBoxes::set_automatic(true);
        QVERIFY(app_dir.isValid());
        start_dir = QDir::currentPath();
        const QString dir = app_dir.path();
        // The lambda holds its own copy of the path, so it does not depend on this test object
        // staying alive.
        SettingsWgt::set_application_dir_provider([dir] { return dir; });
    }

    // Qt Test calls this before each test function and again before each data row, so rows of one
    // test do not see each other's settings or boxes.
    void init()
    {
        // rmdir() takes away only an empty folder, so an ordinary settings file at that path is
        // left for clear() to empty.
        QDir().rmdir(QSettings().fileName()); // a folder left in the file's place by a failed test
        QSettings s;
        s.clear();
        s.sync();
        MessageBoxes::clear();
        // Leaves the "lics" folder before it is deleted below, because an earlier window may have
        // made it the working directory.
        QDir::setCurrent(start_dir);
        QDir(app_dir.filePath(QStringLiteral("lics"))).removeRecursively();
        // Covers the other form of "lics": a plain file, left by the test that blocks the folder.
        // removeRecursively() does not delete a plain file.
        QFile::remove(app_dir.filePath(QStringLiteral("lics")));
    }

    // Every key written by the first write of an empty store holds the default of the settings table.
    void defaults_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        QTest::newRow("ShowAuthorzationWindow") << "settings_auth"
                                                << "ShowAuthorzationWindow"
                                                << "true";
        QTest::newRow("IsAutoLogin") << "settings_auth"
                                     << "IsAutoLogin"
                                     << "false";
        QTest::newRow("EnableAutoUpdate") << "settings_update_soft"
                                          << "EnableAutoUpdate"
                                          << "true";
        QTest::newRow("EnableUpdateFirmvareIfExist") << "settings_update_soft"
                                                     << "EnableUpdateFirmvareIfExist"
                                                     << "true";
        QTest::newRow("LastPathToUpdateFwFiles") << "settings_update_soft"
                                                 << "LastPathToUpdateFwFiles"
                                                 << "";
        QTest::newRow("ModemID") << "settings_connection_params_to_meter"
                                 << "ModemID"
                                 << "8018622";
        QTest::newRow("ClientAddr") << "settings_connection_params_to_meter"
                                    << "ClientAddr"
                                    << "32";
        QTest::newRow("DeviceTypes") << "settings_connection_params_to_meter"
                                     << "DeviceTypes"
                                     << "0";
        // 4 is the stored number of OPTICAL_PORT, the connection type that firstStartGetters()
        // gets from the same empty store.
        QTest::newRow("ConnectionType") << "settings_connection_params_to_meter"
                                        << "ConnectionType"
                                        << "4";
        QTest::newRow("IsNoAddress") << "settings_connection_params_to_meter"
                                     << "IsNoAddress"
                                     << "true";
        QTest::newRow("ServerAddrPhysical") << "settings_connection_params_to_meter"
                                            << "ServerAddrPhysical"
                                            << "0";
        QTest::newRow("SavePasswordsForMeter") << "settings_connection_params_to_meter"
                                               << "SavePasswordsForMeter"
                                               << "false";
        QTest::newRow("ip") << "settings_connection_params_to_meter"
                            << "ip"
                            << "";
        QTest::newRow("port") << "settings_connection_params_to_meter"
                              << "port"
                              << "10022";
        QTest::newRow("rs485_baudrate") << "settings_connection_params_to_meter"
                                        << "rs485_baudrate"
                                        << "9600";
        QTest::newRow("stop_bits") << "settings_connection_params_to_meter"
                                   << "stop_bits"
                                   << "1";
        QTest::newRow("parity") << "settings_connection_params_to_meter"
                                << "parity"
                                << "0";
        QTest::newRow("OptimizeExchange") << "settings_connection_params_to_meter"
                                          << "OptimizeExchange"
                                          << "true";
        QTest::newRow("connect_attempts_number") << "settings_connection_group_meters"
                                                 << "connect_attempts_number"
                                                 << "2";
        QTest::newRow("LogToFile") << "logs_settings"
                                   << "LogToFile"
                                   << "false";
    }
    void defaults()
    {
        QFETCH(QString, group);
        QFETCH(QString, key);
        QFETCH(QString, expected);

        SettingsWgt w;
        w.set_last_path_to_fw_files(QString()); // writes every setting as read
        // Needed beside the comparison: a missing key also reads as an empty string, so the rows
        // for "ip" and "LastPathToUpdateFwFiles" would pass without being written.
        QVERIFY(has_stored(group, key));
        QCOMPARE(stored(group, key).toString(), expected);
    }

    // First start with an empty store, as the getters report it.
    void firstStartGetters()
    {
        SettingsWgt w;
        QVERIFY(w.is_ShowAuthorzationWindow_enabled());
        QVERIFY(!w.is_AutoLogin());
        QVERIFY(w.is_auto_update());
        QVERIFY(w.is_suggest_update_firmware_if_exist());
        QVERIFY(!w.is_SavePasswordsForMeter());
        QVERIFY(!w.is_log_exchange_to_file());
        QVERIFY(w.is_OptimizeExchange());
        // The same default is checked twice, here as the widget shows it and further down as the
        // connection parameters carry it.
        QCOMPARE(child<QSpinBox>(w, "spinConnectAttempts")->value(), 2);
        const ConnectionMeterParams p = w.get_conection_meter_params();
        QCOMPARE(p.ModemID, 8018622u);
        QCOMPARE(p.ClientAddr, 32u);
        QCOMPARE(p.connection_type, OPTICAL_PORT);
        QCOMPARE(p.device_type, DEVICE_METER);
        QVERIFY(p.IsNoAddress);
        QCOMPARE(p.port, uint16_t(10022));
        QCOMPARE(p.rs485_baudrate, 9600u);
        QCOMPARE(p.stop_bits, uint16_t(1));
        QCOMPARE(p.connect_attempts_number, uint16_t(2));
        QVERIFY(w.get_auth_login().isEmpty());
        QVERIFY(w.get_auth_password().isEmpty());

        // No folder configured: "lics" beside the program is made and becomes the working directory.
        const QString lics = QFileInfo(app_dir.filePath(QStringLiteral("lics"))).canonicalFilePath();
        // canonicalFilePath() is empty for a path that does not exist, so this proves that
        // building the window made the folder. Canonical paths are also needed for the
        // comparisons, since the temporary folder may be reached through a symbolic link.
        QVERIFY(!lics.isEmpty());
        QCOMPARE(QFileInfo(w.get_license_folder_path()).canonicalFilePath(), lics);
        QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(), lics);
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    // Every key written through the window reads back the same from a fresh store.
    void roundTrip()
    {
        const ConnectionMeterParams p = sample_params();
        {
            // The inner block ends this window before the checks, so what follows can come only
            // from the store.
            SettingsWgt w;
            // Comes before the widget changes because showing the window reads the stored values
            // back into the boxes and would undo them.
            w.show_widget();
            child<QCheckBox>(w, "chkShowAuthorizationWindow")->setChecked(false);
            child<QCheckBox>(w, "chkAutoUpdate")->setChecked(false);
            child<QCheckBox>(w, "chkSuggestFirmware")->setChecked(false);
            child<QCheckBox>(w, "chkSavePasswordsForMeter")->setChecked(true);
            child<QCheckBox>(w, "chkOptimizeExchange")->setChecked(false);
            // Set to 4, while the sample parameters carry 3. Finding 4 later shows that the later
            // connect left the window's choice alone.
            child<QSpinBox>(w, "spinConnectAttempts")->setValue(4);
            child<QLineEdit>(w, "editLicenseFolder")->setText(app_dir.filePath(QStringLiteral("keys")));
            child<QCheckBox>(w, "chkLogToFile")->setChecked(true);
            // "OK" has to come before the connect below: meter passwords are written only while
            // the store says they are kept, and this click stores that choice.
            click(w, "btnOK");
            QVERIFY(!w.isVisible());

            // Switched on before the credentials are given, as switching auto login off removes
            // the stored password.
            w.set_auto_login(true);
            w.set_authorization_params(QStringLiteral("engineer1"), QStringLiteral("ServerSecret-9918"));
            w.set_connection_meter_parameters(p);
            w.set_last_path_to_fw_files(QStringLiteral("/tmp/firmware"));
        }

        // Login and passwords are stored enciphered, so the raw bytes pass through the coder
        // before they are compared.
        const UserLoginParamsCoder coder;
        QSettings s;
        s.beginGroup(SettingsWgt::group_auth);
        QCOMPARE(s.value("ShowAuthorzationWindow").toBool(), false);
        QCOMPARE(s.value("IsAutoLogin").toBool(), true);
        QCOMPARE(coder.decode(s.value("login").toByteArray()), QStringLiteral("engineer1"));
        QCOMPARE(coder.decode(s.value("password").toByteArray()), QStringLiteral("ServerSecret-9918"));
        s.endGroup();
        s.beginGroup(SettingsWgt::group_update_soft);
        QCOMPARE(s.value("EnableAutoUpdate").toBool(), false);
        QCOMPARE(s.value("EnableUpdateFirmvareIfExist").toBool(), false);
        QCOMPARE(s.value("LastPathToUpdateFwFiles").toString(), QStringLiteral("/tmp/firmware"));
        s.endGroup();
        s.beginGroup(SettingsWgt::group_connection_params);
        QCOMPARE(s.value("ModemID").toUInt(), 12345678u);
        QCOMPARE(s.value("ClientAddr").toUInt(), 48u);
        QCOMPARE(s.value("DeviceTypes").toInt(), int(DEVICE_LX520));
        QCOMPARE(s.value("ConnectionType").toInt(), int(TCP));
        QCOMPARE(s.value("IsNoAddress").toBool(), false);
        QCOMPARE(s.value("ServerAddrPhysical").toInt(), 17);
        QCOMPARE(s.value("SavePasswordsForMeter").toBool(), true);
        QCOMPARE(s.value("ip").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(s.value("port").toInt(), 4059);
        QCOMPARE(s.value("rs485_baudrate").toUInt(), 115200u);
        QCOMPARE(s.value("stop_bits").toInt(), 2);
        QCOMPARE(s.value("parity").toInt(), 1);
        QCOMPARE(coder.decode(s.value("Password").toByteArray()), p.Password);
        QCOMPARE(coder.decode(s.value("ServicePassword").toByteArray()), p.ServicePassword);
        QCOMPARE(s.value("OptimizeExchange").toBool(), false);
        s.endGroup();
        // Stays at the 4 from the spin box, not the 3 that was handed in with the connection
        // parameters.
        QCOMPARE(s.value("settings_connection_group_meters/connect_attempts_number").toInt(), 4);
        QCOMPARE(s.value("settings_license/license_folder").toString(), app_dir.filePath(QStringLiteral("keys")));
        QCOMPARE(s.value("logs_settings/LogToFile").toBool(), true);

        // A new window reads the same values back.
        SettingsWgt again;
        QVERIFY(!again.is_ShowAuthorzationWindow_enabled());
        QVERIFY(again.is_AutoLogin());
        QCOMPARE(again.get_auth_login(), QStringLiteral("engineer1"));
        QCOMPARE(again.get_auth_password(), QStringLiteral("ServerSecret-9918"));
        const ConnectionMeterParams r = again.get_conection_meter_params();
        QCOMPARE(r.ModemID, p.ModemID);
        QCOMPARE(r.ClientAddr, p.ClientAddr);
        QCOMPARE(r.device_type, p.device_type);
        QCOMPARE(r.connection_type, p.connection_type);
        QCOMPARE(r.ServerAddrPhysical, p.ServerAddrPhysical);
        QCOMPARE(r.Password, p.Password);
        QCOMPARE(r.ServicePassword, p.ServicePassword);
        QCOMPARE(r.ip, p.ip);
        QCOMPARE(r.port, p.port);
        QCOMPARE(r.rs485_baudrate, p.rs485_baudrate);
        QCOMPARE(r.stop_bits, p.stop_bits);
        QCOMPARE(r.parity, p.parity);
        // Compared with 4 and not with p, because this number comes from the group meter setting
        // and p still holds 3.
        QCOMPARE(r.connect_attempts_number, uint16_t(4));
        // The folder "keys" was only typed as text in the first window and not created by the
        // test, so the program must have made it.
        QVERIFY(QDir(again.get_license_folder_path()).exists());
        QCOMPARE(again.get_last_path_to_fw_files(), QStringLiteral("/tmp/firmware"));
    }

    // No stored password appears in the clear in the settings file.
    void passwordsNotInClear()
    {
        {
            SettingsWgt w;
            w.show_widget();
            // Without this choice stored, the connect below would write no meter passwords, and
            // the search for them in the file would prove nothing.
            child<QCheckBox>(w, "chkSavePasswordsForMeter")->setChecked(true);
            click(w, "btnOK");
            w.set_auto_login(true);
            w.set_authorization_params(QStringLiteral("engineer1"), QStringLiteral("ServerSecret-9918"));
            w.set_connection_meter_parameters(sample_params());
        }
        const QString path = QSettings().fileName();
        // Reads the raw bytes instead of going through QSettings, since the point is what someone
        // opening the file would see.
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QByteArray content = file.readAll();
        // Guards the loop below: an empty or unwritten file would also contain none of the
        // secrets.
        QVERIFY(content.contains("Password"));
        for (const char *secret : {"ServerSecret-9918", "MeterSecret-7741", "ServiceSecret-5523"})
            QVERIFY2(!content.contains(secret), secret);
    }

    // The flag wins over the stored address: 5 is in the store, yet the window reports 0. Both are
    // planted before the window is built, because it reads them then.
    void noAddressClearsPhysicalAddress()
    {
        store(SettingsWgt::group_connection_params, "IsNoAddress", true);
        store(SettingsWgt::group_connection_params, "ServerAddrPhysical", 5);
        SettingsWgt w;
        QCOMPARE(w.get_conection_meter_params().ServerAddrPhysical, uint16_t(0));
    }

    // A stored value of the wrong type or out of its range reads as its default, with a log line, and never wraps
    // into another valid value; the settings window shows the default.
    void invalidValuesFallBackToDefaults_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        const QString conn = SettingsWgt::group_connection_params;
        QTest::newRow("show auth window not a flag")
            << SettingsWgt::group_auth << "ShowAuthorzationWindow" << QVariant("maybe");
        QTest::newRow("modem id not a number") << conn << "ModemID" << QVariant("twelve");
        // 4294967296 is 2 to the power 32, so cutting it to 32 bits would give 0, a number that
        // looks valid. It is given as text because it does not fit an int.
        QTest::newRow("modem id over 32 bits") << conn << "ModemID" << QVariant("4294967296");
        // Converted to an unsigned 32-bit number, -1 would become 4294967295 instead of being
        // refused.
        QTest::newRow("modem id negative") << conn << "ModemID" << QVariant(-1);
        // Cut to 32 bits this would become 705032704, which is 5000000000 less 4294967296.
        QTest::newRow("client address over 32 bits") << conn << "ClientAddr" << QVariant("5000000000");
        // An ordinary small number that names no device type: a check of the integer width alone
        // would let it through.
        QTest::newRow("device type unknown") << conn << "DeviceTypes" << QVariant(7);
        QTest::newRow("connection type unknown") << conn << "ConnectionType" << QVariant(14);
        QTest::newRow("connection type zero") << conn << "ConnectionType" << QVariant(0);
        // In 16 bits this would wrap to 34464, which is 100000 less 65536.
        QTest::newRow("physical address 100000") << conn << "ServerAddrPhysical" << QVariant(100000);
        // In 16 bits this would wrap to 4464, a port that could be used by mistake.
        QTest::newRow("port 70000") << conn << "port" << QVariant(70000);
        QTest::newRow("port text") << conn << "port" << QVariant("http");
        QTest::newRow("baud rate negative") << conn << "rs485_baudrate" << QVariant(-9600);
        QTest::newRow("stop bits 4") << conn << "stop_bits" << QVariant(4);
        QTest::newRow("parity 6") << conn << "parity" << QVariant(6);
        // This row and the next lie on both sides of the accepted range; 9 is too many attempts
        // and 0 would mean none.
        QTest::newRow("connect attempts 9")
            << SettingsWgt::group_group_meters << "connect_attempts_number" << QVariant(9);
        QTest::newRow("connect attempts 0")
            << SettingsWgt::group_group_meters << "connect_attempts_number" << QVariant(0);
    }
    void invalidValuesFallBackToDefaults()
    {
        QFETCH(QString, group);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        // With the flag off, a physical address of 0 must come from the default. With it on, the
        // address would read 0 whatever was stored.
        store(SettingsWgt::group_connection_params, "IsNoAddress", false);
        store(group, key, value);
        // Registered before the window is built, since the warning comes while it reads the store.
        // Qt Test fails the row if no matching line arrives, so this also demands the log line.
        // The key is escaped to be matched literally.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Setting .*/%1 holds .* the default .* is used$")
                                                    .arg(QRegularExpression::escape(key))));
        SettingsWgt w;
        // All fields are compared in each row, not just the damaged one, so a bad value must not
        // disturb its neighbours either.
        const ConnectionMeterParams p = w.get_conection_meter_params();
        QVERIFY(w.is_ShowAuthorzationWindow_enabled());
        QCOMPARE(p.ModemID, 8018622u);
        QCOMPARE(p.ClientAddr, 32u);
        QCOMPARE(p.device_type, DEVICE_METER);
        QCOMPARE(p.connection_type, OPTICAL_PORT);
        QCOMPARE(p.ServerAddrPhysical, uint16_t(0));
        QCOMPARE(p.port, uint16_t(10022));
        QCOMPARE(p.rs485_baudrate, 9600u);
        QCOMPARE(p.stop_bits, uint16_t(1));
        QCOMPARE(p.parity, uint16_t(0));
        // Checks the widget itself: the window has to show the replacement, not the refused number
        // such as 9.
        QCOMPARE(child<QSpinBox>(w, "spinConnectAttempts")->value(), 2);
        QCOMPARE(p.connect_attempts_number, uint16_t(2));
    }

    // The settings file holds the login and enciphered passwords: it is the user's alone, also when an earlier
    // version left it readable by others.
    void settingsFileIsPrivate_data()
    {
        QTest::addColumn<bool>("existedOpen");
        QTest::newRow("new file") << false;
        QTest::newRow("file left readable by others") << true;
    }
    void settingsFileIsPrivate()
    {
        // Owner, group and others; the "user" bits only repeat what the current user may do.
        const QFileDevice::Permissions kModeBits(0x7777 & ~0x0700);
        QFETCH(bool, existedOpen);
        const QString path = QSettings().fileName();
        // init() empties the store but may leave a file there; the "new file" row needs the
        // program to create it.
        QFile::remove(path);
        if (existedOpen) {
            store(SettingsWgt::group_logs, "LogToFile", false);
            // Owner may read and write, group and others may read, which is 0x6044 in Qt's
            // permission bits. The window must bring that down to 0x6000.
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup | QFileDevice::ReadOther));
            // No setter is called before the check, so building the window must be enough to take
            // the access away from others.
            SettingsWgt opened;
            QCOMPARE(QFile::permissions(path) & kModeBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        SettingsWgt w;
        // A save can replace the file with a new one, so the mode is checked again after a write
        // and not only after the start.
        w.set_last_path_to_fw_files(QStringLiteral("/tmp"));
        QVERIFY(QFile::exists(path));
        QCOMPARE(QFile::permissions(path) & kModeBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // A settings file that cannot be read: a copy is kept beside it, the program starts with the defaults and says
    // so once; the next saves work and log no failure.
    void damagedFileIsKeptAndDefaultsUsed_data()
    {
        QTest::addColumn<int>("damage");
        QTest::newRow("truncated") << 0;
        QTest::newRow("zeros") << 1;
        QTest::newRow("random bytes") << 2;
    }
    void damagedFileIsKeptAndDefaultsUsed()
    {
        QFETCH(int, damage);
        const QString path = QSettings().fileName();
        const QString copy = path + QStringLiteral(".damaged");
        // init() does not remove this copy, and one left by an earlier row or failed run could be
        // taken for the one this row expects.
        QFile::remove(copy);
        // The planted port differs from the default 10022, so reading 10022 later shows that the
        // defaults were used and not the old contents.
        store(SettingsWgt::group_connection_params, "port", 4059);
        store(SettingsWgt::group_connection_params, "ip", QStringLiteral("127.0.0.1"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray good = file.readAll();
        file.close();
        QByteArray damaged;
        if (damage == 0) {
            // Keeps two characters of the key. If "port=" starts at byte 100, the first 102 bytes
            // stay and the file ends in "po", with no equals sign or value.
            damaged = good.left(good.indexOf("port=") + 2); // cut inside a line
        } else if (damage == 1) {
            damaged = QByteArray(512, '\0');
        } else {
            // A fixed formula instead of a random source gives the same bytes in each run, so a
            // failure can be repeated. For i = 4 it is 303 ^ 1 = 302, kept as the low byte 46.
            for (int i = 0; i < 512; ++i)
                damaged.append(char((i * 73 + 11) ^ (i >> 2)));
        }
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();

        // Made before the first window and kept to the end, so it covers the damaged start, the
        // save after it and the second start.
        WriteFailureLines failures;
        {
            // Building the window reads the damaged file, so the copy and the warning must already
            // be there on the next lines.
            SettingsWgt w;
            QCOMPARE(MessageBoxes::shown().size(), 1);
            QCOMPARE(int(MessageBoxes::shown().first().kind), int(MessageBoxes::Kind::Warning));
            QVERIFY2(MessageBoxes::shown().first().text.contains(copy), qPrintable(MessageBoxes::shown().first().text));
            QCOMPARE(w.get_conection_meter_params().port, uint16_t(10022));
            QVERIFY(w.is_auto_update());
            QFile kept(copy);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            // The copy must match byte for byte what was on disk, so that whatever is left in it
            // can still be recovered by hand.
            QCOMPARE(kept.readAll(), damaged);
            // Saves over the damaged file. The second window below can read this path back only if
            // the file is whole again.
            w.set_last_path_to_fw_files(QStringLiteral("/tmp"));
        }
        SettingsWgt again;
        // Still the one box from the first start: the repaired file must not bring a second
        // warning.
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(again.get_last_path_to_fw_files(), QStringLiteral("/tmp"));
        QCOMPARE(failures.lines(), 0);
        QFile::remove(copy);
    }

    // A save that fails tells the engineer once, with the file and the reason; a later save that works is quiet.
    void failedSaveIsToldOnce_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("full disk") << true;
        QTest::newRow("settings path is a folder") << false;
    }
    void failedSaveIsToldOnce()
    {
        QFETCH(bool, fullDisk);
        const QString path = QSettings().fileName();
        QFile::remove(path);
        WriteFailureLines failures;
        SettingsWgt w;
        // A save that works comes first. It shows that the count starts at zero, and it creates
        // the file that the folder row removes.
        w.set_last_path_to_fw_files(QStringLiteral("/tmp"));
        QCOMPARE(failures.lines(), 0);
        ConnectionMeterParams params = sample_params();
        {
            // Held in a pointer because only one row needs the limit. It is destroyed at the end
            // of the block, before the later save that has to work.
            std::unique_ptr<FileSizeLimit> full;
            if (fullDisk) {
                full = std::make_unique<FileSizeLimit>(16);
                // Where the limit cannot be set, the save would succeed and the checks would fail
                // for the wrong reason, so the row is skipped.
                if (!full->active())
                    QSKIP("the file size limit cannot be set here");
            } else {
                QVERIFY(QFile::remove(path));
                // A folder at the file's own path makes the write fail without depending on disk
                // space or on the rights of the user running the tests.
                QVERIFY(QDir().mkdir(path));
            }
            w.set_connection_meter_parameters(params);
            // A second, different change, so that there is something new to write. Two failed
            // connects must still give only one box.
            params.port = 4060;
            w.set_connection_meter_parameters(params);
        }
        const int failed_writes = failures.lines();
        // A lower bound, because one connect may log more than one line; the exact number is kept
        // only to compare with later.
        QVERIFY(failed_writes >= 2);
        QCOMPARE(MessageBoxes::shown().size(), 1);
        const MessageBoxes::Record box = MessageBoxes::shown().first();
        QCOMPARE(int(box.kind), int(MessageBoxes::Kind::Critical));
        QVERIFY2(box.text.contains(path), qPrintable(box.text));
        // The reason depends on the row: the system's text for a write over the size limit, or the
        // Russian word for "folder" from the program's own message.
        QVERIFY2(box.text.contains(fullDisk ? QStringLiteral("File too large") : QStringLiteral("папка")),
                 qPrintable(box.text));
        // The folder must be gone before the next save, which needs the path free for a file.
        if (!fullDisk)
            QVERIFY(QDir().rmdir(path));
        // The same parameters are given again and must reach the file now, so an earlier failure
        // may not make the window treat them as already saved. Neither the line count nor the box
        // count may grow.
        w.set_connection_meter_parameters(params);
        QCOMPARE(failures.lines(), failed_writes);
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(stored(SettingsWgt::group_connection_params, "port").toInt(), 4060);
    }

    // Two windows of the program on one settings file, as an engineer servicing two meters at once has them. A
    // connect writes only the keys of the connection; "OK" writes only the settings changed in that window, over
    // what the file holds then: neither undoes what the other window set.
    void twoWindowsKeepEachOthersSettings_data()
    {
        QTest::addColumn<bool>("secondClicksOk");
        QTest::newRow("second window connects") << false;
        QTest::newRow("second window changes another setting, then connects") << true;
    }
    void twoWindowsKeepEachOthersSettings()
    {
        QFETCH(bool, secondClicksOk);
        // Starts away from the default 2, so that the first window's change from 5 to 2 has to be
        // written although it ends at the default.
        store(SettingsWgt::group_group_meters, "connect_attempts_number", 5);
        SettingsWgt first;
        SettingsWgt second;
        second.show_widget(); // open beside the first, read before the first changes anything
        QCOMPARE(child<QSpinBox>(second, "spinConnectAttempts")->value(), 5);

        first.show_widget();
        child<QCheckBox>(first, "chkLogToFile")->setChecked(true);
        child<QSpinBox>(first, "spinConnectAttempts")->setValue(2);
        child<QCheckBox>(first, "chkAutoUpdate")->setChecked(false);
        // From here the second window is out of date: it still shows 5 attempts, logging off and
        // automatic update on.
        click(first, "btnOK");

        if (secondClicksOk) {
            // The only setting changed in this window. Its "OK" must write this one and leave out
            // the three stale values it still shows.
            child<QCheckBox>(second, "chkOptimizeExchange")->setChecked(false);
            click(second, "btnOK");
        }
        second.set_connection_meter_parameters(sample_params());

        QCOMPARE(stored(SettingsWgt::group_logs, "LogToFile").toBool(), true);
        // Two wrong values are possible here: 5 from the second window's old reading and 3 from
        // the sample parameters. Neither may replace the 2.
        QCOMPARE(stored(SettingsWgt::group_group_meters, "connect_attempts_number").toInt(), 2);
        QCOMPARE(stored(SettingsWgt::group_update_soft, "EnableAutoUpdate").toBool(), false);
        // Changed in the second window only when it pressed "OK"; otherwise never written (its default holds).
        QCOMPARE(has_stored(SettingsWgt::group_connection_params, "OptimizeExchange"), secondClicksOk);
        // Holds in both rows for different reasons: the second row stored false, while in the
        // first the key is missing and an invalid QVariant converts to false.
        QCOMPARE(stored(SettingsWgt::group_connection_params, "OptimizeExchange").toBool(), false);
        QCOMPARE(stored(SettingsWgt::group_connection_params, "ModemID").toUInt(), 12345678u);
        QCOMPARE(stored(SettingsWgt::group_connection_params, "port").toInt(), 4059);

        // The first window's next connect and "OK" keep the second's change in turn.
        first.show_widget();
        // Showing the window again reads the store, so it now has the second window's false, or
        // the default true when that window never pressed "OK".
        QCOMPARE(first.is_OptimizeExchange(), !secondClicksOk);
        child<QCheckBox>(first, "chkSuggestFirmware")->setChecked(false);
        click(first, "btnOK");
        ConnectionMeterParams other = sample_params();
        // Another meter number, so the last check can tell this connect from the second window's
        // 12345678.
        other.ModemID = 7722279;
        first.set_connection_meter_parameters(other);
        // A third window, built after all the writes, sees what the next start of the program
        // would see.
        SettingsWgt next_start;
        QVERIFY(next_start.is_log_exchange_to_file());
        QVERIFY(!next_start.is_auto_update());
        QVERIFY(!next_start.is_suggest_update_firmware_if_exist());
        QCOMPARE(next_start.is_OptimizeExchange(), !secondClicksOk);
        QCOMPARE(child<QSpinBox>(next_start, "spinConnectAttempts")->value(), 2);
        QCOMPARE(next_start.get_conection_meter_params().ModemID, 7722279u);
    }

    // A connect keeps the meter passwords only while the file says they are kept: another window may have switched
    // saving them off.
    void connectFollowsStoredPasswordChoice()
    {
        SettingsWgt first;
        SettingsWgt second; // read while saving was off
        first.show_widget();
        child<QCheckBox>(first, "chkSavePasswordsForMeter")->setChecked(true);
        click(first, "btnOK");
        // This window still remembers saving as off, yet the passwords must be written: the choice
        // in the file decides, not the one in memory.
        second.set_connection_meter_parameters(sample_params());
        QVERIFY(has_stored(SettingsWgt::group_connection_params, "Password"));
        QVERIFY(has_stored(SettingsWgt::group_connection_params, "ServicePassword"));

        // Sets up the opposite case: after this the second window remembers saving as on, while
        // the first is about to switch it off in the file.
        second.show_widget(); // reads saving on
        second.hide();
        first.show_widget();
        child<QCheckBox>(first, "chkSavePasswordsForMeter")->setChecked(false);
        click(first, "btnOK");
        // Pressing "OK" with the box cleared already removes the stored password, so one found
        // after the next connect would have been written by the second window.
        QVERIFY(!has_stored(SettingsWgt::group_connection_params, "Password"));
        second.set_connection_meter_parameters(sample_params());
        QVERIFY(!has_stored(SettingsWgt::group_connection_params, "Password"));
        QVERIFY(!has_stored(SettingsWgt::group_connection_params, "ServicePassword"));
        // The connect must not write back the second window's outdated "on" either.
        QCOMPARE(stored(SettingsWgt::group_connection_params, "SavePasswordsForMeter").toBool(), false);
    }

    // Switching auto login off deletes only the password. The login stays in the store, and the
    // open window forgets the password too, not just the file.
    void autoLoginOffForgetsPasswordKeepsLogin()
    {
        SettingsWgt w;
        w.set_auto_login(true);
        w.set_authorization_params(QStringLiteral("engineer1"), QStringLiteral("ServerSecret-9918"));
        QVERIFY(has_stored("settings_auth", "password"));
        w.set_auto_login(false);
        QVERIFY(!has_stored("settings_auth", "password"));
        QVERIFY(has_stored("settings_auth", "login"));
        QVERIFY(w.get_auth_password().isEmpty());
    }

    // An empty password makes the whole call a no-op for the store: "engineer2" is not saved
    // either, so the old login and password stay a matching pair.
    void emptyPasswordKeepsStoredCredentials()
    {
        SettingsWgt w;
        w.set_auto_login(true);
        w.set_authorization_params(QStringLiteral("engineer1"), QStringLiteral("ServerSecret-9918"));
        // The values are compared as stored, without decoding, so even writing the same login
        // again in another enciphered form would be noticed.
        const QVariant login = stored("settings_auth", "login");
        const QVariant password = stored("settings_auth", "password");
        w.set_authorization_params(QStringLiteral("engineer2"), QString());
        QCOMPARE(stored("settings_auth", "login"), login);
        QCOMPARE(stored("settings_auth", "password"), password);
    }

    // Clearing the choice removes passwords saved earlier and does not merely stop new ones. The
    // last two checks cover the window's own copy, which the next connection would otherwise use.
    void uncheckedSaveRemovesMeterPasswords()
    {
        SettingsWgt w;
        w.show_widget();
        child<QCheckBox>(w, "chkSavePasswordsForMeter")->setChecked(true);
        click(w, "btnOK");
        w.set_connection_meter_parameters(sample_params());
        QVERIFY(has_stored("settings_connection_params_to_meter", "Password"));

        w.show_widget();
        child<QCheckBox>(w, "chkSavePasswordsForMeter")->setChecked(false);
        click(w, "btnOK");
        QVERIFY(!has_stored("settings_connection_params_to_meter", "Password"));
        QVERIFY(!has_stored("settings_connection_params_to_meter", "ServicePassword"));
        QVERIFY(w.get_conection_meter_params().Password.isEmpty());
        QVERIFY(w.get_conection_meter_params().ServicePassword.isEmpty());
    }

    void licenseFolderSignal_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("typed by hand") << false;
        QTest::newRow("picked with the chooser") << true;
    }
    // Both ways of entering the folder store it on "OK", but only a folder picked with the chooser
    // is announced through the signal.
    void licenseFolderSignal()
    {
        QFETCH(bool, chosen);
        const QString folder = app_dir.filePath(QStringLiteral("picked"));
        SettingsWgt w;
        // Replaces the folder dialog with a function that answers at once, so the test does not
        // wait for a user. Its argument is not needed here.
        w.set_directory_chooser([folder](const QString &) { return folder; });
        QSignalSpy spy(&w, &SettingsWgt::license_folder_changed);
        w.show_widget();
        if (chosen)
            click(w, "btnChooseLicenseFolder");
        else
            child<QLineEdit>(w, "editLicenseFolder")->setText(folder);
        click(w, "btnOK");
        QCOMPARE(stored("settings_license", "license_folder").toString(), folder);
        // Counted after "OK", so it covers the click on the chooser and the save together: one
        // signal in all, not one for each.
        QCOMPARE(spy.count(), chosen ? 1 : 0);
        if (chosen)
            QCOMPARE(spy.at(0).at(0).toString(), folder);
    }

    // An empty string from the chooser means the user cancelled. The path must not become empty,
    // and a later "OK" must not announce a change.
    void cancelledChooserChangesNothing()
    {
        SettingsWgt w;
        w.set_directory_chooser([](const QString &) { return QString(); });
        QSignalSpy spy(&w, &SettingsWgt::license_folder_changed);
        w.show_widget();
        // Read after the window is shown, because showing it reads the settings again and could
        // itself affect the path.
        const QString before = w.get_license_folder_path();
        click(w, "btnChooseLicenseFolder");
        QCOMPARE(w.get_license_folder_path(), before);
        click(w, "btnOK");
        QCOMPARE(spy.count(), 0);
    }

    // Unlike the other choices tested here, this one is announced as soon as the box is toggled.
    // Nothing has been saved at that point, so showing the window brings the stored default back.
    void optimizeExchangeSignal()
    {
        SettingsWgt w;
        QSignalSpy spy(&w, &SettingsWgt::is_optimize_exchange_changed);
        child<QCheckBox>(w, "chkOptimizeExchange")->setChecked(false); // before "OK"
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        spy.clear();
        w.show_widget(); // reads true back: the box changes, and the read reports the value too
        QCOMPARE(spy.count(), 2);
        // Takes the second signal, the last one sent, since a listener ends up with that value.
        QCOMPARE(spy.at(1).at(0).toBool(), true);
    }

    // Listeners must be told the new value exactly once, even though both the box change and "OK"
    // could be reasons to report it.
    void okEmitsSuggestFirmware()
    {
        SettingsWgt w;
        QSignalSpy spy(&w, &SettingsWgt::is_suggest_firmware_changed);
        w.show_widget();
        child<QCheckBox>(w, "chkSuggestFirmware")->setChecked(false);
        click(w, "btnOK");
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
    }

    void cancelAndEscapeStoreNothing()
    {
        SettingsWgt w;
        w.show_widget();
        child<QCheckBox>(w, "chkLogToFile")->setChecked(true);
        click(w, "btnCancel");
        QVERIFY(!w.isVisible());
        QVERIFY(!has_stored("logs_settings", "LogToFile"));

        w.show_widget();
        // Without the reading back, the tick from the cancelled visit would still be there and the
        // next "OK" would save it.
        QVERIFY(!w.is_log_exchange_to_file()); // the stored value is read back
        child<QCheckBox>(w, "chkLogToFile")->setChecked(true);
        // Sent to the window itself instead of a button, as Escape has to close it without going
        // through "Cancel".
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        QVERIFY(!has_stored("logs_settings", "LogToFile"));
    }

    // A device-key folder that cannot be made (a read-only program folder) leaves a log line, never a box: not at
    // start and not when the settings window opens; the working directory stays where it was.
    void licenseFolderFailureIsOnlyLogged_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::newRow("configured folder") << true;
        QTest::newRow("default folder beside the program") << false;
    }
    void licenseFolderFailureIsOnlyLogged()
    {
        QFETCH(bool, configured);
        if (configured) {
            // Linux allows no folders to be made under /proc, not even by an administrator, so
            // creation fails whoever runs the test.
            store(SettingsWgt::group_license, "license_folder", QStringLiteral("/proc/kestor-none/lics"));
        } else {
            // The file is closed at the end of this block but stays on disk, and its name keeps a
            // folder from being made there.
            QFile blocker(app_dir.filePath(QStringLiteral("lics"))); // a file where the folder should be
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const QString cwd = QDir::currentPath();
        const QRegularExpression logged(QStringLiteral("Device-key folder could not be created:.*lics"));
        // One expectation covers one message, so it is registered twice: here for building the
        // window and again for showing it. Qt Test reports a failure if either line does not come.
        QTest::ignoreMessage(QtWarningMsg, logged);
        SettingsWgt w;
        QTest::ignoreMessage(QtWarningMsg, logged);
        w.show_widget();
        QVERIFY(MessageBoxes::shown().isEmpty());
        QCOMPARE(QDir::currentPath(), cwd);
        // With no folder configured and none made, the window reports no path at all instead of
        // one that cannot be used.
        if (!configured)
            QVERIFY(w.get_license_folder_path().isEmpty());
        w.hide();
    }
};

} // namespace tst_settings

// The test class is declared in a source file and uses Q_OBJECT, so the moc output has to be
// included below, after the class is complete.
KESTOR_TEST_MAIN(tst_settings::TestSettings)
#include "tst_settings.moc"
