/*
 * Drives the widgets that choose and set up a link (baud rate, serial line, USB modem kind, IP
 * address and port, meter number) and two free text functions, through setters, getters and
 * signals. A test that needs a widget builds its own on the stack, so nothing passes from one slot
 * to the next. Where a getter does not show enough, the tests reach inner controls with findChild,
 * which makes object names such as "cmbParity" and "stackedPages" part of what is checked. No
 * event loop is run here, so whatever is compared must have taken effect by the time the call
 * returns.
 */
#include "connection/link_input_wgts.h"
#include "connection/radio_btn_spoiler.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QParallelAnimationGroup>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QtTest>

namespace tst_link_widgets {

// Qt Test runs the private slots; one ending in _data fills the table for the slot of the same
// name, which then runs once per row. There is no init or cleanup slot, so a test that changed
// shared state would have to restore it itself.
class TestLinkWidgets : public QObject
{
    Q_OBJECT
private slots:
    void baudrate_choice_data()
    {
        QTest::addColumn<uint>("requested");
        QTest::addColumn<uint>("chosen");
        // 4800 has no entry. The expected 9600 differs from the 115200 a new chooser starts with,
        // so this row tells falling back to the first entry from keeping the old choice.
        QTest::newRow("unknown rate falls back to the first entry") << 4800u << 9600u;
        QTest::newRow("listed rate") << 57600u << 57600u;
        QTest::newRow("lowest") << 9600u << 9600u;
        QTest::newRow("highest") << 115200u << 115200u;
    }
    void baudrate_choice()
    {
        QFETCH(uint, requested);
        QFETCH(uint, chosen);
        BaudrateChooserWgt chooser;
        // The start value is pinned first: rows that expect another rate prove a change only
        // because the chooser begins at 115200.
        QCOMPARE(chooser.get_current_baudrate(), 115200u);
        chooser.set_baudrate(requested);
        QCOMPARE(chooser.get_current_baudrate(), chosen);
    }

    // The optical port goes with a fixed line of 9600 baud, 1 stop bit and parity 0. The getters
    // must report it from the start, while the three controls that could alter it are disabled.
    void serial_choice_starts_at_optical_port()
    {
        RadioBtnSerial serial;
        QCOMPARE(serial.get_connection_type(), OPTICAL_PORT);
        QCOMPARE(serial.get_current_baudrate(), 9600u);
        QCOMPARE(serial.get_stop_bits(), uint16_t(1));
        QCOMPARE(serial.get_parity(), uint16_t(0));
        QVERIFY(!serial.findChild<QComboBox *>("cmbStopBits")->isEnabled());
        QVERIFY(!serial.findChild<QComboBox *>("cmbParity")->isEnabled());
        QVERIFY(!serial.findChild<BaudrateChooserWgt *>("baudrateChooser")->isEnabled());
    }

    void serial_line_settings_data()
    {
        QTest::addColumn<int>("stop_bits");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("expected_stop_bits");
        QTest::addColumn<int>("expected_parity");
        QTest::newRow("two stop bits, even") << 2 << 2 << 2 << 2;
        QTest::newRow("odd") << 1 << 3 << 1 << 3;
        QTest::newRow("space, mark is 5") << 2 << 5 << 2 << 5;
        // Neither number has an entry, so both setters must leave the 2 and 4 set before them.
        // This differs from the baud rate chooser, which goes to its first entry for an unknown
        // value.
        QTest::newRow("no entry for parity 1 or stop bits 3") << 3 << 1 << 2 << 4;
    }
    void serial_line_settings()
    {
        QFETCH(int, stop_bits);
        QFETCH(int, parity);
        QFETCH(int, expected_stop_bits);
        QFETCH(int, expected_parity);
        RadioBtnSerial serial;
        serial.set_connection_type(SERIAL_OTHER);
        // 2 and 4 are a known starting point that differs from the defaults 1 and 0. Without it
        // the last row could not tell a kept choice from a fall back to the default.
        serial.set_stop_bits(2);
        serial.set_parity(4);
        serial.set_stop_bits(uint16_t(stop_bits));
        serial.set_parity(uint16_t(parity));
        QCOMPARE(int(serial.get_stop_bits()), expected_stop_bits);
        QCOMPARE(int(serial.get_parity()), expected_parity);
    }

    void serial_back_to_optical_port_resets_the_line()
    {
        RadioBtnSerial serial;
        serial.set_connection_type(SERIAL_OTHER);
        QCOMPARE(serial.get_connection_type(), SERIAL_OTHER);
        // Leaving the optical port opens the controls, which is what the later checks for disabled
        // ones are measured against.
        QVERIFY(serial.findChild<QComboBox *>("cmbParity")->isEnabled());
        QVERIFY(serial.findChild<BaudrateChooserWgt *>("baudrateChooser")->isEnabled());
        // All three values differ from those of the optical port (9600, 1, 0), so a setting that
        // survived the switch back would show.
        serial.set_baudrate(38400);
        serial.set_stop_bits(2);
        serial.set_parity(3);

        serial.set_connection_type(OPTICAL_PORT);
        QCOMPARE(serial.get_current_baudrate(), 9600u);
        QCOMPARE(serial.get_stop_bits(), uint16_t(1));
        QCOMPARE(serial.get_parity(), uint16_t(0));
        QVERIFY(!serial.findChild<QComboBox *>("cmbParity")->isEnabled());
        QVERIFY(!serial.findChild<QComboBox *>("cmbStopBits")->isEnabled());

        // The cast lets a bare 3 pass as a CONNECTION_TYPE. The widget must stay at the optical
        // port and not report the number it was given.
        serial.set_connection_type(static_cast<CONNECTION_TYPE>(3));
        QCOMPARE(serial.get_connection_type(), OPTICAL_PORT);
    }

    // The column emissions counts the signals caused by one call of the setter: 2 for a change of
    // kind, 1 when the kind is already current, 0 when there is no entry. Pages have an order of
    // their own: kinds 1, 10, 13 and 2 are on pages 0, 1, 2 and 3.
    void usb_modem_kind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("emissions");
        QTest::addColumn<int>("page");
        QTest::newRow("NBFiv5 already current") << 13 << 1 << 2;
        QTest::newRow("NBFiv4 type 1") << 10 << 2 << 1;
        QTest::newRow("NBFiv4 type 2") << 1 << 2 << 0;
        QTest::newRow("NBFiv4 type 2 group") << 2 << 2 << 3;
        // With no entry for 4 the page stays at 2, that of the kind a new widget starts with.
        QTest::newRow("no entry") << 4 << 0 << 2;
    }
    void usb_modem_kind()
    {
        QFETCH(int, kind);
        QFETCH(int, emissions);
        QFETCH(int, page);
        RadioBtnUSB_Modem modem;
        QCOMPARE(modem.get_USM_modem_type_connection(), NBFIV5);
        // The spy is attached after construction, so only what the setter emits is counted.
        QSignalSpy spy(&modem, &RadioBtnUSB_Modem::signal_connection_type_changed);
        modem.set_USM_modem_type_connection(static_cast<CONNECTION_TYPE>(kind));
        QCOMPARE(spy.count(), emissions);
        // When a change emits twice, both signals must carry the new kind and neither the one
        // being left. qAsConst keeps the range loop from detaching the spy's list.
        for (const auto &args : qAsConst(spy))
            QCOMPARE(args.at(0).value<CONNECTION_TYPE>(), static_cast<CONNECTION_TYPE>(kind));
        QCOMPARE(modem.findChild<QStackedWidget *>("stackedPages")->currentIndex(), page);
    }

    // The spies listen to the outer widget while the clicks go to its inner buttons. The counts
    // are taken after both clicks, so a button that set off both signals would show as a 2.
    void usb_modem_buttons_are_relayed()
    {
        RadioBtnUSB_Modem modem;
        QSignalSpy list(&modem, &RadioBtnUSB_Modem::show_meter_didazadurare);
        QSignalSpy scan(&modem, &RadioBtnUSB_Modem::show_scan_meter);
        modem.findChild<QPushButton *>("btnMeterList")->click();
        modem.findChild<QPushButton *>("btnScanMeters")->click();
        QCOMPARE(list.count(), 1);
        QCOMPARE(scan.count(), 1);
    }

    // enable_combobox works from the state at the time of the call: the box opens only if the
    // radio button is checked and the whole widget is enabled.
    void usb_modem_kind_box_follows_the_choice()
    {
        RadioBtnUSB_Modem modem;
        auto *kinds = modem.findChild<QComboBox *>("cmbUSBType");
        modem.enable_combobox();
        QVERIFY(!kinds->isEnabled());
        modem.set_checked(true);
        modem.enable_combobox();
        QVERIFY(kinds->isEnabled());
        modem.setEnabled(false);
        modem.enable_combobox();
        // A child of a disabled widget reports itself disabled whatever its own flag says. The
        // parent is therefore enabled again before the check, so that a disabled box can only be
        // the work of enable_combobox.
        modem.setEnabled(true);
        QVERIFY(!kinds->isEnabled());
    }

    // Each part loses its leading zeros but keeps at least one digit: "010" becomes "10", "000"
    // becomes "0", and an empty part is filled with "0".
    void ip_normalisation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ip");
        QTest::newRow("leading zeros") << "192.168.001.010"
                                       << "192.168.1.10";
        QTest::newRow("first part") << "010.0.0.1"
                                    << "10.0.0.1";
        QTest::newRow("all zero parts") << "010.000.000.001"
                                        << "10.0.0.1";
        QTest::newRow("empty field") << "..."
                                     << "0.0.0.0";
        QTest::newRow("empty inner part") << "255.0..1"
                                          << "255.0.0.1";
        // Only zeros are stripped: "0400" becomes "400" although no part of an IPv4 address goes
        // above 255.
        QTest::newRow("no range check") << "300.0400.1.1"
                                        << "300.400.1.1";
    }
    void ip_normalisation()
    {
        QFETCH(QString, text);
        QFETCH(QString, ip);
        QCOMPARE(check_ip_for_first_zero(text), ip);
    }

    void ip_field_with_input_mask()
    {
        IP_ParamsConnectionWgt params;
        QCOMPARE(params.get_port(), 10022);
        QCOMPARE(params.get_ip(), QString("0.0.0.0"));
        // Only the round trip is checked, so the zeros may be removed on the way in or on the way
        // out.
        params.set_ip("010.000.000.001");
        QCOMPARE(params.get_ip(), QString("10.0.0.1"));
        auto *port = params.findChild<QSpinBox *>();
        QCOMPARE(port->minimum(), 0);
        QCOMPARE(port->maximum(), 65535);

        RadioBtn_TCP tcp;
        QCOMPARE(tcp.get_ip(), QString("127.0.0.1"));
        QCOMPARE(tcp.get_port(), 10022);
        tcp.set_port(502);
        QCOMPARE(tcp.get_port(), 502);
    }

    void meter_number_field()
    {
        MeterNumberWgt number;
        QCOMPARE(number.get_meter_number(), 7722279u);
        auto *spin = number.findChild<QSpinBox *>();
        QCOMPARE(spin->minimum(), 1);
        // This is the largest int, the most a QSpinBox can hold. The getter returns an unsigned
        // number, yet the upper half of that range cannot be entered here.
        QCOMPARE(spin->maximum(), 2147483647);
        number.set_meter_number(8018622);
        QCOMPARE(number.get_meter_number(), 8018622u);

        RadioBtnServerNB_Fi server;
        server.set_meter_number(123);
        QCOMPARE(server.get_meter_number(), 123u);
        server.set_text_radio_button("Сервер NB-Fi");
        QCOMPARE(server.findChild<QRadioButton *>()->text(), QString("Сервер NB-Fi"));
    }

    // The text is name, manufacturer and serial number joined by blanks, then product before
    // vendor, each in upper-case hex without leading zeros: 0x0403 gives "403" and 0x1a86 gives
    // "1A86".
    void port_entry_text_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("has_product");
        QTest::addColumn<int>("product");
        QTest::addColumn<bool>("has_vendor");
        QTest::addColumn<int>("vendor");
        QTest::addColumn<QString>("text");
        QTest::newRow("FTDI") << "ttyUSB0"
                              << "FTDI"
                              << "A50285BI" << true << 0x6001 << true << 0x0403 << "ttyUSB0 FTDI A50285BI 6001 403";
        // Two empty texts still bring their blanks, hence the two at the end. Identifiers are left
        // out because their flags are false, not because they are 0.
        QTest::newRow("no identifiers, blanks kept") << "ttyS0"
                                                     << ""
                                                     << "" << false << 0 << false << 0 << "ttyS0  ";
        QTest::newRow("vendor only") << "ttyACM0"
                                     << "maker"
                                     << "1" << false << 0 << true << 0x1a86 << "ttyACM0 maker 1 1A86";
    }
    void port_entry_text()
    {
        QFETCH(QString, name);
        QFETCH(QString, manufacturer);
        QFETCH(QString, serial);
        QFETCH(bool, has_product);
        QFETCH(int, product);
        QFETCH(bool, has_vendor);
        QFETCH(int, vendor);
        QFETCH(QString, text);
        QCOMPARE(
            com_port_entry_text(name, manufacturer, serial, has_product, quint16(product), has_vendor, quint16(vendor)),
            text);
    }

    void spoiler_opens_and_closes()
    {
        RadioBtnSerial serial;
        auto *group = serial.findChild<QParallelAnimationGroup *>();
        QVERIFY(group);
        QCOMPARE(group->animationCount(), 3);
        QCOMPARE(group->duration(), 300);
        QVERIFY(!serial.is_checked());
        serial.set_checked(true);
        QVERIFY(serial.is_checked());
        QCOMPARE(group->direction(), QAbstractAnimation::Forward);
        // The state is read before the jump to the end, since an animation that reaches its end
        // stops.
        QCOMPARE(group->state(), QAbstractAnimation::Running);
        // Jumping to the last moment gives the final height at once, without waiting the 300 ms.
        group->setCurrentTime(group->duration());
        QVERIFY(serial.findChild<QScrollArea *>("contentArea")->maximumHeight() > 0);
        serial.set_checked(false);
        // One group serves both ways: closing plays the opening animations backwards.
        QCOMPARE(group->direction(), QAbstractAnimation::Backward);

        QButtonGroup buttons;
        serial.bind_radio_button_to_group(&buttons, 1);
        // A null group must be ignored: the button stays in the first group under id 1, as the
        // last check shows.
        serial.bind_radio_button_to_group(nullptr, 2);
        QCOMPARE(buttons.id(serial.findChild<QRadioButton *>()), 1);
    }
};

} // namespace tst_link_widgets

KESTOR_TEST_MAIN(tst_link_widgets::TestLinkWidgets)
#include "tst_link_widgets.moc"
