/*
 * Tests DeviceConnectorWgt from outside: it sets the panel's child widgets, found by object name,
 * and compares the signals, getters and message boxes that follow. Each test builds its own Panel,
 * so widget state does not pass from one test to the next. The stored service codes and the list
 * of shown boxes do outlive a Panel, and init() resets both before each test function and each
 * data row. A spy records only what is emitted after its construction, so the place where a test
 * creates it decides which signals are counted.
 */
#include "connection/device_conector_wgt.h"
#include "connection/link_input_wgts.h"
#include "connection/radio_btn_spoiler.h"
#include "connection/service_access_codes.h"
#include "core/message_boxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QtTest>

namespace tst_panel {

namespace {

// The values are used as indexes into the name table in Panel::choice() and into the "choices"
// list of device_type_locks_inputs(), so the order here must match both. Data rows carry them as
// int and cast back.
enum Choice
{
    Serial,
    Tcp,
    UsbModem,
    Server
};

// Drives the panel's own widgets the way the engineer does.
struct Panel
{
    DeviceConnectorWgt wgt;

    // findChild returns null when no child has this type and object name, and the tests use the
    // result directly. Renaming a widget in the panel therefore means renaming it here.
    QComboBox *combo(const char *name) const { return wgt.findChild<QComboBox *>(name); }
    QLineEdit *edit(const char *name) const { return wgt.findChild<QLineEdit *>(name); }
    QPushButton *button() const { return wgt.findChild<QPushButton *>("btnConnect"); }
    RadioBtnSpoiler *choice(Choice c) const
    {
        // Same order as Choice, which indexes this table.
        static const char *const names[] = {"rbtnSerial", "rbtnTcp", "rbtnUsbModem", "rbtnServer"};
        return wgt.findChild<RadioBtnSpoiler *>(names[c]);
    }
    // Looks the entry up by its item data, not by its row. If no entry carries the data, findData
    // gives -1 and the combo box ends up with nothing selected.
    void select_data(QComboBox *box, int data) const { box->setCurrentIndex(box->findData(data)); }
    void set_device(int device) const { select_data(combo("cmbDeviceType"), device); }
    // Clicks the radio button inside the spoiler, so its clicked signal fires as it would for a
    // user. QAbstractButton::click() does nothing on a disabled button, so the choice must be open
    // for the current device and login state.
    void click(Choice c) const { choice(c)->findChild<QRadioButton *>()->click(); }
    void set_access(int level) const { select_data(combo("cmbAccessLevel"), level); }
};

// Must be the group that save_service_access_codes() writes to: init() empties it and
// service_codes_come_from_the_settings() reads the raw keys from it.
const QString kSettingsGroup = QStringLiteral("/service_access_codes");

} // namespace

// QtTest runs the private slots as tests. A slot named X_data fills the table for X, which then
// runs once per row, and each QFETCH name and type must match an addColumn call there.
class TestPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Default-constructed QSettings objects take their storage place from these two names, so
        // they have to be set before the first one is created in init().
        QCoreApplication::setOrganizationName("KestorTest");
        QCoreApplication::setApplicationName("tst_panel");
        // No test answers a box; they only read the list from MessageBoxes::shown() afterwards.
        MessageBoxes::set_automatic(true);
    }
    void init()
    {
        // service_codes_come_from_the_settings() stores other codes. Without this removal they
        // would still be there for later tests that expect the default ones, such as
        // service_code().
        QSettings().remove(kSettingsGroup);
        // Tests compare the absolute number of shown boxes, so the list has to start empty.
        MessageBoxes::clear();
    }

    void link_kind_data()
    {
        // "inner" is the text to pick in the combo box inside the choice, and an empty one leaves
        // that box alone. "kind" is the number expected from get_connection_type().
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("inner");
        QTest::addColumn<int>("kind");
        // Both display rows expect 6: for this device the kind comes from the device type,
        // whichever choice is set. The NB-Fi module rows below do the same with 9, while the LX520
        // gives 8 for TCP and 7 for serial.
        QTest::newRow("display, serial") << 1 << int(Serial) << "" << 6;
        QTest::newRow("display, server") << 1 << int(Server) << "" << 6;
        QTest::newRow("LX520, TCP") << 2 << int(Tcp) << "" << 8;
        QTest::newRow("LX520, serial") << 2 << int(Serial) << "" << 7;
        QTest::newRow("NB-Fi module") << 3 << int(Server) << "" << 9;
        QTest::newRow("NB-Fi module, serial clicked") << 3 << int(Serial) << "" << 9;
        // For a meter the choice alone is not enough: serial splits into 4 and 5 by adapter, and
        // the USB modem into 13, 10, 1 and 2 by modem type.
        QTest::newRow("meter, optical port") << 0 << int(Serial) << "Оптический порт" << 4;
        QTest::newRow("meter, other adapter") << 0 << int(Serial) << "Прочие" << 5;
        QTest::newRow("meter, TCP") << 0 << int(Tcp) << "" << 11;
        QTest::newRow("meter, NBFiv5") << 0 << int(UsbModem) << "NBFiv5" << 13;
        QTest::newRow("meter, NBFiv4 type 1") << 0 << int(UsbModem) << "NBFiv4 тип1" << 10;
        QTest::newRow("meter, NBFiv4 type 2") << 0 << int(UsbModem) << "NBFiv4 тип2" << 1;
        QTest::newRow("meter, NBFiv4 type 2 group") << 0 << int(UsbModem) << "NBFiv4 тип2 группа" << 2;
        QTest::newRow("meter, cloud server") << 0 << int(Server) << "" << 12;
    }
    void link_kind()
    {
        QFETCH(int, device);
        QFETCH(int, choice);
        QFETCH(QString, inner);
        QFETCH(int, kind);
        Panel p;
        // The server choice is disabled until the user is authorized.
        p.wgt.user_authorized(true);
        // The device comes before the choice, because changing the device can move the check mark
        // to another choice, as device_type_locks_inputs() shows.
        p.set_device(device);
        p.choice(Choice(choice))->set_checked(true);
        // Rows with an inner text use only Serial or UsbModem, so anything other than Serial means
        // the modem type box.
        if (!inner.isEmpty()) {
            auto *box =
                p.choice(Choice(choice))->findChild<QComboBox *>(choice == Serial ? "cmbAdapter" : "cmbUSBType");
            box->setCurrentIndex(box->findText(inner));
            // Guards the row itself: if the text is not in the box, findText gives -1, the current
            // text becomes empty and the test stops here instead of at a puzzling kind.
            QCOMPARE(box->currentText(), inner);
        }
        QCOMPARE(int(p.wgt.get_connection_type()), kind);
    }

    // signal_connection_type_changed and get_connection_type() may disagree right after a click,
    // and this table pins both values.
    void reported_kind_looks_at_the_clicked_choice_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("reported");
        QTest::addColumn<int>("kind");
        // The signal carries 4, the kind of a serial link to a meter, while the getter takes the
        // device into account and returns 7. In the other rows the two values are equal.
        QTest::newRow("LX520, serial") << 2 << int(Serial) << 4 << 7;
        QTest::newRow("LX520, TCP") << 2 << int(Tcp) << 8 << 8;
        QTest::newRow("meter, TCP") << 0 << int(Tcp) << 11 << 11;
        QTest::newRow("meter, server") << 0 << int(Server) << 12 << 12;
        QTest::newRow("meter, USB modem") << 0 << int(UsbModem) << 13 << 13;
    }
    void reported_kind_looks_at_the_clicked_choice()
    {
        QFETCH(int, device);
        QFETCH(int, choice);
        QFETCH(int, reported);
        QFETCH(int, kind);
        Panel p;
        p.wgt.user_authorized(true);
        p.set_device(device);
        // Created after set_device(), so signals caused by the device change are not counted. In
        // the LX520 serial row the choice is already checked, and the click must still report
        // once.
        QSignalSpy spy(&p.wgt, &DeviceConnectorWgt::signal_connection_type_changed);
        p.click(Choice(choice));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(int(spy.at(0).at(0).value<CONNECTION_TYPE>()), reported);
        QCOMPARE(int(p.wgt.get_connection_type()), kind);
    }

    void main_window_page_data()
    {
        // "usb_kind" is the modem kind to set before connecting, with 0 meaning that the modem is
        // left as it is. "page" is the argument expected in change_main_window.
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("usb_kind");
        QTest::addColumn<int>("page");
        // The group kind 2 opens page 3, although the device is a meter; the meter over TCP below
        // gets page 0. Both LX520 links share page 4.
        QTest::newRow("group reading") << 0 << int(UsbModem) << 2 << 3;
        QTest::newRow("LX520 serial") << 2 << int(Serial) << 0 << 4;
        QTest::newRow("LX520 TCP") << 2 << int(Tcp) << 0 << 4;
        QTest::newRow("NB-Fi module") << 3 << int(Server) << 0 << 5;
        QTest::newRow("display") << 1 << int(Serial) << 0 << 0;
        QTest::newRow("meter over TCP") << 0 << int(Tcp) << 0 << 0;
    }
    void main_window_page()
    {
        QFETCH(int, device);
        QFETCH(int, choice);
        QFETCH(int, usb_kind);
        QFETCH(int, page);
        Panel p;
        p.set_device(device);
        p.choice(Choice(choice))->set_checked(true);
        // choice() returns the base type, so the cast relies on rbtnUsbModem being a
        // RadioBtnUSB_Modem.
        if (usb_kind)
            static_cast<RadioBtnUSB_Modem *>(p.choice(UsbModem))
                ->set_USM_modem_type_connection(static_cast<CONNECTION_TYPE>(usb_kind));
        // A meter needs a password of 1 to 16 characters before it connects; with an empty one the
        // click would end in an error signal.
        p.edit("edtPassword")->setText("123456");
        QSignalSpy pages(&p.wgt, &DeviceConnectorWgt::change_main_window);
        QSignalSpy connects(&p.wgt, &DeviceConnectorWgt::connect_to_device);
        p.button()->click();
        QCOMPARE(pages.count(), 1);
        QCOMPARE(pages.at(0).at(0).toInt(), page);
        QCOMPARE(connects.count(), 1);
        QCOMPARE(connects.at(0).at(0).toBool(), true);
        // The second click releases the checkable button and asks for a disconnect. No
        // set_connected() call comes between the clicks, so the request follows the button's
        // state. The page signal is sent again here too.
        p.button()->click();
        QCOMPARE(pages.count(), 2);
        QCOMPARE(connects.at(1).at(0).toBool(), false);
    }

    void password_length_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("connects");
        // Accepted lengths run from 1 to 16: 0 and 17 characters are refused.
        QTest::newRow("empty") << 0 << "" << false;
        QTest::newRow("one character") << 0 << "1" << true;
        QTest::newRow("16 characters") << 0 << "0123456789abcdef" << true;
        QTest::newRow("17 characters") << 0 << "0123456789abcdefg" << false;
        // These 16 letters take 32 bytes in UTF-8 and still pass, so the limit counts characters,
        // not encoded bytes.
        QTest::newRow("16 Cyrillic letters") << 0 << QString(16, QChar(0x0416)) << true;
        // The length check applies to meters only in this table: the display connects with no
        // password, and the LX520 with 17 characters that a meter would refuse.
        QTest::newRow("display needs no password") << 1 << "" << true;
        QTest::newRow("LX520 needs no password") << 2 << "0123456789abcdefg" << true;
    }
    void password_length()
    {
        QFETCH(int, device);
        QFETCH(QString, password);
        QFETCH(bool, connects);
        Panel p;
        p.set_device(device);
        p.edit("edtPassword")->setText(password);
        QSignalSpy errors(&p.wgt, &DeviceConnectorWgt::signal_error_password);
        QSignalSpy connections(&p.wgt, &DeviceConnectorWgt::connect_to_device);
        p.button()->click();
        QCOMPARE(connections.count(), connects ? 1 : 0);
        QCOMPARE(errors.count(), connects ? 0 : 1);
        if (!connects) {
            QCOMPARE(errors.at(0).at(0).value<ErrorPasswordTypes>(), ERROR_PASSWORD_LENGTH);
            // A refused connect leaves the button pressed. The next click would therefore release
            // it and not try again, which is why service_codes_come_from_the_settings() unchecks
            // it by hand.
            QVERIFY(p.button()->isChecked());
        }
    }

    void service_code_data()
    {
        // "flags" holds the expected arguments of the four service signals in the order f1 to f4.
        // Refused rows leave it empty because the test returns before reading it.
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<QList<bool>>("flags");
        // An empty code is not an error: the connect goes through with all four flags false.
        QTest::newRow("empty clears all") << "" << true << QList<bool>{false, false, false, false};
        QTest::newRow("code 1") << "gridTuner" << true << QList<bool>{true, false, false, false};
        QTest::newRow("code 2") << "velvetKeeper" << true << QList<bool>{false, true, false, false};
        QTest::newRow("code 3") << "holdTwoBars" << true << QList<bool>{false, false, true, false};
        QTest::newRow("code 4") << "tripleGateHost" << true << QList<bool>{false, false, false, true};
        // The code must match whole and by case, so another capital, a missing last letter or an
        // extra one are all refused.
        QTest::newRow("case counts") << "GridTuner" << false << QList<bool>{};
        QTest::newRow("prefix of a code") << "gridTune" << false << QList<bool>{};
        QTest::newRow("code with a tail") << "gridTuner1" << false << QList<bool>{};
    }
    void service_code()
    {
        QFETCH(QString, code);
        QFETCH(bool, connects);
        QFETCH(QList<bool>, flags);
        Panel p;
        // Access level 48 opens the service password field; level 32 empties and disables it.
        p.set_access(48);
        // Eight characters pass the length check, so an error in this test can only come from the
        // service code.
        p.edit("edtPassword")->setText("12345678");
        p.edit("edtServicePassword")->setText(code);
        QSignalSpy f1(&p.wgt, &DeviceConnectorWgt::signal_using_service_password_changed);
        QSignalSpy f2(&p.wgt, &DeviceConnectorWgt::signal_using_service_password2_changed);
        QSignalSpy f3(&p.wgt, &DeviceConnectorWgt::signal_using_service_password_update_fw_changed);
        QSignalSpy f4(&p.wgt, &DeviceConnectorWgt::signal_using_service_password_update_fw_metering_chip_changed);
        QSignalSpy errors(&p.wgt, &DeviceConnectorWgt::signal_error_password);
        QSignalSpy connections(&p.wgt, &DeviceConnectorWgt::connect_to_device);
        p.button()->click();
        QCOMPARE(connections.count(), connects ? 1 : 0);
        if (!connects) {
            QCOMPARE(errors.count(), 1);
            QCOMPARE(errors.at(0).at(0).value<ErrorPasswordTypes>(), ERROR_PASSWORD_SERVICE_WRONG);
            // A connect that failed its checks leaves no service right behind.
            for (QSignalSpy *spy : {&f1, &f2, &f3, &f4}) {
                // A refused code sends false once on every flag signal, so a receiver that kept an
                // earlier true value is corrected.
                QCOMPARE(spy->count(), 1);
                QCOMPARE(spy->at(0).at(0).toBool(), false);
            }
            return;
        }
        QCOMPARE(errors.count(), 0);
        // Same order as the "flags" column.
        const QList<QSignalSpy *> spies{&f1, &f2, &f3, &f4};
        for (int i = 0; i < 4; ++i) {
            // Each of the four signals fires exactly once per connect, also for flags that stay
            // false. A receiver gets the full set each time.
            QCOMPARE(spies[i]->count(), 1);
            QCOMPARE(spies[i]->at(0).at(0).toBool(), flags[i]);
        }
    }

    // Connects with the fourth code, disconnects, then connects with the first. The fourth flag
    // must be reported as false on the second connect, so a right from an earlier session does not
    // carry over.
    void a_connect_keeps_only_the_flag_of_its_code()
    {
        Panel p;
        p.set_access(48);
        p.edit("edtPassword")->setText("12345678");
        p.edit("edtServicePassword")->setText("tripleGateHost");
        p.button()->click();
        // Releases the button, so that the click after the code change is a connect again.
        p.button()->click();
        p.edit("edtServicePassword")->setText("gridTuner");
        // The spies start after the first session; otherwise its signals would raise the counts
        // above 1.
        QSignalSpy f1(&p.wgt, &DeviceConnectorWgt::signal_using_service_password_changed);
        QSignalSpy f4(&p.wgt, &DeviceConnectorWgt::signal_using_service_password_update_fw_metering_chip_changed);
        p.button()->click();
        QCOMPARE(f1.count(), 1);
        QCOMPARE(f1.at(0).at(0).toBool(), true);
        QCOMPARE(f4.count(), 1);
        QCOMPARE(f4.at(0).at(0).toBool(), false);
    }

    void service_code_of_other_devices_is_not_checked()
    {
        Panel p;
        // With the LX520 selected, a code that matches nothing raises no error and the connect
        // goes ahead.
        p.set_device(2);
        p.edit("edtServicePassword")->setText("wrong");
        QSignalSpy errors(&p.wgt, &DeviceConnectorWgt::signal_error_password);
        QSignalSpy connections(&p.wgt, &DeviceConnectorWgt::connect_to_device);
        p.button()->click();
        QCOMPARE(errors.count(), 0);
        QCOMPARE(connections.count(), 1);
        QCOMPARE(p.button()->text(), QString("Отключить роутер"));
    }

    void service_codes_come_from_the_settings()
    {
        // Replaces the default codes for this test; init() removes them again before the next one.
        save_service_access_codes({"alpha1", "beta22", "gamma333", "delta4444"});
        {
            QSettings settings;
            settings.beginGroup(kSettingsGroup);
            const QStringList keys = settings.childKeys();
            // One key per code, placed directly in the group: childKeys() does not list keys of
            // subgroups.
            QCOMPARE(keys.size(), 4);
            for (const QString &key : keys) {
                const QByteArray stored = settings.value(key).toByteArray();
                QVERIFY(!stored.isEmpty());
                // Each stored value is checked against all four codes, so none may appear in
                // readable form under any key.
                for (const char *plain : {"alpha1", "beta22", "gamma333", "delta4444"})
                    QVERIFY(!stored.contains(plain));
            }
        }
        // The codes must come back unchanged and in the same order. The extra parentheses keep the
        // commas inside the braces from splitting the macro's arguments.
        QCOMPARE(load_service_access_codes(), (ServiceAccessCodes{"alpha1", "beta22", "gamma333", "delta4444"}));

        Panel p;
        p.set_access(48);
        p.edit("edtPassword")->setText("12345678");
        QSignalSpy errors(&p.wgt, &DeviceConnectorWgt::signal_error_password);
        QSignalSpy f3(&p.wgt, &DeviceConnectorWgt::signal_using_service_password_update_fw_changed);
        // This is the default third code. Since other codes are stored, it is now refused.
        p.edit("edtServicePassword")->setText("holdTwoBars");
        p.button()->click();
        QCOMPARE(errors.count(), 1);
        // The refused click left the button checked. Without this line the next click would
        // uncheck it and ask for a disconnect, and the new code would not be tried.
        p.button()->setChecked(false);
        p.edit("edtServicePassword")->setText("gamma333");
        p.button()->click();
        // Still 1, the error of the first attempt: the stored third code is accepted.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(f3.count(), 2); // cleared by the refused code, then set by the right one
        QVERIFY(!f3.at(0).at(0).toBool());
        QVERIFY(f3.at(1).at(0).toBool());
    }

    void service_codes_default_to_the_delivered_values()
    {
        // init() has just emptied the group, so these values come from the fallback and not from
        // the settings.
        QCOMPARE(load_service_access_codes(),
                 (ServiceAccessCodes{"gridTuner", "velvetKeeper", "holdTwoBars", "tripleGateHost"}));
    }

    void code_matching_data()
    {
        // "index" is the position of the matching code in the list given in code_matching(),
        // counted from 0, or -1 when none matches.
        QTest::addColumn<QByteArray>("entered");
        QTest::addColumn<int>("index");
        QTest::newRow("first") << QByteArray("aa") << 0;
        QTest::newRow("last") << QByteArray("dddd") << 3;
        // Positions 1 and 2 hold the same code, and the lower one must be returned.
        QTest::newRow("first of two equal codes") << QByteArray("same") << 1;
        QTest::newRow("none") << QByteArray("zz") << -1;
        QTest::newRow("longer than every code") << QByteArray("ddddd") << -1;
        // An empty entry matches no code. service_code() shows that the panel nevertheless accepts
        // an empty field.
        QTest::newRow("empty") << QByteArray() << -1;
    }
    void code_matching()
    {
        QFETCH(QByteArray, entered);
        QFETCH(int, index);
        QCOMPARE(match_service_access_code(
                     entered, {QByteArray("aa"), QByteArray("same"), QByteArray("same"), QByteArray("dddd")}),
                 index);
    }

    void server_address_data()
    {
        // Values up to 16364 are kept as physical addresses, and larger ones are taken as meter
        // numbers and converted. Both converted rows fit n mod 16365 + 16: 16365 leaves 0 and
        // gives 16, while 7722279 = 471 * 16365 + 14364 gives 14380.
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("address");
        QTest::newRow("physical address kept") << 16364 << 16364;
        QTest::newRow("zero kept") << 0 << 0;
        QTest::newRow("first meter number") << 16365 << 16;
        QTest::newRow("meter number") << 7722279 << 14380;
    }
    void server_address()
    {
        QFETCH(int, typed);
        QFETCH(int, address);
        Panel p;
        // The address field is locked while this box is checked, which is its state in a new
        // panel.
        p.wgt.findChild<QCheckBox *>("chkNoAddress")->setChecked(false);
        auto *spin = p.wgt.findChild<QSpinBox *>("spnServerAddress");
        QVERIFY(spin->isEnabled());
        spin->setValue(typed);
        // setValue() does not emit editingFinished; Qt sends it on Return or loss of focus. The
        // test emits it to stand for the end of typing.
        emit spin->editingFinished();
        QCOMPARE(p.wgt.get_physical_server_address(), address);
    }

    void no_address_box_locks_the_address()
    {
        Panel p;
        auto *box = p.wgt.findChild<QCheckBox *>("chkNoAddress");
        auto *spin = p.wgt.findChild<QSpinBox *>("spnServerAddress");
        QVERIFY(box->isChecked());
        QVERIFY(!spin->isEnabled());
        box->setChecked(false);
        // Any value other than 0 would do: it makes the reset to 0 visible when the box is checked
        // again.
        spin->setValue(100);
        box->setChecked(true);
        QCOMPARE(spin->value(), 0);
        QVERIFY(!spin->isEnabled());
    }

    void filling_from_saved_parameters_data()
    {
        // "kind" is the saved number, "choice" the radio choice that must end up checked, and
        // "result_kind" what the getter and the last signal must then give.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("result_kind");
        QTest::newRow("NBFiv4 type 1") << 10 << int(UsbModem) << 10;
        QTest::newRow("NBFiv5") << 13 << int(UsbModem) << 13;
        QTest::newRow("RS-485") << 5 << int(Serial) << 5;
        QTest::newRow("optical port") << 4 << int(Serial) << 4;
        QTest::newRow("TCP") << 11 << int(Tcp) << 11;
        QTest::newRow("cloud server") << 12 << int(Server) << 12;
    }
    void filling_from_saved_parameters()
    {
        QFETCH(int, kind);
        QFETCH(int, choice);
        QFETCH(int, result_kind);
        Panel p;
        // Needed for the cloud server row, since that choice is closed without a login.
        p.wgt.user_authorized(true);
        ConnectionMeterParams params;
        params.device_type = DEVICE_METER;
        params.connection_type = static_cast<CONNECTION_TYPE>(kind);
        params.ModemID = 8018622;
        params.ClientAddr = 48;
        params.IsNoAddress = false;
        params.ServerAddrPhysical = 17;
        params.Password = "12345678";
        params.ServicePassword = "gridTuner";
        // The padded parts must be read as decimal: 001 becomes 1 and 010 becomes 10, not the
        // octal 8.
        params.ip = "192.168.001.010";
        params.port = 4059;
        params.rs485_baudrate = 19200;
        params.stop_bits = 2;
        params.parity = 2;
        QSignalSpy kinds(&p.wgt, &DeviceConnectorWgt::signal_connection_type_changed);
        p.wgt.set_connection_params(params);
        QVERIFY(p.choice(Choice(choice))->is_checked());
        QCOMPARE(int(p.wgt.get_connection_type()), result_kind);
        QVERIFY(!kinds.isEmpty());
        // Filling the panel may report more than one kind on the way, so only the last report has
        // to be the final one.
        QCOMPARE(int(kinds.last().at(0).value<CONNECTION_TYPE>()), result_kind);
        QCOMPARE(p.wgt.get_client_auth_type(), 48u);
        QCOMPARE(p.wgt.is_checked_no_address(), false);
        QCOMPARE(p.wgt.get_physical_server_address(), 17);
        QCOMPARE(p.wgt.get_password(), QString("12345678"));
        QCOMPARE(p.wgt.get_service_password(), QString("gridTuner"));
        QCOMPARE(p.wgt.get_ip(), QString("192.168.1.10"));
        QCOMPARE(p.wgt.get_port(), 4059);
        QCOMPARE(p.wgt.get_stop_bits(), uint16_t(2));
        QCOMPARE(p.wgt.get_parity(), uint16_t(2));
        // Only the adapter link takes over the saved rate of 19200. The optical port below stays
        // at 9600 although the same parameters were given.
        if (kind == 5)
            QCOMPARE(p.wgt.get_current_baudrate(), 19200u);
        if (kind == 4)
            QCOMPARE(p.wgt.get_current_baudrate(), 9600u);
        // The number saved as ModemID comes back as the meter number in every row, whichever
        // choice is checked.
        QCOMPARE(p.wgt.get_meter_number(), 8018622u);
        // Client address 48 is a known access level, so the warning tested in
        // saved_client_address_other_than_32_or_48() must not appear.
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    void unknown_saved_kind_keeps_the_choice_data()
    {
        QTest::addColumn<int>("kind");
        // Kind 6 is what the panel itself gives for a display, yet as a saved kind it is treated
        // like the out-of-range 99: a log line, and the choice stays.
        QTest::newRow("display") << 6;
        QTest::newRow("out of range") << 99;
    }
    void unknown_saved_kind_keeps_the_choice()
    {
        QFETCH(int, kind);
        Panel p;
        ConnectionMeterParams params;
        params.connection_type = static_cast<CONNECTION_TYPE>(kind);
        // A known client address keeps the access level warning out of this test.
        params.ClientAddr = 32;
        // Has to be registered before the call that logs. QtTest fails the test if the expected
        // message does not arrive, so this line also checks the text.
        QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Unknown connection type: %1").arg(kind)));
        p.wgt.set_connection_params(params);
        QVERIFY(p.choice(Serial)->is_checked());
        QCOMPARE(int(p.wgt.get_connection_type()), 4);
    }

    // The saved USB-modem kind "NBFiv4 тип2 группа" comes back at start like the other modem kinds.
    void saved_group_kind_is_restored()
    {
        Panel p;
        ConnectionMeterParams params;
        params.connection_type = NBFIV4_TYPE2_GROUP;
        params.ClientAddr = 32;
        QSignalSpy reported(&p.wgt, &DeviceConnectorWgt::signal_connection_type_changed);
        p.wgt.set_connection_params(params);
        QVERIFY(p.choice(UsbModem)->is_checked());
        QCOMPARE(p.wgt.get_connection_type(), NBFIV4_TYPE2_GROUP);
        QVERIFY(!reported.isEmpty());
        QCOMPARE(reported.last().at(0).value<CONNECTION_TYPE>(), NBFIV4_TYPE2_GROUP);
    }

    void saved_client_address_other_than_32_or_48()
    {
        Panel p;
        // Starts from 48, so that the fallback to 32 is a real change and not just the initial
        // state.
        p.set_access(48);
        ConnectionMeterParams params;
        params.connection_type = OPTICAL_PORT;
        params.ClientAddr = 16;
        p.wgt.set_connection_params(params);
        QCOMPARE(p.wgt.get_client_auth_type(), 32u);
        const auto shown = MessageBoxes::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, MessageBoxes::Kind::Information);
        QCOMPARE(shown.first().title, QString("Информация"));
        QCOMPARE(shown.first().text,
                 QString("Установлен неверный тип пароля. Будет установлен вариант пароля низкого уровня."));
    }

    // Going back to level 32 must both lock the field and delete its text, so a code typed at
    // level 48 cannot remain in a field that is closed.
    void access_level_opens_the_service_password()
    {
        Panel p;
        QLineEdit *service = p.edit("edtServicePassword");
        QVERIFY(!service->isEnabled());
        p.set_access(48);
        QVERIFY(service->isEnabled());
        service->setText("gridTuner");
        p.set_access(32);
        QVERIFY(service->text().isEmpty());
        QVERIFY(!service->isEnabled());
    }

    void device_type_locks_inputs_data()
    {
        QTest::addColumn<int>("device");
        // The test checks TCP before it changes the device, so "checked" shows where the check
        // mark goes from there. A meter keeps TCP. The LX520 moves to serial even though its TCP
        // choice stays open.
        QTest::addColumn<QList<bool>>("choices"); // serial, TCP, USB modem, server
        QTest::addColumn<int>("checked");
        QTest::addColumn<bool>("inputs");
        QTest::newRow("meter") << 0 << QList<bool>{true, true, true, true} << int(Tcp) << true;
        QTest::newRow("display") << 1 << QList<bool>{true, false, false, false} << int(Serial) << false;
        QTest::newRow("LX520") << 2 << QList<bool>{true, true, false, false} << int(Serial) << false;
        QTest::newRow("NB-Fi module") << 3 << QList<bool>{false, false, false, true} << int(Server) << false;
    }
    void device_type_locks_inputs()
    {
        QFETCH(int, device);
        QFETCH(QList<bool>, choices);
        QFETCH(int, checked);
        QFETCH(bool, inputs);
        Panel p;
        // Without the login the server choice would be closed for the meter as well, and its row
        // expects all four open.
        p.wgt.user_authorized(true);
        p.choice(Tcp)->set_checked(true);
        p.set_device(device);
        // Relies on the Choice values being consecutive from Serial to Server.
        for (int c = Serial; c <= Server; ++c)
            QCOMPARE(p.choice(Choice(c))->isEnabled(), choices[c]);
        QVERIFY(p.choice(Choice(checked))->is_checked());
        QCOMPARE(p.combo("cmbAccessLevel")->isEnabled(), inputs);
        QCOMPARE(p.edit("edtPassword")->isEnabled(), inputs);
        QCOMPARE(p.wgt.findChild<QCheckBox *>("chkNoAddress")->isEnabled(), inputs);
    }

    void login_state_names_the_server_choice()
    {
        Panel p;
        auto *radio = p.choice(Server)->findChild<QRadioButton *>();
        QCOMPARE(radio->text(), QString("Сервер NB-Fi (требуется авторизация)"));
        QVERIFY(!p.choice(Server)->isEnabled());
        p.wgt.user_authorized(true);
        QCOMPARE(radio->text(), QString("Сервер NB-Fi"));
        QVERIFY(p.choice(Server)->isEnabled());
    }

    void keys_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("connects");
        // Return acts only as a connect key: with a link up it must not disconnect either.
        QTest::newRow("idle: Return connects") << false << 1;
        QTest::newRow("connected: Return does nothing") << true << 0;
    }
    void keys()
    {
        QFETCH(bool, connected);
        QFETCH(int, connects);
        Panel p;
        p.edit("edtPassword")->setText("12345678");
        p.wgt.set_connected(connected);
        QSignalSpy connections(&p.wgt, &DeviceConnectorWgt::connect_to_device);
        // sendEvent delivers the key straight to the panel and returns after it is handled, so the
        // panel needs neither focus nor to be shown.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&p.wgt, &press);
        QCOMPARE(connections.count(), connects);
    }

    void connected_panel_locks_and_hides_once()
    {
        Panel p;
        // Shown first, since a panel that was never visible would pass the hidden check below
        // without proving anything.
        p.wgt.show();
        p.wgt.set_connected(true);
        p.wgt.update_buttons();
        QVERIFY(!p.wgt.isVisible());
        QCOMPARE(p.button()->text(), QString("Связь установлена/Отключить соединение"));
        QVERIFY(!p.combo("cmbDeviceType")->isEnabled());
        QVERIFY(!p.edit("edtPassword")->isEnabled());
        p.wgt.show();
        // The link is still up, but a panel reopened by the user must stay open: the hiding
        // happens once per connection, not at each update.
        p.wgt.update_buttons();
        QVERIFY(p.wgt.isVisible());
        p.wgt.set_connected(false);
        p.wgt.update_buttons();
        QCOMPARE(p.button()->text(), QString("Соединение"));
        QVERIFY(p.edit("edtPassword")->isEnabled());
    }

    void line_breaks_are_removed_from_the_password()
    {
        Panel p;
        // Both CR and LF are dropped and the digits close up to "12345". The service password
        // below keeps its line break, so the two getters differ on purpose of this check.
        p.edit("edtPassword")->setText("12\r\n34\n5");
        QCOMPARE(p.wgt.get_password(), QString("12345"));
        p.edit("edtServicePassword")->setEnabled(true);
        p.edit("edtServicePassword")->setText("a\nb");
        QCOMPARE(p.wgt.get_service_password(), QString("a\nb"));
    }

    void usb_modem_type_1_uses_its_own_baud_rate()
    {
        Panel p;
        p.choice(UsbModem)->set_checked(true);
        auto *modem = static_cast<RadioBtnUSB_Modem *>(p.choice(UsbModem));
        modem->set_USM_modem_type_connection(NBFIV4_TYPE1);
        // Sets only the rate chooser inside the modem choice. Back on serial the getter gives 9600
        // again, so the two choices hold separate rates.
        modem->findChild<BaudrateChooserWgt *>()->set_baudrate(38400);
        QCOMPARE(p.wgt.get_current_baudrate(), 38400u);
        p.choice(Serial)->set_checked(true);
        QCOMPARE(p.wgt.get_current_baudrate(), 9600u);
    }

    void meter_number_goes_to_both_choices()
    {
        Panel p;
        // Set before either choice is selected: the number must reach both the modem and the
        // server inputs, not just the active one.
        p.wgt.set_meter_number(555);
        p.choice(UsbModem)->set_checked(true);
        static_cast<RadioBtnUSB_Modem *>(p.choice(UsbModem))->set_USM_modem_type_connection(NBFIV4_TYPE2);
        QCOMPARE(p.wgt.get_meter_number(), 555u);
        p.wgt.user_authorized(true);
        p.choice(Server)->set_checked(true);
        QCOMPARE(p.wgt.get_meter_number(), 555u);
    }

    void wrong_ip_address_releases_the_button()
    {
        Panel p;
        p.edit("edtPassword")->setText("12345678");
        p.choice(Tcp)->set_checked(true);
        p.button()->click();
        QVERIFY(p.button()->isChecked());
        // Created after the connect click, so the only signal it may record is the disconnect
        // request sent by wrong_ip_address().
        QSignalSpy connections(&p.wgt, &DeviceConnectorWgt::connect_to_device);
        p.wgt.wrong_ip_address();
        QVERIFY(!p.button()->isChecked());
        QCOMPARE(connections.count(), 1);
        QCOMPARE(connections.at(0).at(0).toBool(), false);
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().first().kind, MessageBoxes::Kind::Critical);
        QCOMPARE(MessageBoxes::shown().first().text, QString("Неправильный IP-адрес."));
    }

    void transport_errors_show_in_red()
    {
        Panel p;
        // The test never calls show(), so the visible panel checked next is the work of this call.
        p.wgt.connector_errors_occured("Порт занят");
        QVERIFY(p.wgt.isVisible());
        auto *bar = p.wgt.findChild<QStatusBar *>("statusBar");
        QCOMPARE(bar->currentMessage(), QString("Порт занят"));
        QCOMPARE(bar->styleSheet(), QString("QStatusBar {color : red}"));
    }

    // The text of a link error stays while the link is down and goes when a new link stands.
    void link_error_cleared_after_reconnect()
    {
        Panel p;
        auto *bar = p.wgt.findChild<QStatusBar *>("statusBar");
        p.wgt.set_connected(true);
        p.wgt.connector_errors_occured("Соединение разорвано");
        p.wgt.set_connected(false);
        QCOMPARE(bar->currentMessage(), QString("Соединение разорвано"));
        p.wgt.set_connected(true);
        // The message is dropped at the new connect, not at the disconnect, so the user can still
        // read why the link went down. The red style goes with it, and later messages do not
        // inherit it.
        QVERIFY(bar->currentMessage().isEmpty());
        QVERIFY(bar->styleSheet().isEmpty());
    }

    void nbfi_module_entry_follows_the_login()
    {
        Panel p;
        // The entry is switched through its model item, so the cast needs the combo box to use a
        // QStandardItemModel, which is the QComboBox default.
        auto *model = qobject_cast<QStandardItemModel *>(p.combo("cmbDeviceType")->model());
        QVERIFY(model);
        // Disabled first, so that the enabling below is seen as a change whatever the initial
        // state was.
        p.wgt.enable_nbfi_module_for_choose(false);
        QVERIFY(!model->item(3)->isEnabled());
        p.wgt.enable_nbfi_module_for_choose(true);
        QVERIFY(model->item(3)->isEnabled());
        QCOMPARE(p.combo("cmbDeviceType")->itemText(3), QString("MC NB-Fi"));
    }
};

} // namespace tst_panel

// The test class is defined in a .cpp file, so its moc output has to be included here, after the
// class; otherwise the functions declared by Q_OBJECT would have no definition.
KESTOR_TEST_MAIN(tst_panel::TestPanel)
#include "tst_panel.moc"
