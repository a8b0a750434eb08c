// The settings tab's exchange for the NB-Fi radio page against a scripted DLMS client: the end of a mode or speed
// write (the state read again, or the meter restarted), the external display frequency, the RS-485 translation and
// the number of a fixed remote display (a DLMS object).

#include "core/message_boxes.h"
#include "firmware/firmware_commands.h"
#include "modules/widget_nbfi_settings.h"
#include "settings/widget_meter_settings.h"
#include "settings_tab_rig.h"
#include "support/timer_steps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include <memory>

namespace tst_nbfi_settings_tab {

using S = ScriptedDlmsClient;
using settings_tab_rig::hex;
using settings_tab_rig::Rig;

namespace {

// Every acknowledgement of a radio write waits a second for late bytes: a write of five commands and its read
// take more than five seconds.
constexpr int write_wait_ms = 60000;

QList<QByteArray> hex_list(const QStringList &texts)
{
    QList<QByteArray> out;
    for (const QString &t : texts)
        out << hex(t.toLatin1().constData());
    return out;
}

} // namespace

class TestNbfiSettingsTab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { settings_tab_rig::init_test_case(); }
    void init() { MessageBoxes::clear(); }

    // A mode (from 6.4) or speed (below 6.4) write sends its commands one per acknowledgement, then reads the
    // state again, which the page shows; leaving permanent near connection (2) for the standard mode restarts the
    // meter instead.
    void mode_write_ends_with_a_read_or_a_restart_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("shown");   // mode read before the write; below 6.4 unused
        QTest::addColumn<int>("written"); // mode to write; below 6.4 the speed slider (1 accelerated)
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QByteArray>("state"); // answer to the read after the write; empty: a restart
        QTest::addColumn<int>("result");       // mode shown after the read; below 6.4 the speed slider
        const QStringList standard{"EF44C002011F0BFFD2", "EF44CB4000FFFFFFFF", "EF44D500011E0A6000",
                                   "EF44D40000FFFFFFFF", "EF44D36000FFFFFFFF"};
        QTest::newRow("standard to accelerated")
            << 7 << 0 << 210 << 10 << QStringList{"EF44C0FFFF200DFF0A", "EF44D5000064641008", "EF4400FFFFFFFFFFFF"}
            << hex("EF 44 80 02 01 20 0D FF 0A") << 10;
        QTest::newRow("accelerated to standard")
            << 6 << 4 << 10 << 130 << (standard + QStringList{"EF4400FFFFFFFFFFFF"})
            << hex("EF 44 80 02 01 1F 0B FF D2") << 130;
        QTest::newRow("near connection to standard restarts")
            << 7 << 7 << 2 << 130 << (standard + QStringList{firmware_command_bytes(FW_CMD_REBOOT).toHex()})
            << QByteArray() << 130;
        // The meter kept the standard speed: the slider shows what it answers.
        QTest::newRow("accelerated speed below 6.4")
            << 5 << 9 << 0 << 1 << QStringList{"EF44CB41FFFFFFFFFF", "EF44C0FFFF1A03FF0A", "EF4400FFFFFF000000"}
            << hex("EF 44 80 02 01 15 00 FF 02") << 0;
    }
    void mode_write_ends_with_a_read_or_a_restart()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, shown);
        QFETCH(int, written);
        QFETCH(QStringList, commands);
        QFETCH(QByteArray, state);
        QFETCH(int, result);
        Rig rig;
        rig.meter({int16_t(major), int16_t(minor)});
        QSignalSpy disconnect(&rig.tab, &widget_meter_settings::signal_disconnect);
        QVERIFY(disconnect.isValid());
        auto *page = rig.tab.nbfi_page();
        const bool since_v64 = major > 6 || (major == 6 && minor >= 4);
        if (since_v64) {
            page->set_connection_mode_v64(uint8_t(shown));
            auto *slider = page->findChild<QSlider *>("sldMode");
            slider->setValue(written == 130 ? 0 : 1);
            if (written != 130) {
                auto *modes = page->findChild<QComboBox *>("cmbModes");
                modes->setCurrentIndex(modes->findData(written));
            }
            QCOMPARE(int(page->get_connection_type_v64()), written);
        } else {
            page->findChild<QSlider *>("sldSpeed")->setValue(written);
        }
        QList<S::Outcome> answers;
        for (int i = 0; i + 1 < commands.size(); ++i)
            answers << S::empty_vendor();
        if (!state.isEmpty())
            answers << S::vendor(state);
        rig.dlms.script(request_tervo5, answers);
        // The wait after the first acknowledgement ends within its second: the next command leaves before a timer of
        // twice that wait, started as the tab takes the acknowledgement (a queued call made just after the tab's own).
        std::unique_ptr<EndsWithin> first_wait;
        QObject context;
        connect(
            &rig.dlms, &ScriptedDlmsClient::signal_tervo5_from_device_empty_arr, &context,
            [&rig, &first_wait] {
                if (first_wait)
                    return;
                const int sent = rig.dlms.requests.size();
                first_wait = std::make_unique<EndsWithin>(1000, 2.0, [&rig, sent] {
                    return rig.dlms.requests.size() > sent || !rig.tab.waiting_after_empty_answer();
                });
            },
            Qt::QueuedConnection);

        if (since_v64)
            page->write_connection_mode_param_v64();
        else
            page->write_connection_mode_param();
        if (state.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(disconnect.count(), 1, write_wait_ms);
            QVERIFY(rig.tab.is_rebooting_meter());
        } else {
            QVERIFY(rig.wait_end(1, write_wait_ms));
            QCOMPARE(disconnect.count(), 0);
        }
        QVERIFY(first_wait);
        QVERIFY2(first_wait->wait(), qPrintable(first_wait->report()));
        QCOMPARE(rig.vendor_commands(), hex_list(commands));
        if (since_v64)
            QCOMPARE(int(page->get_connection_type_v64()), result);
        else
            QCOMPARE(page->findChild<QSlider *>("sldSpeed")->value(), result);
    }

    // The external display frequency (5.11 to below 6.0): 106 for "Авто", 107 for 433, then read again.
    void external_display_frequency_written_and_read_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("command");
        QTest::newRow("auto") << 0 << "EF44D10000000000";
        QTest::newRow("433") << 0xCF5E << "EF44D1CF5E000000";
    }
    void external_display_frequency_written_and_read()
    {
        QFETCH(int, value);
        QFETCH(QString, command);
        Rig rig;
        rig.meter({5, 11});
        auto *page = rig.tab.nbfi_page();
        auto *combo = page->findChild<QComboBox *>("cmbExtDisplayFrequency");
        const int other = value == 0 ? 0xCF5E : 0;
        page->set_frequency_external_display(uint16_t(value));
        QCOMPARE(page->get_frequency_external_display(), uint16_t(value));
        // The meter answers the read with the other value: the page shows the answer.
        rig.dlms.script(request_tervo5, {S::empty_vendor(), S::vendor(hex("EF 44 91") + char(other >> 8) +
                                                                      char(other & 0xFF) + QByteArray(3, '\0'))});
        rig.tab.write_frequency_external_display();
        QVERIFY(rig.wait_end(1, write_wait_ms));
        QCOMPARE(rig.vendor_commands(), hex_list({command, "EF44110000000000"}));
        QCOMPARE(combo->currentData().toInt(), other);
    }

    // The RS-485 translation: EF 50 and one byte, the answer sets the box.
    void rs485_translation_written_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void rs485_translation_written()
    {
        QFETCH(bool, on);
        Rig rig;
        rig.meter({7, 3});
        auto *page = rig.tab.nbfi_page();
        const QByteArray flag(1, on ? 1 : 0);
        rig.dlms.script(request_tervo5, S::vendor(hex("EF 50") + flag + char(5)));
        page->findChild<QCheckBox *>("chkTranslationRS485")->setChecked(on);
        rig.tab.write_translation_packets_via_RS385();
        QVERIFY(rig.wait_end());
        QCOMPARE(rig.vendor_commands(), QList<QByteArray>{hex("EF 50") + flag});
        QCOMPARE(page->get_translation_packets_via_RS385(), on);
    }

    // From 7.7 the page's read ends with the DLMS read of the fixed display number; its octets are the number's text.
    void display_number_read_from_7_7_data()
    {
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("reads");
        QTest::newRow("7.6") << 6 << 0;
        QTest::newRow("7.7") << 7 << 1;
    }
    void display_number_read_from_7_7()
    {
        QFETCH(int, minor);
        QFETCH(int, reads);
        Rig rig;
        rig.meter({7, int16_t(minor)});
        rig.dlms.script(request_tervo5,
                        {S::vendor(hex("EF 44 85 FF 00 00 00 00 00")), S::vendor(hex("EF 41 58 02 B0 04")),
                         S::vendor(hex("EF 44 80 02 01 1F 0B FF D2")), S::vendor(hex("EF 50 01 05")),
                         S::vendor(hex("EF 44 8B 00 08 FF FF FF FF"))});
        rig.dlms.script(request_serial_number_display, S::octets("1234"));
        rig.choose(SETTINGS_NBFI);
        QVERIFY(rig.wait_end());
        QCOMPARE(rig.dlms.vendor_count(), 5);
        QCOMPARE(rig.dlms.request_ids().count(int(request_serial_number_display)), reads);
        auto *page = rig.tab.nbfi_page();
        QVERIFY(page->get_translation_packets_via_RS385());
        QCOMPARE(page->findChild<QLineEdit *>("edtFixNumberDisplay")->text(), reads ? QString("1234") : QString());
        QCOMPARE(page->findChild<QCheckBox *>("chkFixNumberDisplay")->isChecked(), reads == 1);
    }

    // The number is written as the octets of its text, "0" with the box unticked; only 1 to 2147483647 is sent.
    void display_number_written_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written"); // empty: refused with a message
        QTest::newRow("number") << true << "1234" << QByteArray("1234");
        QTest::newRow("largest") << true << "2147483647" << QByteArray("2147483647");
        QTest::newRow("unticked") << false << "1234" << QByteArray("0");
        QTest::newRow("too large") << true << "2147483648" << QByteArray();
        QTest::newRow("empty") << true << "" << QByteArray();
        QTest::newRow("zero") << true << "0" << QByteArray();
    }
    void display_number_written()
    {
        QFETCH(bool, ticked);
        QFETCH(QString, text);
        QFETCH(QByteArray, written);
        Rig rig;
        rig.meter({7, 7});
        auto *page = rig.tab.nbfi_page();
        page->findChild<QCheckBox *>("chkFixNumberDisplay")->setChecked(ticked);
        page->findChild<QLineEdit *>("edtFixNumberDisplay")->setText(text);
        rig.tab.write_fix_number_display();
        if (written.isEmpty()) {
            QCOMPARE(MessageBoxes::shown().size(), 1);
            QCOMPARE(MessageBoxes::shown().at(0).text,
                     QString("Номер выносного дисплея должен быть целым числом от 1 до 2147483647."));
            QVERIFY(run_queued_chain()); // a write put off to a later turn would have left, and been answered
            QVERIFY(rig.dlms.requests.isEmpty());
            return;
        }
        QVERIFY(rig.wait_end());
        QCOMPARE(rig.writes().size(), 1);
        QCOMPARE(rig.writes().at(0).id, int(request_serial_number_display));
        QCOMPARE(rig.writes().at(0).value.toByteArray(), written);
        QVERIFY(MessageBoxes::shown().isEmpty());
    }
};

} // namespace tst_nbfi_settings_tab

KESTOR_TEST_MAIN(tst_nbfi_settings_tab::TestNbfiSettingsTab)
#include "tst_nbfi_settings_tab.moc"
