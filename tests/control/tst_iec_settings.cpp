// The IEC 60870-5-104 page: the settings and activation packets (byte order and version fields), the decoding of
// the meter's answers, the filter of values sent to SCADA, the parameter file, and the settings tab's write of both
// commands on a scripted DLMS client.

#include "control/iec_parameters.h"
#include "control/iec_settings_wgt.h"
#include "control/parameters_filter_wgt.h"
#include "core/message_boxes.h"
#include "settings/widget_meter_settings.h"
#include "support/file_size_limit.h"
#include "support/pages/page_rig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace tst_iec_settings {

using S = ScriptedDlmsClient;

namespace {

// Spaces are dropped first, so expected packets can be written in readable groups: "00 03 0B"
// gives the three bytes 0x00, 0x03, 0x0B.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Writes `text` into the file `name` of `dir` and answers the next file question with that file.
bool offer_file(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    // Closed before the page opens the file by name, so the text is out of the write buffer and a
    // load reads it whole.
    file.close();
    // The path is captured by value because the provider is called after this function has
    // returned and its locals are gone.
    MessageBoxes::set_file_name_provider([path](const MessageBoxes::FileQuestion &) { return path; });
    return true;
}

} // namespace

// The settings packet these tests take apart is laid out as: address at byte 0 (2 bytes), current
// ratio at 2 and voltage ratio at 6 (floats), signal inversion mask at 10 (8 bytes), five aperture
// rows of two floats from 18, units at 58 and, in the longer form, the send mask at 59. Numbers go
// most significant byte first. A slot ending in _data supplies the rows for the slot of the same
// name.
class TestIecSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { MessageBoxes::set_automatic(true); }
    // Runs before every test and every data row, so the boxes a test looks at in shown() are its
    // own.
    void init() { MessageBoxes::clear(); }

    // The first byte is 0 with polling and 1 without. The other two carry the channel counted from
    // zero and split by twelve: channel 48 is 47 = 3 * 12 + 11, hence 03 0B, while 12 is still 00
    // 0B and 13 starts the next group as 01 00.
    void activation_packet_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("polling");
        QTest::addColumn<QByteArray>("packet");
        QTest::newRow("channel 1, polling") << 1 << true << hex("00 00 00");
        QTest::newRow("channel 12") << 12 << false << hex("01 00 0B");
        QTest::newRow("channel 13") << 13 << true << hex("00 01 00");
        QTest::newRow("channel 48") << 48 << true << hex("00 03 0B");
    }
    void activation_packet()
    {
        QFETCH(int, channel);
        QFETCH(bool, polling);
        QFETCH(QByteArray, packet);
        IEC_Settings_Wgt page;
        page.channel_box()->setValue(channel);
        page.polling_box()->setChecked(polling);
        QCOMPARE(page.get_iec_activate_settings_parameters(), packet);
        // Decoded by a second page, so the channel and polling compared below come from the packet
        // and not from what was set on the first page.
        IEC_Settings_Wgt back;
        back.set_iec_activate_settings(packet);
        QCOMPARE(back.channel_box()->value(), channel);
        QCOMPARE(back.polling_box()->isChecked(), polling);
    }

    // The sizes add up as 2 + 4 + 4 + 8 + 5 * 8 + 1 = 59 bytes, and 8 more for the send mask make
    // 67.
    void settings_packet_data()
    {
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("size");
        QTest::newRow("7.2: 59 bytes") << 2 << 59;
        QTest::newRow("7.6: 67 bytes with the send mask") << 6 << 67;
    }
    void settings_packet()
    {
        QFETCH(int, minor);
        QFETCH(int, size);
        IEC_Settings_Wgt page;
        // The version decides the length of the packet built below. The cast is there because
        // braces refuse to narrow an int.
        page.set_version_communication_soft({7, int16_t(minor)});
        page.set_ASDU(258);
        page.parameters()->set_coeff_transform_I_ioa_1042(3);
        // Only the highest and the lowest bit are set, so a swapped byte order, a cut to 32 bits
        // or a pass through a double would show in the packet.
        page.parameters()->set_invert_telesignalisation(0x8000000000000001ull);
        page.parameters()->set_delta_percent(4, 1.0f, 0.5f);
        page.parameters()->set_units(5);
        page.parameters()->set_sending_parameters(0x40000001ull);
        const QByteArray p = page.get_packet_iec_parameters();
        QCOMPARE(p.size(), size);
        QCOMPARE(p.left(2), hex("01 02"));
        QCOMPARE(p.mid(2, 4), hex("40 40 00 00")); // 3.0f, most significant byte first as every field
        QCOMPARE(p.mid(10, 8), hex("80 00 00 00 00 00 00 01"));
        // Row 4 starts at 18 + 4 * 8 = 50, its delta first and its percent after it.
        QCOMPARE(p.mid(50, 8), hex("3F 80 00 00 3F 00 00 00")); // row 4: 1.0, 0.5
        QCOMPARE(int(uchar(p.at(58))), 5);
        // The shorter packet ends with the units byte at 58, so there is nothing to compare from
        // 59 on.
        if (size == 67)
            QCOMPARE(p.mid(59, 8), hex("00 00 00 00 40 00 00 01"));
    }

    void answer_is_read_most_significant_first()
    {
        IEC_Settings_Wgt page;
        // Set before the data, since the version decides how much of the answer is taken.
        page.set_version_communication_soft({7, 6});
        QByteArray packet = hex("FF FF");         // ASDU 65535 shows as 65534
        packet += hex("40 2C CC CD");             // 2.7 shows as 3
        packet += hex("42 C8 00 00");             // 100
        packet += hex("00 00 00 00 00 00 00 03"); // cells 1 and 2
        for (int row = 0; row < 5; ++row)
            packet += hex("3F 00 00 00 3E 80 00 00"); // 0.5, 0.25
        packet += char(3);                            // kilovolt, power kept (no item 1 of 2 bits = 1 → kW)
        packet += hex("00 00 00 00 40 00 00 01");
        page.set_iec_data(packet);
        QCOMPARE(page.get_ASDU(), 65534);
        QCOMPARE(page.parameters()->get_coeff_transform_I_ioa_1042(), 3.0f);
        QCOMPARE(page.parameters()->get_coeff_transform_U_ioa_1043(), 100.0f);
        // Cells count from 1 and mask bits from 0: the mask 3 has bits 0 and 1 set, which are
        // cells 1 and 2, and cell 3 stays clear.
        QVERIFY(page.parameters()->cell(1)->is_checked() && page.parameters()->cell(2)->is_checked());
        QVERIFY(!page.parameters()->cell(3)->is_checked());
        QCOMPARE(page.parameters()->get_delta_percent(2), std::make_pair(0.5f, 0.25f));
        QCOMPARE(page.parameters()->get_units(), 3);
        QCOMPARE(page.parameters()->get_sending_parameters(), 0x40000001ull);
        // Below 7.3 only the address is taken.
        IEC_Settings_Wgt old;
        // The same long packet goes to a page at 7.2. The current ratio stays at its initial 1
        // although the packet carries 2.7.
        old.set_version_communication_soft({7, 2});
        old.set_iec_data(packet);
        QCOMPARE(old.get_ASDU(), 65534);
        QCOMPARE(old.parameters()->get_coeff_transform_I_ioa_1042(), 1.0f);
    }

    // A packet read and written back unedited is the packet read, byte for byte (ratios 40 and 100, every
    // aperture, both masks).
    void read_then_write_sends_the_bytes_read()
    {
        // Both ratios are whole numbers here because a fractional one is rounded on reading (2.7
        // reads as 3) and would not show the plain round trip.
        IEC_Settings_Wgt page;
        page.set_version_communication_soft({7, 6});
        QByteArray packet = hex("01 02");
        packet += hex("42 20 00 00"); // 40
        packet += hex("42 C8 00 00"); // 100
        packet += hex("80 00 00 00 00 00 00 03");
        packet += hex("3F 00 00 00 3E 80 00 00"); // 0.5, 0.25
        packet += hex("41 20 00 00 3F C0 00 00"); // 10, 1.5
        packet += hex("3D CC CC CD 40 00 00 00"); // 0.1, 2
        packet += hex("3C 23 D7 0A 3F 80 00 00"); // 0.01, 1
        packet += hex("44 7A 00 00 42 C8 00 00"); // 1000, 100
        packet += char(5);
        packet += hex("00 00 00 00 40 00 00 01");
        page.set_iec_data(packet);
        QCOMPARE(page.parameters()->get_coeff_transform_I_ioa_1042(), 40.0f);
        // Compared as spaced hex so that a failure prints the differing bytes in readable form.
        QCOMPARE(page.get_packet_iec_parameters().toHex(' '), packet.toHex(' '));
    }

    // An aperture finer than the cell's six decimals: the cell tells the meter's value and gives it back whole
    // until it is edited (the editor stores its number), then gives what it holds.
    void aperture_finer_than_the_cell()
    {
        IEC_Parameters p;
        p.set_delta_percent(0, 0.0001234f, 0.5f);
        // Column 1 of the aperture table holds the delta and column 2 the percent.
        QTableWidgetItem *delta = p.apertures()->item(0, 1);
        QCOMPARE(delta->text(), QStringLiteral("0.000123"));
        // The tooltip gives the float nearest to 0.0001234 in nine significant digits, which is
        // why it ends in 399994. The percent 0.5 fits its cell, so that cell has no tooltip.
        QCOMPARE(delta->toolTip(), QStringLiteral("значение счетчика вне диапазона поля: 0.000123399994"));
        QVERIFY(p.apertures()->item(0, 2)->toolTip().isEmpty());
        // A pair is compared with plain ==, without the tolerance QCOMPARE allows for single
        // floats, so the value must come back to the last bit.
        QCOMPARE(p.get_delta_percent(0), std::make_pair(0.0001234f, 0.5f));
        delta->setText(QStringLiteral("0.5"));
        QCOMPARE(p.get_delta_percent(0).first, 0.5f);

        // Entered in the cell's editor, even as the number the cell shows: what was entered.
        p.set_delta_percent(0, 0.1230001f, 0.5f);
        QCOMPARE(delta->text(), QStringLiteral("0.123000"));
        QCOMPARE(p.get_delta_percent(0).first, 0.1230001f);
        QTableWidget *table = p.apertures();
        table->setCurrentCell(0, 1);
        table->editItem(delta);
        // An item view makes its cell editor a child of the viewport, so it is looked for there
        // once editItem() has opened it.
        auto *editor = table->viewport()->findChild<QDoubleSpinBox *>();
        QVERIFY(editor);
        QCOMPARE(editor->value(), 0.123);
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(p.get_delta_percent(0).first, 0.123f);
    }

    void filter_rows()
    {
        ParametersFilterWgt filter;
        QCOMPARE(filter.box(0)->text(), QStringLiteral("100 - номер ПУ"));
        QCOMPARE(filter.box(10)->text(), QStringLiteral("131 - Ток по фазе А"));
        QCOMPARE(filter.box(15)->text(), QStringLiteral("149 - полная мощность по фазе В"));
        QCOMPARE(filter.box(26)->text(), QStringLiteral("247 - линейное напряжение АВ"));
        QCOMPARE(filter.box(30)->text(), QStringLiteral("1043 - коэффициент трансформации по напряжению"));
        // 1073741825 is 2^30 + 2^0. Bit n stands for row n, so rows 0 and 30 are checked and the
        // others are cleared.
        filter.set_parameters_filter(1073741825ull);
        for (int bit = 0; bit < iec_filter::row_count; ++bit)
            QCOMPARE(filter.box(bit)->isChecked(), bit == 0 || bit == 30);
        // Address 1043 is row 30, whose bit is set in this mask. Address 102 is refused even with
        // all 64 bits set, so the mask alone does not decide.
        QVERIFY(ParametersFilterWgt::is_send_parameter(1073741825ull, 1043));
        QVERIFY(!ParametersFilterWgt::is_send_parameter(~0ull, 102));
    }

    void file_round_trip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("iec.json"));
        MessageBoxes::set_file_name_provider([path](const MessageBoxes::FileQuestion &) { return path; });
        IEC_Parameters saved;
        saved.btn_check_all_clicked();
        saved.set_coeff_transform_I_ioa_1042(12.6f);
        saved.set_units(5);
        saved.set_delta_percent(1, 0.1f, 12.345f);
        saved.set_sending_parameters(1073741825ull);
        saved.save_iec_to_file();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The mask with all 64 bits set must be in the file digit for digit. A double keeps 53
        // bits and would turn it into 2^64.
        QVERIFY(text.contains("18446744073709551615"));
        QVERIFY(text.contains("1073741825"));

        // A fresh object, so what is read back below can only come from the file.
        IEC_Parameters loaded;
        loaded.load_iec_from_file();
        QCOMPARE(loaded.get_invert_telesignalisation(), ~uint64_t(0));
        for (int k = 1; k <= IEC_Parameters::cell_count; ++k)
            QVERIFY(loaded.cell(k)->is_checked());
        // The ratio was set to 12.6 and comes back as the whole number 13, while the apertures
        // below keep their fractions.
        QCOMPARE(loaded.get_coeff_transform_I_ioa_1042(), 13.0f);
        QCOMPARE(loaded.get_units(), 5);
        QCOMPARE(loaded.get_delta_percent(1), std::make_pair(0.1f, 12.345f));
        QCOMPARE(loaded.get_sending_parameters(), 1073741825ull);
        // The file question is itself recorded as a box. With it as the last record, the load has
        // shown no message after asking for the name.
        QVERIFY(MessageBoxes::shown().isEmpty() || MessageBoxes::shown().last().kind == MessageBoxes::Kind::FileName);
    }

    // A parameter file saved over an earlier one on a full disk: the earlier file stays as it was and the failure is
    // shown with the file's name and the reason.
    void full_disk_keeps_the_old_file()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("iec.json"));
        MessageBoxes::set_file_name_provider([path](const MessageBoxes::FileQuestion &) { return path; });
        IEC_Parameters p;
        p.save_iec_to_file();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        // The earlier file must be longer than the 32 bytes allowed below, so that a new one of
        // similar length cannot be written whole.
        QVERIFY(before.size() > 100);
        MessageBoxes::clear();
        // Installed again after the clear, so the second save is sure to be given the same path.
        MessageBoxes::set_file_name_provider([path](const MessageBoxes::FileQuestion &) { return path; });
        // Changes the contents to be saved, so an overwritten file would differ from the bytes
        // kept in `before`.
        p.set_coeff_transform_I_ioa_1042(40);
        {
            // The limit is confined to this block: it covers the failing save and not the reading
            // of the file afterwards.
            FileSizeLimit full(32);
            if (!full.active())
                QSKIP("the file size limit cannot be set here");
            p.save_iec_to_file();
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        // No partly written or temporary file may be left beside the old one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"iec.json"});
        QStringList critical;
        for (const MessageBoxes::Record &box : MessageBoxes::shown()) {
            // The file question is among the records too, so only critical boxes are counted: the
            // failure is to be told exactly once.
            if (box.kind == MessageBoxes::Kind::Critical)
                critical << box.text;
        }
        QCOMPARE(critical.size(), 1);
        QVERIFY2(critical.first().contains(path) && critical.first().contains(QStringLiteral("File too large")),
                 qPrintable(critical.first()));
    }

    void malformed_file_changes_nothing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not JSON") << QByteArray("{ coeff");
        QTest::newRow("not an object") << QByteArray("[1, 2]");
        // Everything before the apertures is valid here and differs from the values the test
        // presets. A loader that applied fields as it read them would leave a ratio of 1 instead
        // of 40.
        QTest::newRow("aperture not an object")
            << QByteArray("{\"coeff_transformI\":1,\"coeff_transformU\":1,\"UP_units\":0,\"ts_inv\":1,"
                          "\"apertures\":{\"0\":5},\"send_to_scada\":0}");
    }
    void malformed_file_changes_nothing()
    {
        QFETCH(QByteArray, text);
        QTemporaryDir dir;
        QVERIFY(offer_file(dir, QStringLiteral("bad.json"), text));
        IEC_Parameters p;
        // Preset to values found in none of the files, so even a partial load shows.
        p.set_coeff_transform_I_ioa_1042(40);
        p.set_invert_telesignalisation(6);
        p.load_iec_from_file();
        QCOMPARE(p.get_coeff_transform_I_ioa_1042(), 40.0f);
        QCOMPARE(p.get_invert_telesignalisation(), uint64_t(6));
        QCOMPARE(MessageBoxes::shown().last().kind, MessageBoxes::Kind::Warning);
    }

    // Files of earlier versions: without the send mask (written before firmware 7.6), and with the masks as a
    // writer of doubles stores them. They open without a message and apply their ratios.
    void earlier_files_open_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qulonglong>("ts_inv");
        QTest::addColumn<qulonglong>("send");
        QTest::newRow("no send mask")
            << QByteArray("{\"coeff_transformI\": 40, \"coeff_transformU\": 100, \"UP_units\": 1, \"ts_inv\": 5,"
                          " \"apertures\": {\"0\": {\"delta\": 0.5, \"percent\": 2}}}")
            << qulonglong(5) << qulonglong(0);
        // The double nearest to 2^64 - 1 is 2^64, one more than 64 bits can hold. It has to load
        // as all bits set and not wrap to 0.
        QTest::newRow("masks as doubles")
            << QByteArray("{\"coeff_transformI\": 40.0, \"coeff_transformU\": 100.0, \"UP_units\": 1,"
                          " \"ts_inv\": 1.8446744073709552e+19, \"apertures\": {\"0\": {\"delta\": 0.5,"
                          " \"percent\": 2}}, \"send_to_scada\": 1.073741825e9}")
            << ~qulonglong(0) << qulonglong(1073741825);
        // Above 2^53 doubles hold only even integers, and 2^53 + 2 is one of them, so the mask
        // must load exactly. A send mask that is not a number counts as 0 and does not reject the
        // file.
        QTest::newRow("no apertures, mask 2^53 + 2 as a double")
            << QByteArray("{\"coeff_transformI\": 40, \"coeff_transformU\": 100, \"UP_units\": 1,"
                          " \"ts_inv\": 9.007199254740994e15, \"send_to_scada\": \"x\"}")
            << qulonglong(9007199254740994ull) << qulonglong(0);
    }
    void earlier_files_open()
    {
        QFETCH(QByteArray, text);
        QFETCH(qulonglong, ts_inv);
        QFETCH(qulonglong, send);
        QTemporaryDir dir;
        QVERIFY(offer_file(dir, QStringLiteral("old.json"), text));
        IEC_Parameters p;
        // A preset other than 0, so a file without a usable send mask is seen to reset it instead
        // of leaving the old one.
        p.set_sending_parameters(7);
        p.load_iec_from_file();
        for (const MessageBoxes::Record &box : MessageBoxes::shown())
            QVERIFY2(box.kind == MessageBoxes::Kind::FileName, qPrintable(box.text));
        QCOMPARE(p.get_coeff_transform_I_ioa_1042(), 40.0f);
        QCOMPARE(p.get_coeff_transform_U_ioa_1043(), 100.0f);
        QCOMPARE(p.get_units(), 1);
        // Both sides are cast because QCOMPARE wants one type, and uint64_t may be unsigned long,
        // which is distinct from qulonglong.
        QCOMPARE(qulonglong(p.get_invert_telesignalisation()), ts_inv);
        QCOMPARE(qulonglong(p.get_sending_parameters()), send);
        // The row without apertures has no values to expect here.
        if (text.contains("apertures"))
            QCOMPARE(p.get_delta_percent(0), std::make_pair(0.5f, 2.0f));
    }

    void tab_writes_both_commands()
    {
        PageSlots<widget_meter_settings> w;
        w.answer = &widget_meter_settings::data_from_meter_recieved;
        w.empty_vendor = &widget_meter_settings::slot_empty_arr;
        PageRig<widget_meter_settings> rig(w);
        widget_meter_settings &tab = rig.page;
        tab.set_connection_type(TCP);
        tab.set_client_addr(48);
        tab.set_version_communication_soft({7, 6});
        // The signal carries true when the tabs are locked and false when they are released, which
        // marks the end of the exchange below.
        QSignalSpy locks(&tab, &widget_meter_settings::signal_disable_tab_kn);
        IEC_Settings_Wgt *page = tab.iec_page();
        page->set_ASDU(258);
        page->channel_box()->setValue(48);
        page->polling_box()->setChecked(true);
        // Taken from the page before the click, because the answers change what the page shows.
        // The command is the two bytes EF 86 followed by the packet.
        const QByteArray settings = hex("EF86") + page->get_packet_iec_parameters();
        // Answers are scripted in the order the requests go out: settings first, activation
        // second.
        rig.dlms.script(request_tervo5, S::vendor(settings));
        // This answer differs on purpose from what is sent (channel 12 without polling against 48
        // with it), so the last checks can tell the meter's reply from the page's own input.
        rig.dlms.script(request_tervo5, S::vendor(hex("EF52 01 00 0B")));
        QPushButton *write = page->findChild<QPushButton *>("btn_write_iec");
        page->enable_button_write(true); // as at the end of every exchange of the high-level client
        QVERIFY(write->isEnabled());
        write->click();
        // The last signal is looked at, not just any, since the write locks the tabs before it
        // releases them.
        QVERIFY(QTest::qWaitFor([&] { return !locks.isEmpty() && !locks.last().at(0).toBool(); }, 5000));
        QCOMPARE(rig.dlms.requests.size(), 2);
        QCOMPARE(rig.dlms.requests.at(0).command, settings);
        // The command's two bytes and the 67-byte form of the packet, as the version is 7.6.
        QCOMPARE(rig.dlms.requests.at(0).command.size(), 2 + 67);
        QCOMPARE(rig.dlms.requests.at(1).command, hex("EF52 00 03 0B"));
        // The meter's answers are shown.
        QCOMPARE(page->channel_box()->value(), 12);
        QVERIFY(!page->polling_box()->isChecked());
    }
};

} // namespace tst_iec_settings

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it or the program does not link.
KESTOR_TEST_MAIN(tst_iec_settings::TestIecSettings)
#include "tst_iec_settings.moc"
