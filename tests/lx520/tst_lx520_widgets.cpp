// The LX520 settings form, its SIM boxes, the connection information box, the update page and the TCP updater's
// image parts.

#include "core/message_boxes.h"
#include "firmware/firmware_lx520_updater_tcp.h"
#include "firmware/lx520_fields_wgt.h"
#include "firmware/update_zep_wgt.h"
#include "firmware/zep_info.h"
#include "firmware/zep_sim_settings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>
#include <QPushButton>
#include <QtTest>

namespace tst_lx520_widgets {

namespace {
// Looks a field up by what it shows, and `findChildren` searches nested widgets too. The first
// match wins, so a caller must put in a text that no other field of the form has. With no match
// the result is nullptr, and callers check it before use.
QLineEdit *edit_with_text(QWidget *root, const QString &text)
{
    for (QLineEdit *e : root->findChildren<QLineEdit *>())
        if (e->text() == text)
            return e;
    return nullptr;
}
} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot ending in
// `_data` first to get the rows for its partner. Each slot builds its own widgets, so none depends
// on what an earlier one left in a form.
class tst_lx520_widgets : public QObject
{
    Q_OBJECT

private slots:
    void modulePanel();
    void versionGates_data();
    void versionGates();
    void heartbeat();
    void clientModeAndLists();
    void simSettingsFilling();
    void bitrateAndFrequency();
    void simSettingsBox();
    void infoBox();
    void updatePage();
    void tcpParts_data();
    void tcpParts();
};

void tst_lx520_widgets::modulePanel()
{
    LX520FieldsWgt form;
    BaseExternalWgt *panel = &form;
    // A panel of module kind 0 that adds nothing to the base's meta-object.
    QCOMPARE(form.metaObject(), &BaseExternalWgt::staticMetaObject);
    // The cast starts from a plain QObject pointer and goes by the meta-object alone. It succeeds
    // because the form reports the base's meta-object, and it must give back the same address as
    // the direct conversion.
    QCOMPARE(qobject_cast<BaseExternalWgt *>(static_cast<QObject *>(&form)), panel);
    QCOMPARE(panel->type(), MODULE_NONE);
    // The panel operations reach the form through the base.
    panel->set_version_communication_soft({1, 75});
    QCOMPARE(form.get_version_communication_soft(), (Version_Communication_Soft{1, 75}));
    // The two SIMs get different values on purpose, so that a swap would show: the SideSIM pair
    // has to come back in `get_2g_settings`, the UpperSIM pair in `get_settings_sim2`.
    panel->set_SIM_auth_type_SideSIM(AUTH_NONE);
    panel->set_SIM_auth_type_UpperSIM(AUTH_CHAP);
    panel->set_choosed_network_type_for_4g_2G_NBFi_SideSIM(NETWORK_4G_2G_4G);
    panel->set_choosed_network_type_for_4g_2G_NBFi_UpperSIM(NETWORK_4G_2G_2G);
    // Set before the record is handed over. The record says SIM_1, so SIM_2 in the result proves
    // that `set_2g_settings` left the choice alone.
    panel->set_active_SIM(SIM_2);
    Settings_External_Module record;
    record.apn = QStringLiteral("apn");
    record.login = QStringLiteral("login");
    record.password = QStringLiteral("password");
    record.server = QStringLiteral("127.0.0.1");
    record.port = 4059;
    record.heartbeat_interval = 20;
    record.active_sim = SIM_1;   // not taken: the SIM in use has its own setter
    record.auth_type = AUTH_PAP; // not taken either
    record.network_type_4g_2g = NETWORK_4G_2G_AUTO;
    panel->set_2g_settings(record);
    const Settings_External_Module one = panel->get_2g_settings();
    QCOMPARE((QStringList{one.apn, one.login, one.password, one.server}),
             (QStringList{"apn", "login", "password", "127.0.0.1"}));
    QCOMPARE(one.port, uint16_t(4059));
    // The period is an optional, and reading it with `*` is valid only while it holds a value. An
    // empty one means that no period is given, which is different from 0.
    QCOMPARE(*one.heartbeat_interval, uint16_t(20));
    QCOMPARE(one.active_sim, SIM_2);
    QCOMPARE(one.auth_type, AUTH_NONE);
    QCOMPARE(one.network_type_4g_2g, NETWORK_4G_2G_4G);
    const Settings_External_Module two = form.get_settings_sim2();
    QCOMPARE(two.auth_type, AUTH_CHAP);
    QCOMPARE(two.network_type_4g_2g, NETWORK_4G_2G_2G);
    // A record without a period checks the default box.
    record.heartbeat_interval.reset();
    panel->set_2g_settings(record);
    // The empty period does not come back empty: the checked default box is reported as 0, in
    // place of the 20 set earlier.
    QCOMPARE(*panel->get_2g_settings().heartbeat_interval, uint16_t(0));
    // A period other than 0 has to take the form out of the default state again, or the record
    // would still carry 0.
    panel->set_heartbeat_interval(7);
    QCOMPARE(*panel->get_2g_settings().heartbeat_interval, uint16_t(7));
    panel->clear_data();
    QVERIFY(panel->get_2g_settings().apn.isEmpty());
    // Clearing also drops the stored version 1.75 back to a default-constructed one, so the rows
    // that depend on the version go back too.
    QCOMPARE(form.get_version_communication_soft(), Version_Communication_Soft());
}

void tst_lx520_widgets::versionGates_data()
{
    // The rows sit on both sides of the two limits, 1.65 for the local port and 1.75 for the
    // second SIM. 0.99 and 2.0 check that major is compared before minor: 99 does not lift 0.99
    // over a limit, and the 0 in 2.0 does not pull it below one.
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<bool>("local_port");
    QTest::addColumn<bool>("sim2");
    QTest::newRow("0.99") << 0 << 99 << false << false;
    QTest::newRow("1.64") << 1 << 64 << false << false;
    QTest::newRow("1.65") << 1 << 65 << true << false;
    QTest::newRow("1.74") << 1 << 74 << true << false;
    QTest::newRow("1.75") << 1 << 75 << true << true;
    QTest::newRow("2.0") << 2 << 0 << true << true;
}

void tst_lx520_widgets::versionGates()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(bool, local_port);
    QFETCH(bool, sim2);
    LX520FieldsWgt form;
    // `isVisible` is true only when the widget and all its parents are shown, so without this call
    // each visibility check would read false whatever the version.
    form.show();
    // The casts are needed because brace initialization does not allow narrowing from int to the
    // 16-bit members.
    form.set_version_communication_soft({int16_t(major), int16_t(minor)});
    const QLabel *port_label = nullptr;
    // The label is found by its caption, so a change of that text in the form has to be made here
    // too. The null check after the loop guards the later dereferences, as QVERIFY leaves the slot
    // when it fails.
    for (QLabel *l : form.findChildren<QLabel *>())
        if (l->text() == QStringLiteral("Порт локального TCP сервера"))
            port_label = l;
    QVERIFY(port_label);
    QCOMPARE(port_label->isVisible(), local_port);
    QCOMPARE(form.sim2_box()->isVisible(), sim2);
    QCOMPARE(form.relay_box()->isVisible(), sim2);
    // After clearing, the rows are hidden again even for 2.0, where both had been visible.
    form.clear_data();
    QVERIFY(!port_label->isVisible());
    QVERIFY(!form.sim2_box()->isVisible());
}

void tst_lx520_widgets::heartbeat()
{
    // The period has three states: the default, reported as 0 with an empty locked field; a
    // positive number in an open field; and an open field without a usable number, which gives no
    // value.
    LX520FieldsWgt form;
    QCOMPARE(*form.get_2g_settings().heartbeat_interval, uint16_t(0)); // empty field: the default period
    form.set_heartbeat_interval(15);
    // The pointer is kept for the rest of the slot, since the lookup by "15" would fail once the
    // text changes.
    QLineEdit *field = edit_with_text(&form, QStringLiteral("15"));
    QVERIFY(field);
    QVERIFY(field->isEnabled());
    QCOMPARE(*form.get_2g_settings().heartbeat_interval, uint16_t(15));
    form.set_heartbeat_interval(0);
    QVERIFY(field->text().isEmpty());
    QVERIFY(!field->isEnabled());
    QCOMPARE(*form.get_2g_settings().heartbeat_interval, uint16_t(0));
    // Leaves the default state first. The field is open again and its own text decides what the
    // record gets.
    form.set_heartbeat_interval(30);
    QVERIFY(field->isEnabled());
    // A typed 0 is not the same as `set_heartbeat_interval(0)`: the setter means the default
    // period and yields 0, while the typed one yields no period at all.
    field->setText(QStringLiteral("0"));
    QVERIFY(!form.get_2g_settings().heartbeat_interval);
}

void tst_lx520_widgets::clientModeAndLists()
{
    LX520FieldsWgt form;
    form.set_url(QStringLiteral("host"));
    QLineEdit *address = edit_with_text(&form, QStringLiteral("host"));
    QVERIFY(address);
    // The address can be filled in while the field is locked. Only client mode opens it for
    // editing.
    QVERIFY(!address->isEnabled());
    form.set_zep_work_mode(ZEP_CLIENT_ON);
    QVERIFY(address->isEnabled());
    QCOMPARE(form.get_zep_work_mode(), int(ZEP_CLIENT_ON));
    // Lists differ in how they treat an unknown value. Work mode 2 and baud rate index 12 leave
    // the earlier choice standing, while the unknown SIM 5 below does not keep SIM_2 but ends up
    // as SIM_1.
    form.set_zep_work_mode(2);
    QCOMPARE(form.get_zep_work_mode(), int(ZEP_CLIENT_ON));
    form.set_active_SIM(SIM_2);
    QCOMPARE(form.get_2g_settings().active_sim, SIM_2);
    form.set_active_SIM(SIM_Active(5));
    QCOMPARE(form.get_2g_settings().active_sim, SIM_1);
    form.set_rs485_baudrate(4);
    QCOMPARE(form.get_rs485_baudrate(), 4);
    form.set_rs485_baudrate(12);
    QCOMPARE(form.get_rs485_baudrate(), 4);
    // No port was entered in this slot, and both empty port fields read as 0.
    QCOMPARE(form.get_2g_settings().port, uint16_t(0));
    QCOMPARE(form.get_local_port_tcp_server(), uint16_t(0));
}

void tst_lx520_widgets::simSettingsFilling()
{
    LX520FieldsWgt form;
    form.set_sim_settings(TCP_SIM1_SETTINGS, "a1", "l1", "p1", AUTH_CHAP, NETWORK_4G_2G_2G);
    form.set_sim_settings(TCP_SIM2_SETTINGS, "a2", "l2", "p2", AUTH_NONE, NETWORK_4G_2G_4G);
    // TCP_PARAMETERS stands for neither SIM, so this call must change nothing. If it reached a
    // box, the "x" texts and AUTH_PAP would show up in the comparisons below.
    form.set_sim_settings(TCP_PARAMETERS, "x", "x", "x", AUTH_PAP, NETWORK_4G_2G_AUTO);
    const Settings_External_Module one = form.get_2g_settings();
    const Settings_External_Module two = form.get_settings_sim2();
    QCOMPARE((QStringList{one.apn, one.login, one.password}), (QStringList{"a1", "l1", "p1"}));
    QCOMPARE((QStringList{two.apn, two.login, two.password}), (QStringList{"a2", "l2", "p2"}));
    QCOMPARE(one.auth_type, AUTH_CHAP);
    QCOMPARE(one.network_type_4g_2g, NETWORK_4G_2G_2G);
    QCOMPARE(two.auth_type, AUTH_NONE);
    QCOMPARE(two.network_type_4g_2g, NETWORK_4G_2G_4G);
    // The SIM 2 record carries the record's defaults beyond its own box.
    QCOMPARE(two.active_sim, SIM_NOT_CHOSEN);
    QVERIFY(!two.heartbeat_interval);
    // Server and port belong to the form as a whole. They are set here to show that they do not
    // leak into the SIM 2 record, which still has an empty server and port 0.
    form.set_url(QStringLiteral("keep"));
    form.set_port(QStringLiteral("77"));
    QVERIFY(form.get_settings_sim2().server.isEmpty());
    QCOMPARE(form.get_settings_sim2().port, uint16_t(0));
    // An empty server and port 0 in a record mean that nothing is given, so the form keeps "keep"
    // and 77 and does not blank them.
    Settings_External_Module empty;
    form.set_2g_settings(empty);
    QCOMPARE(form.get_2g_settings().server, QStringLiteral("keep"));
    QCOMPARE(form.get_2g_settings().port, uint16_t(77));
}

void tst_lx520_widgets::bitrateAndFrequency()
{
    LX520FieldsWgt form;
    form.set_bitrate(DBPSK_25600_PROT_D);
    QCOMPARE(form.get_bitrate(), DBPSK_25600_PROT_D);
    // 7 is not on the list, so the bitrate chosen before stays.
    form.set_bitrate(BITRATES_PROTOCOLS(7));
    QCOMPARE(form.get_bitrate(), DBPSK_25600_PROT_D);
    // A code read from the adapter is written back unchanged, 3200 and unknown codes included.
    form.set_bitrate_code(12);
    QCOMPARE(form.get_bitrate(), DBPSK_3200_PROT_D);
    QCOMPARE(form.get_bitrate_code(), 12);
    form.set_bitrate_code(9);
    QCOMPARE(form.get_bitrate_code(), 9);
    // No frequency has been set yet, so this is the form's starting value. Choosing the Kz range
    // replaces it with that range's own value, 863900000.
    QCOMPARE(form.get_frequency(), 868700000u);
    form.set_FrequencyRangeCountry(Kz);
    QCOMPARE(form.get_frequency(), 863900000u);
    form.set_frequency(864100000u);
    QCOMPARE(form.get_frequency(), 864100000u);
    // The number comes back unchanged while Kz is still the chosen range, so setting a frequency
    // does not snap it to the range's starting value.
    form.set_frequency(869000000u);
    QCOMPARE(form.get_frequency(), 869000000u);
}

void tst_lx520_widgets::simSettingsBox()
{
    SIM_Settings box(QStringLiteral("SIM1"), nullptr);
    QCOMPARE(box.get_SIM_auth_type(), 0);
    QCOMPARE(box.get_choosed_network_type_for_4g_2G_NBFi(), 0);
    box.set_SIM_auth_type(2);
    // An auth type outside the list is dropped, and the 2 set just before remains.
    box.set_SIM_auth_type(9);
    QCOMPARE(box.get_SIM_auth_type(), 2);
    // 16 is accepted and 5 is not, so the network types are separate codes and not a plain range
    // that could be checked by its upper limit.
    box.set_choosed_network_type_for_4g_2G_NBFi(16);
    box.set_choosed_network_type_for_4g_2G_NBFi(5);
    QCOMPARE(box.get_choosed_network_type_for_4g_2G_NBFi(), 16);
    box.set_APN(QStringLiteral("apn"));
    box.set_password(QStringLiteral("pw"));
    QLineEdit *apn = edit_with_text(&box, QStringLiteral("apn"));
    QLineEdit *password = edit_with_text(&box, QStringLiteral("pw"));
    QVERIFY(apn && password);
    // `validate` takes both arguments by non-const reference, so they have to be named variables
    // and cannot be literals.
    int pos = 0;
    QString spaced = QStringLiteral("a b");
    // Invalid, unlike Intermediate, makes the line edit refuse the key, so a blank cannot be typed
    // into the APN at all. The password has no validator and takes any character.
    QCOMPARE(apn->validator()->validate(spaced, pos), QValidator::Invalid);
    QVERIFY(!password->validator());
    QCOMPARE(password->echoMode(), QLineEdit::PasswordEchoOnEdit);
    // Clearing empties the texts but leaves the lists as they are: the auth type is still 2.
    box.clear_data();
    QVERIFY(box.get_APN().isEmpty() && box.get_password().isEmpty());
    QCOMPARE(box.get_SIM_auth_type(), 2);
}

void tst_lx520_widgets::infoBox()
{
    ZEP_Info info;
    // Needed for the count below, which relies on `isVisible` and would be 0 for a box not yet
    // shown.
    info.show();
    info.set_ip(QStringLiteral("127.0.0.1"));
    // The label is part of the line's text, so the search has to include "IP: ". After a reset
    // only that label, with its trailing blank, is left.
    QVERIFY(edit_with_text(&info, QStringLiteral("IP: 127.0.0.1")));
    int visible = 0;
    // Each bool adds 0 or 1, so the sum is the number of lines on view.
    for (QLineEdit *e : info.findChildren<QLineEdit *>())
        visible += e->isVisible();
    QCOMPARE(visible, 4);
    QCOMPARE(info.minimumWidth(), 220);
    info.reset_all_params();
    QVERIFY(edit_with_text(&info, QStringLiteral("IP: ")));
}

void tst_lx520_widgets::updatePage()
{
    // Message-box state is reached through static calls and so outlives the page. The slot
    // therefore clears it at the start and again at the end, to keep one test from feeding the
    // next.
    MessageBoxes::set_automatic(true);
    MessageBoxes::clear();
    UpdateZEPWgt page;
    QSignalSpy chosen(&page, &UpdateZEPWgt::fw_file_choosed);
    // If the spy were not connected, the count of 0 checked below would prove nothing.
    QVERIFY(chosen.isValid());
    page.btn_update_fw_clicked(); // cancelled
    QCOMPARE(chosen.count(), 0);
    // The path is given only when caption and filter both match. Another question gets an empty
    // name, so a changed dialog text makes the checks below fail.
    MessageBoxes::set_file_name_provider([](const MessageBoxes::FileQuestion &q) {
        return q.caption == QStringLiteral("Выбор прошивки роутера") && q.filter == QStringLiteral("fw (*.bin)")
                   ? QStringLiteral("/tmp/fw.bin")
                   : QString();
    });
    // `findChild` without a name returns the first push button it meets. The test thus relies on
    // the file button coming first in the page.
    page.findChild<QPushButton *>()->click();
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("/tmp/fw.bin"));
    // The time varies from run to run, so only its digit pattern is matched. The anchors at both
    // ends also show that the cancelled attempt left no entry in the log.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d Выбран файл: /tmp/fw.bin$"))
                .match(page.log_text())
                .hasMatch());
    page.enable_update_fw_button(false);
    QVERIFY(!page.is_update_fw_button_enabled());
    page.clear_log();
    QVERIFY(page.log_text().isEmpty());
    MessageBoxes::clear();
}

void tst_lx520_widgets::tcpParts_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("lengths");
    // A part is a 3-byte head and at most 64 image bytes. One byte gives 3 + 1 = 4, 128 bytes give
    // two parts of 67, and byte 129 opens a third part of 3 + 1 = 4.
    QTest::newRow("1 byte") << 1 << QList<int>{4};
    QTest::newRow("64 x 2") << 128 << QList<int>{67, 67};
    QTest::newRow("64 x 2 + 1") << 129 << QList<int>{67, 67, 4};
}

void tst_lx520_widgets::tcpParts()
{
    QFETCH(int, size);
    QFETCH(QList<int>, lengths);
    const auto parts = Firmware_LX520_Updater_TCP::make_parts(QByteArray(size, 'x'));
    QList<int> got;
    for (const QByteArray &p : parts)
        got << p.size();
    QCOMPARE(got, lengths);
    // The head holds where the part starts in the image, so the first one is zero. `front` needs a
    // non-empty list, which the comparison of lengths above has already proved.
    QCOMPARE(parts.front().left(3), QByteArray(3, '\0'));
    // The third part starts at 2 * 64 = 128, or 0x80, and the head stores it with the high byte
    // first: 00 00 80. Only the 129-byte row has a third part.
    if (parts.size() > 2)
        QCOMPARE(parts.at(2).left(3), QByteArray::fromHex("000080"));
}

} // namespace tst_lx520_widgets

// The moc include that follows has to stay: a Q_OBJECT class declared in a source file gets its
// meta-object code that way, and without it the program would not link.
KESTOR_TEST_MAIN(tst_lx520_widgets::tst_lx520_widgets)
#include "tst_lx520_widgets.moc"
