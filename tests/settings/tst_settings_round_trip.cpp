// Read, then write without editing: the meter holds exactly what it held, in the types it gave. The settings tab on
// the real DLMS client against the meter simulator; every SET and vendor command is in the simulator's log.

#include "control/iec_settings_wgt.h"
#include "control/widget_control_power.h"
#include "core/message_boxes.h"
#include "dlms/gurux_client.h"
#include "dlms/guruxcontroller.h"
#include "meter_sim/control_objects.h"
#include "meter_sim/meter_simulator.h"
#include "meter_sim/module_objects.h"
#include "meter_sim/settings_objects.h"
#include "modules/external_modules_wgt.h"
#include "modules/widget_nbfi_settings.h"
#include "settings/electricity_quality_indicators_widget.h"
#include "settings/passport_data_wgt.h"
#include "settings/power_profile_settings_wgt.h"
#include "settings/pulse_outputs_wgt.h"
#include "settings/push_settings_wgt.h"
#include "settings/spodes_params_settings.h"
#include "settings/time_settings_wgt.h"
#include "settings/widget_meter_settings.h"
#include "settings_tab_slots.h"
#include "support/pages/settings_tab_sim_rig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

#include <functional>
#include <map>

// Drives the settings pages through a simulated meter and compares what the simulator holds before
// and after a click on a write button. Most scenarios are rows in three tables of closures: a row
// seeds the Rig, finds the page and its buttons, makes an edit and turns the meter's state into
// text. The seed has to be in place before associate(), because the pages then show what the meter
// gave them. After that a test writes the page unedited, compares, edits one field, writes and
// compares again. The request log and the recorded message boxes are cleared just before the step
// they have to prove.
Q_DECLARE_METATYPE(metersim::Value)

namespace tst_settings_round_trip {

namespace {

using metersim::RequestKind;
using metersim::RequestRecord;
using metersim::Value;

// Upper bound, two minutes, for a page button to become enabled. The waits that take it return as
// soon as their condition holds, so the length is paid in full just when something has failed.
constexpr int wait_ms = 120000;

// Types and values alike, element by element.
QString typed(const Value &v)
{
    // The type's number goes in front of the value, so equal numbers of different types compare
    // unequal: 100 held as type 18 gives "18:100", and as type 6 it gives "6:100". The expected
    // strings in the tables below are written in this form.
    QString out = QString::number(int(v.type())) + QLatin1Char(':');
    if (v.isList()) {
        // A list recurses into its items and puts a comma after each, the last one included. An
        // array (type 1) with a single item of type 6 and value 2 becomes "1:{6:2,}", which is how
        // the terminal-block rows expect it.
        out += QLatin1Char('{');
        for (const Value &item : v.items())
            out += typed(item) + QLatin1Char(',');
        return out + QLatin1Char('}');
    }
    return out + QString::fromStdString(v.toText());
}

// One meter with the settings tab connected to it. The constructor sets the version alone; a test
// then seeds the simulator, calls associate() and opens pages, in that order. Tests build their
// own Rig, so values written by one row do not reach the next.
struct Rig : SettingsTabSimRig
{
    // The version has to be known before the connection, hence a constructor argument rather than
    // a call made later. The braces do not accept an int that might be narrowed, so both numbers
    // are cast.
    explicit Rig(int major, int minor) { version = {int16_t(major), int16_t(minor)}; }

    // Chooses the page and waits for the end of its read.
    bool open(SettingsType type)
    {
        // The page is looked up by its displayed name, with an exact match, so that a name
        // contained in a longer one does not pick the wrong row.
        const auto items = tab.page_list()->findItems(umapSettingsNames().at(type), Qt::MatchExactly);
        // False comes back at once when the list has no such page, and otherwise when the exchange
        // does not end. Making the current item current again raises no change in Qt and so starts
        // no read; read_page() goes by way of another page for that reason.
        return !items.isEmpty() && exchange([&] { tab.page_list()->setCurrentItem(items.first()); });
    }

    // Runs a write and waits for the end of its exchange.
    bool write(const std::function<void()> &start) { return exchange(start); }

    // Copies the SET records out of the simulator's log in the order they arrived. Vendor commands
    // are left out, so a test that must prove that nothing at all was sent goes through the whole
    // log instead.
    std::vector<RequestRecord> sets() const
    {
        std::vector<RequestRecord> out;
        for (const auto &r : kit.sim->requests())
            if (r.kind == RequestKind::Set)
                out.push_back(r);
        return out;
    }

    // Looks straight into the simulator's store, not through the client, so it shows what the
    // meter has rather than what a page believes, and adds no traffic of the page's own. If the
    // simulator fills nothing in, the caller gets a default-constructed Value.
    Value held(uint16_t class_id, const char *ln, int attribute) const
    {
        Value v;
        kit.sim->value(class_id, ln, attribute, v);
        return v;
    }
};

// One value a widget cannot hold: the meter is given it, the page is read and written without an edit, then with
// one field edited.
struct Case
{
    SettingsType page;
    // The rows spell out 7 and 8 although these are the defaults, because the braces fill the
    // fields by position and the closures come after the version.
    int major = 7;
    int minor = 8;
    // Runs on a Rig that is not connected yet. It may be empty, as in the maximum-current row,
    // which relies on what the simulator holds from the start.
    std::function<void(Rig &)> prepare;       // the meter's values before the connection
    // Called before the unedited write, after it and after the edited one, so it has to leave the
    // meter as it is. The text need not be the value itself: the radio-mode row answers "none" or
    // "written", depending on whether a radio write has reached the meter.
    std::function<QString(Rig &)> held;       // what the meter holds of the case
    std::function<QWidget *(Rig &)> page_wgt; // the page
    // Object name, looked up inside the widget page_wgt returns. A name that is not there ends the
    // whole program through find(), not just the row.
    const char *write;                        // its write button
    bool asks = false;                        // a list without the value: the write asks for a choice
    std::function<void(Rig &)> edit;          // one field edited
    // Compared as a whole string with held(), so it follows that closure's format: decimal for
    // most rows, hex for the mask and the pulse outputs, "attempts/lockout" for the SPODES page.
    QString edited;                           // what the meter holds after the edited write
    // False drops the demand for a note; it does not demand that there is none.
    bool noted = true;                        // a field shows the note (no field for bits no box shows)
    const char *read = nullptr;               // the page's read button, where opening the page reads nothing
};

template <class T> T *find(QWidget *w, const char *name)
{
    // The search goes through all descendants and takes the first child that has both the name and
    // the type T. Where a name occurs several times, as in the relay timers, the caller passes a
    // narrower parent.
    T *found = w->findChild<T *>(QLatin1String(name));
    // A missing child means that the table and the page no longer agree, and the rows after it
    // could not be trusted either, so the program stops here. Callers use the result without a
    // null check.
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// Reads a page as the engineer does: opens it (by way of another page when it is shown already, so that it is read
// again) and, where opening it reads nothing, clicks its read button. The page's write button once it is enabled;
// nullptr when an exchange did not end.
QPushButton *read_page(Rig &rig, SettingsType type, const std::function<QWidget *(Rig &)> &page_wgt, const char *read,
                       const char *write)
{
    const QListWidgetItem *shown = rig.tab.page_list()->currentItem();
    // The detour is needed because choosing the page already shown starts no read. It goes through
    // the date and time page, or through the passport page when date and time is itself the page
    // wanted.
    if (shown && shown->text() == umapSettingsNames().at(type) &&
        !rig.open(type == SETTINGS_DATE_TIME ? SETTINGS_PASSPORT_DATA : SETTINGS_DATE_TIME))
        return nullptr;
    if (!rig.open(type))
        return nullptr;
    QWidget *page = page_wgt(rig);
    if (read) {
        auto *button = find<QPushButton>(page, read);
        // Rig::write() merely runs an action and waits for the end of the exchange, so it serves
        // for a click that reads as well. The button may still be disabled just after the page
        // opens, and QPushButton::click() does nothing on a disabled button.
        if (!QTest::qWaitFor([button] { return button->isEnabled(); }, wait_ms) ||
            !rig.write([button] { button->click(); }))
            return nullptr;
    }
    auto *button = find<QPushButton>(page, write);
    // The write button is handed out once it is enabled, since a click before that would be
    // ignored and the wait for an exchange would run out. On a timeout the caller gets nullptr and
    // has to check it.
    return QTest::qWaitFor([button] { return button->isEnabled(); }, wait_ms) ? button : nullptr;
}

// Joins the texts of the recorded boxes with a bar, so that a failed check prints what the user
// would have been told.
QString boxes()
{
    QStringList texts;
    for (const MessageBoxes::Record &box : MessageBoxes::shown())
        texts << box.text;
    return texts.join(QLatin1Char('|'));
}

// The boxes a write showed beyond the one it must: a SPODES write tells, once, that the meter restarts to take the
// parameters.
QString unexpected_boxes(SettingsType page)
{
    // A copy, because the expected box is taken off the front below and the record itself has to
    // stay whole for boxes() and for later checks.
    QList<MessageBoxes::Record> shown = MessageBoxes::shown();
    if (page == SETTINGS_SPODES_PARAMS) {
        // The SPODES page must show the notice first, as information and under this exact title. A
        // missing or different first box gives a non-empty text, so the caller's check for an
        // empty result fails on a lacking notice just as it does on a superfluous one.
        if (shown.isEmpty() || shown.first().kind != MessageBoxes::Kind::Information ||
            shown.first().title != QStringLiteral("Параметры СПОДЭС"))
            return QStringLiteral("the restart not told: ") + boxes();
        // Takes off one notice and no more: a second one stays in the list and is reported as
        // unexpected.
        shown.removeFirst();
    }
    QStringList texts;
    for (const MessageBoxes::Record &box : shown)
        texts << box.text;
    return texts.join(QLatin1Char('|'));
}

QString register_value(Rig &rig, const char *ln)
{
    // Class 3 is the DLMS register and attribute 2 its value. The text carries no type, so a row
    // that has to notice a changed type uses attribute_held() instead.
    return QString::fromStdString(rig.held(3, ln, 2).toText());
}

// Both the data function and the test body come here, so the table is built on the first call and
// references into it stay valid to the end of the program. The key is the name of the test row; a
// std::map runs through its keys in sorted order, not in the order written.
const std::map<QString, Case> &cases()
{
    // The edited values are in the units of the widget, the expected ones in those of the meter:
    // billing hour 5 gives 5 * 3600 = 18000 s, and profile intervals of 2 and 30 minutes give 120
    // and 1800 s. Ticking bit_0 turns the mask ff into fe, so on this page a ticked box stands for
    // a cleared bit.
    static const std::map<QString, Case> table{
        {"maximum current 600",
         {SETTINGS_PASSPORT_DATA, 7, 8, [](Rig &) {}, [](Rig &r) { return register_value(r, "1.0.0.6.3.255"); },
          [](Rig &r) -> QWidget * { return r.tab.passport_page(); }, "btn_write_max", false,
          [](Rig &r) { find<QSpinBox>(r.tab.passport_page(), "max_current")->setValue(100); }, "100"}},
        {"billing day 1, 00:30",
         {SETTINGS_CALCULATION_DATE_TIME, 7, 8, [](Rig &r) { r.settings.billingMoment = 1800; },
          [](Rig &r) { return QString::number(r.settings.billingMoment); },
          [](Rig &r) -> QWidget * { return r.tab.billing_day_page(); }, "btn_write", false,
          [](Rig &r) { find<QSpinBox>(r.tab.billing_day_page(), "hour")->setValue(5); }, "18000"}},
        {"load profile interval 90 s",
         {SETTINGS_POWER_PROFILE, 7, 8, [](Rig &r) { r.kit.sim->setValue(3, "1.0.0.8.4.255", 2, Value::uint16(90)); },
          [](Rig &r) { return register_value(r, "1.0.0.8.4.255"); },
          [](Rig &r) -> QWidget * { return r.tab.power_profile_page(); }, "btn_write_interval", false,
          [](Rig &r) { find<QSpinBox>(r.tab.power_profile_page(), "interval")->setValue(2); }, "120"}},
        {"load profile interval 7200 s",
         {SETTINGS_POWER_PROFILE, 7, 8, [](Rig &r) { r.kit.sim->setValue(3, "1.0.0.8.4.255", 2, Value::uint16(7200)); },
          [](Rig &r) { return register_value(r, "1.0.0.8.4.255"); },
          [](Rig &r) -> QWidget * { return r.tab.power_profile_page(); }, "btn_write_interval", false,
          [](Rig &r) { find<QSpinBox>(r.tab.power_profile_page(), "interval")->setValue(30); }, "1800"}},
        {"load profile parameter mask 0xFF",
         {SETTINGS_POWER_PROFILE, 7, 8, [](Rig &r) { r.settings.sendDataMask = 0xFF; },
          [](Rig &r) { return QString::number(r.settings.sendDataMask, 16); },
          [](Rig &r) -> QWidget * { return r.tab.power_profile_page(); }, "btn_write_list", false,
          [](Rig &r) { find<QCheckBox>(r.tab.power_profile_page(), "bit_0")->setChecked(true); }, "fe", false}},
        {"login attempts 0, lockout 0",
         {SETTINGS_SPODES_PARAMS, 7, 8,
          [](Rig &r) {
              // Both parameters are zero and share one write button. After the edit of the
              // attempts the row expects "5/0": the lockout, which nobody touched, has to go back
              // as the zero it was.
              r.settings.loginAttempts = 0;
              r.settings.banSeconds = 0;
          },
          [](Rig &r) { return QStringLiteral("%1/%2").arg(r.settings.loginAttempts).arg(r.settings.banSeconds); },
          [](Rig &r) -> QWidget * { return r.tab.spodes_page(); }, "btn_write", false,
          [](Rig &r) { find<QSpinBox>(r.tab.spodes_page(), "attempts")->setValue(5); }, "5/0"}},
        {"lockout 86400 s",
         {SETTINGS_SPODES_PARAMS, 7, 8, [](Rig &r) { r.settings.banSeconds = 86400; },
          [](Rig &r) { return QStringLiteral("%1/%2").arg(r.settings.loginAttempts).arg(r.settings.banSeconds); },
          [](Rig &r) -> QWidget * { return r.tab.spodes_page(); }, "btn_write", false,
          [](Rig &r) { find<QSpinBox>(r.tab.spodes_page(), "attempts")->setValue(5); }, "5/86400"}},
        {"near-connection period 65535",
         {SETTINGS_NBFI, 7, 8, [](Rig &r) { r.modules.nearPeriod = 65535; },
          [](Rig &r) { return QString::number(r.modules.nearPeriod); },
          [](Rig &r) -> QWidget * { return r.tab.nbfi_page(); }, "btnWritePeriod", false,
          [](Rig &r) { find<QSpinBox>(r.tab.nbfi_page(), "spnPeriod")->setValue(600); }, "600"}},
        {"radio mode 200",
         {SETTINGS_NBFI, 7, 8, [](Rig &r) { r.modules.radioState.back() = 200; },
          [](Rig &r) { return r.modules.radioWrites.empty() ? QStringLiteral("none") : QStringLiteral("written"); },
          [](Rig &r) -> QWidget * { return r.tab.nbfi_page(); }, "btnWriteMode", true,
          [](Rig &r) { find<QSlider>(r.tab.nbfi_page(), "sldMode")->triggerAction(QAbstractSlider::SliderToMinimum); },
          "written"}},
        {"radio gate mode at 864 MHz, not in the plan",
         {SETTINGS_NBFI, 7, 8,
          [](Rig &r) {
              r.modules.radioState.back() = 227;
              r.modules.radioFlags = 0x4008;
              // In hertz: 864000000 is the 864 MHz of the row's name. The edit picks the first
              // entry of the list, after which the meter has to hold 868700000, that is 868.7 MHz.
              r.modules.gateFrequency = 864000000;
          },
          [](Rig &r) {
              // Shows the mode and the rate next to the frequency, so that a frequency write that
              // disturbs either of them fails the comparison. Bytes 2 and 3 are joined high byte
              // first and printed in hex: 0x1f and 0x0b give 1f0b.
              const metersim::Bytes &state = r.modules.radioState;
              return QStringLiteral("mode %1 rate %2 frequency %3")
                  .arg(state[5])
                  .arg(QString::number(state[2] << 8 | state[3], 16))
                  .arg(r.modules.gateFrequency);
          },
          [](Rig &r) -> QWidget * { return r.tab.nbfi_page(); }, "btnWriteMode", false,
          [](Rig &r) {
              auto *frequencies = find<QComboBox>(r.tab.nbfi_page(), "cmbGateFrequency");
              frequencies->setCurrentIndex(0);
              // Qt emits activated() for a choice made by the user, not for setCurrentIndex(). The
              // test emits it by hand so that a page listening for the user's choice takes this
              // for one, even if entry 0 was current already.
              emit frequencies->activated(0);
          },
          "mode 227 rate 1f0b frequency 868700000"}},
        {"time zone +13 h",
         {SETTINGS_DATE_TIME, 7, 8, [](Rig &r) { r.kit.sim->setValue(8, "0.0.1.0.0.255", 3, Value::int16(780)); },
          [](Rig &r) { return QString::fromStdString(r.held(8, "0.0.1.0.0.255", 3).toText()); },
          [](Rig &r) -> QWidget * { return r.tab.date_time_page(); }, "btn_write_zone", true,
          [](Rig &r) {
              auto *zones = find<QComboBox>(r.tab.date_time_page(), "time_zone");
              // The items carry the offset in hours as their data, while the clock's time zone
              // attribute is in minutes: item 3 has to arrive as 180, and the seeded 780 is 13 *
              // 60. Searching by data keeps the row independent of the order and the wording of
              // the list.
              zones->setCurrentIndex(zones->findData(3));
          },
          "180"}},
        {"relay mode 200",
         {SETTINGS_CONTROL_POWER, 7, 8,
          [](Rig &r) { r.kit.sim->setValue(70, "0.0.96.3.10.255", 4, Value::enumeration(200)); },
          [](Rig &r) { return QString::fromStdString(r.held(70, "0.0.96.3.10.255", 4).toText()); },
          [](Rig &r) -> QWidget * { return r.tab.control_power_page(); }, "btn_write_relay_mode", true,
          [](Rig &r) { find<QRadioButton>(r.tab.control_power_page(), "rb_mode_3")->click(); }, "3"}},
        {"relay timer interval 604800 s",
         {SETTINGS_CONTROL_POWER, 7, 8,
          [](Rig &r) {
              // Timer 1 switches on weekly from 01.01.2024 00:00 UTC for an hour.
              r.control.timers[0] = {0x02, 0x80, 0xE1, 0x91, 0x65, 0x10, 0x0E, 0x00, 0x00, 0x80, 0x3A, 0x09, 0x00};
          },
          [](Rig &r) {
              // The interval sits in bytes 9 to 12 with the lowest byte first: 80 3A 09 00 is
              // 0x00093A80, or 604800 s. The top byte is cast before the shift, because shifting
              // it by 24 as a plain int would run into the sign bit from 0x80 up.
              const metersim::Bytes &t = r.control.timers[0];
              return QString::number(uint32_t(t[9] | t[10] << 8 | t[11] << 16 | uint32_t(t[12]) << 24));
          },
          [](Rig &r) -> QWidget * { return r.tab.control_power_page(); }, "btn_write_schedulers", false,
          [](Rig &r) {
              auto *timer = find<QWidget>(r.tab.control_power_page(), "scheduler_1");
              // The interval box is taken as the last spin box inside the group of timer 1. A spin
              // box added behind it would receive the 3600 instead, and the interval expected from
              // bytes 9 to 12 would not arrive.
              timer->findChildren<QSpinBox *>().last()->setValue(3600);
          },
          "3600"}},
        {"pulse output LED kind 2",
         {SETTINGS_PULSE_OUTPUTS, 7, 8, [](Rig &r) { r.settings.pulseOutputs = {0x02, 0x01, 0xE8, 0x03, 0xF4, 0x01}; },
          [](Rig &r) { return SimRig::qbytes(r.settings.pulseOutputs).toHex(' '); },
          [](Rig &r) -> QWidget * { return r.tab.pulse_page()->findChild<Widget_Settings_Pulse_Outputs *>(); },
          "btn_write", true,
          [](Rig &r) {
              auto *kinds = find<QComboBox>(r.tab.pulse_page(), "led_kind");
              // Picks the item by its data, 1, which is also the byte written. The expected text
              // differs from the seeded bytes in the first one alone, 02 becoming 01, so the other
              // five have to survive the edited write.
              kinds->setCurrentIndex(kinds->findData(1));
          },
          "01 01 e8 03 f4 01"}},
        // The aperture cells show six decimals: a finer delta and percent of the currents' row.
        {"IEC 104 apertures finer than the cells show",
         {SETTINGS_IEC104, 7, 8,
          [](Rig &r) {
              // With six decimals the cell shows 0.000123 and loses the last digit of 0.0001234. A
              // page that wrote back the text of its cells would change the meter's value without
              // any edit.
              r.control.setIecFloat(18, 0.0001234f);
              r.control.setIecFloat(22, 12.3456789f);
          },
          [](Rig &r) {
              // Nine significant digits are enough to tell any two single-precision floats apart,
              // so a change in the last bit shows. The expected text of the second number is built
              // by the same conversion from 12.3456789f, because the float is not exactly that
              // decimal. After the edit the first becomes 0.5 and the second stays.
              return QString::number(double(r.control.iecFloat(18)), 'g', 9) + QLatin1Char('/') +
                     QString::number(double(r.control.iecFloat(22)), 'g', 9);
          },
          [](Rig &r) -> QWidget * { return r.tab.iec_page(); }, "btn_write_iec", false,
          [](Rig &r) { r.tab.iec_page()->findChild<QTableWidget *>()->item(0, 1)->setText(QStringLiteral("0.5")); },
          QStringLiteral("0.5/") + QString::number(double(12.3456789f), 'g', 9), false}},
        {"Ethernet heartbeat 90 s",
         {SETTINGS_EXTERNAL_MODULES, 7, 8,
          [](Rig &r) {
              r.modules.kind = 8;
              // The settings are one text of key=value pairs, each closed by a semicolon. The
              // heartbeat is held in seconds and edited in minutes: 90 s is no whole number of
              // minutes, and the edit to 2 has to come back as hbp=120.
              r.modules.settingsText = "msk=00ffffff;gt=0101a8c0;li=0a01a8c0;di=0100000a;lp=01f6;dp=0050;hbp=90;";
          },
          [](Rig &r) {
              const QString text = QString::fromStdString(r.modules.settingsText);
              // Cuts from the heartbeat key to the end of the text. This gives the one pair
              // because hbp stands last; the closing semicolon is part of the expected string.
              return text.mid(text.indexOf(QStringLiteral("hbp=")));
          },
          [](Rig &r) -> QWidget * { return r.tab.modules_page(); }, "btnWriteModule", false,
          [](Rig &r) {
              // Several edits on this page can carry the same name, so the ones that would be
              // visible on the page are filled in. isVisibleTo() asks relative to the page and so
              // does not depend on whether the window itself is on the screen.
              for (QLineEdit *e : r.tab.modules_page()->findChildren<QLineEdit *>(QStringLiteral("edtHeartbeat")))
                  if (e->isVisibleTo(r.tab.modules_page()))
                      e->setText(QStringLiteral("2"));
          },
          "hbp=120;", true, "btnReadModule"}},
    };
    return table;
}

// A field that keeps the meter's value while its widget shows another: the meter is given a value the widget cannot
// show; `set` puts a value into the widget as the engineer would, `shown` reads it back; the meter then holds `kept`
// after an unedited write, `shown_held` once the field writes what it shows, `other_held` after the edit to `other`.
struct KeptCase
{
    // All the closures work on one Rig. prepare runs twice in a test, first before the connection
    // and again before the second read, so it has to set the whole starting state by itself.
    SettingsType page;
    std::function<void(Rig &)> prepare;
    std::function<QString(Rig &)> held;
    std::function<QWidget *(Rig &)> page_wgt;
    const char *write;
    // Takes the value in the units of the widget, for instance minutes for the heartbeat and hours
    // for the billing moment.
    std::function<void(Rig &, int)> set;
    std::function<int(Rig &)> shown;
    // Must differ from what the widget shows at first, otherwise setting it would be no edit; the
    // test checks this before it goes on.
    int other;
    QString kept;
    // What the meter holds once the value shown counts as entered. For an integer box that is the
    // limit the value was clamped to, in the units of the meter: a maximum current of 600 is shown
    // as 120, and a ratio of 0 as 1.
    QString shown_held;
    QString other_held;
    const char *read = nullptr; // the page's read button, where opening the page reads nothing
};

// Like find(), for names that occur more than once on a page: the first child that would be
// visible on the page is taken, the hidden ones are passed over. If none is visible the program
// stops.
template <class T> T *visible(QWidget *page, const char *name)
{
    for (T *w : page->findChildren<T *>(QLatin1String(name)))
        if (w->isVisibleTo(page))
            return w;
    qFatal("no visible child %s", name);
    return nullptr;
}

// Reads four bytes of timer 1 from the offset, lowest byte first. Offset 5 is the duration and 9
// the interval; with records of 13 bytes, 9 is also the largest offset that stays inside.
uint32_t timer_field(Rig &r, int at)
{
    const metersim::Bytes &t = r.control.timers[0];
    return uint32_t(t[at] | t[at + 1] << 8 | t[at + 2] << 16 | uint32_t(t[at + 3]) << 24);
}

// Shared by both timer rows and by the timer-action row. The duration is in bytes 5 to 8, where 20
// 4E 00 00 is 0x4E20 = 20000, and the interval in bytes 9 to 12. Each of the two rows that use it
// here looks at its own four bytes while both values lie beyond their boxes.
void prepare_timer(Rig &r)
{
    // Timer 1 switches on from 01.01.2024 00:00 UTC for 20000 s, every 604800 s: both beyond their boxes.
    r.control.timers[0] = {0x02, 0x80, 0xE1, 0x91, 0x65, 0x20, 0x4E, 0x00, 0x00, 0x80, 0x3A, 0x09, 0x00};
}

const std::map<QString, KeptCase> &kept_cases()
{
    // Makes a setter for a named spin box. The name and the page finder are captured by value,
    // since the closure lives on in the static table after this call is over. The widget is looked
    // up on each use, because no page exists yet while the table is built.
    auto spin_set = [](const char *name, std::function<QWidget *(Rig &)> page) {
        return [name, page](Rig &r, int v) { find<QSpinBox>(page(r), name)->setValue(v); };
    };
    auto spin_shown = [](const char *name, std::function<QWidget *(Rig &)> page) {
        return [name, page](Rig &r) { return find<QSpinBox>(page(r), name)->value(); };
    };
    const std::function<QWidget *(Rig &)> passport = [](Rig &r) -> QWidget * { return r.tab.passport_page(); };
    const std::function<QWidget *(Rig &)> spodes = [](Rig &r) -> QWidget * { return r.tab.spodes_page(); };
    const std::function<QWidget *(Rig &)> profile = [](Rig &r) -> QWidget * { return r.tab.power_profile_page(); };
    const std::function<QWidget *(Rig &)> billing = [](Rig &r) -> QWidget * { return r.tab.billing_day_page(); };
    // Narrowed to the group of timer 1, as the other timers' boxes have the same names. The write
    // button belongs to the whole page, so these rows take `relay` as their page and use `timer`
    // just for the field.
    const std::function<QWidget *(Rig &)> timer = [](Rig &r) -> QWidget * {
        return find<QWidget>(r.tab.control_power_page(), "scheduler_1");
    };
    const std::function<QWidget *(Rig &)> relay = [](Rig &r) -> QWidget * { return r.tab.control_power_page(); };
    const std::function<QWidget *(Rig &)> nbfi = [](Rig &r) -> QWidget * { return r.tab.nbfi_page(); };
    const std::function<QWidget *(Rig &)> modules = [](Rig &r) -> QWidget * { return r.tab.modules_page(); };
    // Shows both parameters of the page together, so a row that edits one of them also proves that
    // the other was left alone.
    auto logins = [](Rig &r) {
        return QStringLiteral("%1/%2").arg(r.settings.loginAttempts).arg(r.settings.banSeconds);
    };
    // The last three strings of a row are the meter's values after an unedited write, after
    // writing what the box shows and after the edit. The billing row starts from 86400 + 1800 =
    // 88200, day 2 at 00:30. The box shows hour 0, which writes 86400, and hour 5 writes 86400 +
    // 18000 = 104400. The day is kept although the hour is edited.
    static const std::map<QString, KeptCase> table{
        {"maximum current 600",
         {SETTINGS_PASSPORT_DATA, [](Rig &r) { r.kit.sim->setValue(3, "1.0.0.6.3.255", 2, Value::uint16(600)); },
          [](Rig &r) { return register_value(r, "1.0.0.6.3.255"); }, passport, "btn_write_max",
          spin_set("max_current", passport), spin_shown("max_current", passport), 100, "600", "120", "100"}},
        {"current ratio 0",
         {SETTINGS_PASSPORT_DATA, [](Rig &r) { r.kit.sim->setValue(1, "1.0.0.4.2.255", 2, Value::uint16(0)); },
          [](Rig &r) { return QString::fromStdString(r.held(1, "1.0.0.4.2.255", 2).toText()); }, passport,
          "btn_write_ratios", spin_set("ratio_i", passport), spin_shown("ratio_i", passport), 5, "0", "1", "5"}},
        {"voltage ratio 0",
         {SETTINGS_PASSPORT_DATA, [](Rig &r) { r.kit.sim->setValue(1, "1.0.0.4.3.255", 2, Value::uint16(0)); },
          [](Rig &r) { return QString::fromStdString(r.held(1, "1.0.0.4.3.255", 2).toText()); }, passport,
          "btn_write_ratios", spin_set("ratio_u", passport), spin_shown("ratio_u", passport), 7, "0", "1", "7"}},
        {"login attempts 0",
         {SETTINGS_SPODES_PARAMS,
          [](Rig &r) {
              r.settings.loginAttempts = 0;
              // An ordinary lockout, so that the attempts are the one parameter out of range in
              // this row; the 600 has to appear unchanged in all three results.
              r.settings.banSeconds = 600;
          },
          logins, spodes, "btn_write", spin_set("attempts", spodes), spin_shown("attempts", spodes), 5, "0/600",
          "1/600", "5/600"}},
        {"lockout 86400 s",
         {SETTINGS_SPODES_PARAMS,
          [](Rig &r) {
              // The counterpart of the row above: the attempts are ordinary and the lockout is out
              // of range. 86400 s is kept until an edit and then gives way to 32400 s, the most
              // the box shows, or to the 900 entered.
              r.settings.loginAttempts = 3;
              r.settings.banSeconds = 86400;
          },
          logins, spodes, "btn_write", spin_set("ban_time", spodes), spin_shown("ban_time", spodes), 900, "3/86400",
          "3/32400", "3/900"}},
        {"load profile interval 90 s",
         {SETTINGS_POWER_PROFILE, [](Rig &r) { r.kit.sim->setValue(3, "1.0.0.8.4.255", 2, Value::uint16(90)); },
          [](Rig &r) { return register_value(r, "1.0.0.8.4.255"); }, profile, "btn_write_interval",
          spin_set("interval", profile), spin_shown("interval", profile), 2, "90", "60", "120"}},
        {"billing day 2, 00:30",
         {SETTINGS_CALCULATION_DATE_TIME, [](Rig &r) { r.settings.billingMoment = 86400 + 1800; },
          [](Rig &r) { return QString::number(r.settings.billingMoment); }, billing, "btn_write",
          spin_set("hour", billing), spin_shown("hour", billing), 5, "88200", "86400", "104400"}},
        {"relay timer duration 20000 s",
         {SETTINGS_CONTROL_POWER, prepare_timer, [](Rig &r) { return QString::number(timer_field(r, 5)); }, relay,
          "btn_write_schedulers", spin_set("how_long", timer), spin_shown("how_long", timer), 3600, "20000", "10000",
          "3600"}},
        {"relay timer interval 604800 s",
         {SETTINGS_CONTROL_POWER, prepare_timer, [](Rig &r) { return QString::number(timer_field(r, 9)); }, relay,
          "btn_write_schedulers", spin_set("interval", timer), spin_shown("interval", timer), 3600, "604800", "100000",
          "3600"}},
        {"near-connection period 65535 s",
         {SETTINGS_NBFI, [](Rig &r) { r.modules.nearPeriod = 65535; },
          [](Rig &r) { return QString::number(r.modules.nearPeriod); }, nbfi, "btnWritePeriod",
          spin_set("spnPeriod", nbfi), spin_shown("spnPeriod", nbfi), 600, "65535", "32000", "600"}},
        {"Ethernet heartbeat 90 s",
         {SETTINGS_EXTERNAL_MODULES,
          [](Rig &r) {
              r.modules.kind = 8;
              // 90 s is shown as 1 minute. Kept, it goes back as hbp=90; once the field has been
              // edited, the same 1 means hbp=60 and 2 means hbp=120.
              r.modules.settingsText = "msk=00ffffff;gt=0101a8c0;li=0a01a8c0;di=0100000a;lp=01f6;dp=0050;hbp=90;";
          },
          [](Rig &r) {
              const QString text = QString::fromStdString(r.modules.settingsText);
              return text.mid(text.indexOf(QStringLiteral("hbp=")));
          },
          modules, "btnWriteModule",
          [](Rig &r, int minutes) {
              visible<QLineEdit>(r.tab.modules_page(), "edtHeartbeat")->setText(QString::number(minutes));
          },
          [](Rig &r) { return visible<QLineEdit>(r.tab.modules_page(), "edtHeartbeat")->text().toInt(); }, 2, "hbp=90;",
          "hbp=60;", "hbp=120;", "btnReadModule"}},
    };
    return table;
}

// Every field of the settings pages that shows a meter's value the widget may not hold: the meter is given a value
// below or above the field's range (for a list, one it does not hold), the page is read and written unedited, then
// with the field edited.
struct OutsideField
{
    SettingsType page;
    // Called before the connection, with one value of `outside` at a time. It also has to put the
    // neighbouring data of the field into a state the page accepts, so that the one value under
    // test is out of range.
    std::function<void(Rig &, int64_t)> give; // the meter holds the value
    std::function<QString(Rig &)> held;       // what the meter holds of the field
    std::function<QWidget *(Rig &)> page_wgt;
    // Also gives the name of the note: field "ratio_i" is expected to have its note in
    // "note_ratio_i", unless `note` names another label.
    const char *field; // its spin box or list
    const char *write; // its write button
    // In the meter's units. Each entry becomes a test row of its own with a fresh meter, so a
    // value below the range and one above it do not influence each other.
    QList<int64_t> outside;
    // In the units of the widget, and a double so that one field serves both kinds of spin box;
    // for an integer box or a list it is converted to int.
    double edited; // set by the engineer (a list: the item's data)
    // In the format of held(), which for the DLMS attributes includes the type. An overvoltage of
    // 250.7 V in a register counting tenths is "18:2507".
    QString edited_held;
    const char *read = nullptr; // the page's read button, where opening the page reads nothing
    int major = 7;              // the meter's communication firmware, major (minor 8)
    // A list that does not hold the value and writes it alone: the write asks for a choice and sends nothing.
    bool asks = false;
    // Takes precedence over `edited`. The relay mode needs it because it is a set of radio
    // buttons, and the timer's action because the timer has to be switched on as well.
    std::function<void(Rig &)> edit = {}; // the edit, where the field is neither a spin box nor a list
    // With 0.1 a register value of 4000 has to be named as 400 in the note. The factor touches the
    // expected note alone, neither the value given nor the one held.
    double shown_factor = 1;    // the note gives the value times this (engineering units of a scaled register)
    const char *note = nullptr; // the note beside the field, where it is not "note_" and the field's name
    std::function<QString(Rig &)> note_value = {}; // what the note names, where it is not the value given
};

// A DLMS attribute: the value given in the type the meter holds it in.
std::function<void(Rig &, int64_t)> give_attribute(uint16_t class_id, const char *ln, int attribute)
{
    // The closure keeps the pointer to the object's name, not the text, so the name has to live as
    // long as the table does. The callers pass string literals.
    return [=](Rig &r, int64_t v) {
        // The type is taken from the value already there, so the attribute must exist in the
        // simulator beforehand. The signed and unsigned branches keep a value such as -900 minutes
        // intact in a signed time zone, while registers get an unsigned number of their own width.
        const Value old = r.held(class_id, ln, attribute);
        r.kit.sim->setValue(class_id, ln, attribute,
                            old.isSigned() ? Value::integer(old.type(), v) : Value::unsignedInt(old.type(), v));
    };
}

// The type is part of the text, so a write that leaves the right number in another type fails the
// comparison too.
std::function<QString(Rig &)> attribute_held(uint16_t class_id, const char *ln, int attribute)
{
    return [=](Rig &r) { return typed(r.held(class_id, ln, attribute)); };
}

// The push destination "address:port": the port given, what the meter holds as text.
void give_push_port(Rig &r, int64_t port)
{
    // Class 40 is the push setup and attribute 3 its destination, a structure. It is read, its
    // second item replaced and the whole written back, so that the other items keep their values.
    Value destination = r.held(40, "0.0.25.9.0.255", 3);
    // The port goes in as text, which lets the rows give 65536 and 70000, numbers that no 16-bit
    // port could hold.
    const std::string text = "10.0.0.5:" + std::to_string(port);
    destination.items()[1] = Value::octetString(metersim::Bytes(text.begin(), text.end()));
    r.kit.sim->setValue(40, "0.0.25.9.0.255", 3, destination);
}

QString push_destination_held(Rig &r)
{
    // Kept in a named variable so that the structure lives as long as the bytes read out of it
    // below.
    const Value destination = r.held(40, "0.0.25.9.0.255", 3);
    const metersim::Bytes &bytes = destination.items()[1].bytes();
    // An octet string has no closing zero, so the length is passed along with the pointer.
    return QString::fromLatin1(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

// The load-relay page's limiter (attributes 6 and 7 of the power limiter, by the maker's command) and the five
// disconnect causes (threshold, time to disconnect, time to reconnect of limiters 1 to 5).
void add_control_fields(std::map<QString, OutsideField> &table)
{
    const std::function<QWidget *(Rig &)> relay = [](Rig &r) -> QWidget * { return r.tab.control_power_page(); };
    static const char *const limiters[] = {"0.0.17.0.1.255", "0.0.17.0.2.255", "0.0.17.0.3.255", "0.0.17.0.4.255",
                                           "0.0.17.0.5.255"};
    static const char *const causes[] = {"current", "voltage", "magnetic field", "current unbalance", "temperature"};
    static const char *const what[] = {"threshold", "time to disconnect", "time to reconnect"};
    // One entry per cause, in the order of `causes` and `limiters`. The threshold rows give 50
    // more than this: 150 for the current, 450 for the voltage, 5050 for the unbalance.
    static const int threshold_max[] = {100, 400, 200, 5000, 120};
    // The table stores these names as bare pointers. Literals last to the end of the program, so
    // nothing has to be kept alive for them, unlike the names put together further down.
    static const char *const limiter_fields[] = {"limiter_6", "limiter_7"};
    static const char *const limiter_buttons[] = {"btn_write_limiter_6", "btn_write_limiter_7"};
    for (int a = 0; a < 2; ++a)
        table[QStringLiteral("load relay: power limiter attribute %1").arg(6 + a)] = {
            SETTINGS_CONTROL_POWER,
            give_attribute(71, "0.0.17.0.0.255", 6 + a),
            attribute_held(71, "0.0.17.0.0.255", 6 + a),
            relay,
            limiter_fields[a],
            limiter_buttons[a],
            {5000},
            120,
            "6:120"};
    // The terminal-block rule: the pair of the filter (0.0.97.98.11.255) and the first threshold of the register
    // monitor (0.0.16.1.1.255); the list holds (0, any), (1, 0), (2, 0), (3, 0) and (3, 2). Another pair is noted
    // and the write asks for a choice; choosing "case and terminal cover" writes 3 and [2].
    const auto terminal_block_held = [](Rig &r) {
        // The rule is spread over two objects, so both are shown, each with its type. A filter of
        // 3 with the threshold 2 reads "6:3/1:{6:2,}", and a write that reaches just one of the
        // two objects is noticed.
        return typed(r.held(1, "0.0.97.98.11.255", 2)) + QLatin1Char('/') + typed(r.held(21, "0.0.16.1.1.255", 2));
    };
    // The note has to name the pair, for example "4 / 0", because neither number alone tells why
    // the list cannot show the rule.
    const auto terminal_block_note = [](Rig &r) {
        return QStringLiteral("%1 / %2")
            .arg(r.held(1, "0.0.97.98.11.255", 2).toInt64())
            .arg(r.held(21, "0.0.16.1.1.255", 2).items().at(0).toInt64());
    };
    // A negative argument marks the place that takes the value under test, the other place being
    // fixed. With (-1, 0) the value 4 gives the pair (4, 0), and with (3, -1) the value 7 gives
    // (3, 7).
    const auto give_terminal_block = [](int64_t first, int64_t second) {
        return [first, second](Rig &r, int64_t v) {
            r.kit.sim->setValue(1, "0.0.97.98.11.255", 2, Value::uint32(uint32_t(first < 0 ? v : first)));
            r.kit.sim->setValue(21, "0.0.16.1.1.255", 2,
                                Value::array({Value::uint32(uint32_t(second < 0 ? v : second))}));
        };
    };
    // The braces fill the fields by position, so the defaults up to the note are written out. The
    // edit chooses the list item whose data is 4; that number is the item's own and not the
    // filter, which the write sets to 3 with the threshold 2.
    OutsideField terminal_block{SETTINGS_CONTROL_POWER,
                                give_terminal_block(-1, 0),
                                terminal_block_held,
                                relay,
                                "cmb_terminal_block",
                                "btn_write_terminal_block",
                                {4, 200},
                                4,
                                "6:3/1:{6:2,}",
                                nullptr,
                                7,
                                true,
                                {},
                                1,
                                "note_terminal_block",
                                terminal_block_note};
    // The table takes a copy, so the same variable can be changed below for the next two rows
    // without touching this one.
    table[QStringLiteral("load relay: terminal-block rule, filter")] = terminal_block;
    terminal_block.give = give_terminal_block(3, -1);
    terminal_block.outside = {1, 7};
    table[QStringLiteral("load relay: terminal-block rule, threshold after filter 3")] = terminal_block;
    terminal_block.give = give_terminal_block(1, -1);
    // A threshold of 2 is in the list, but together with filter 3. With filter 1 it makes a pair
    // the list does not have, so a page that checks the two numbers separately fails here.
    terminal_block.outside = {2};
    table[QStringLiteral("load relay: terminal-block rule, threshold after filter 1")] = terminal_block;
    // The rows hold pointers into these arrays, so the strings have to outlive the function and
    // must not be assigned anew while the table is in use. Local QByteArrays would leave the rows
    // pointing at freed memory.
    static QByteArray names[15];
    static QByteArray buttons[15];
    for (int c = 0; c < 5; ++c) {
        for (int r = 0; r < 3; ++r) {
            // Numbers the fields from 0 to 14, three for each cause. Time to reconnect (r = 2) of
            // the voltage cause (c = 1) is 1 * 3 + 2 = 5, hence "cause_5" and "btn_write_cause_5".
            const int index = c * 3 + r;
            names[index] = QByteArray("cause_") + QByteArray::number(index);
            buttons[index] = QByteArray("btn_write_cause_") + QByteArray::number(index);
            // Maps the three columns to the limiter's attributes: the threshold is attribute 3,
            // and the times with r = 1 and r = 2 are attributes 6 and 7.
            const int attribute = r == 0 ? 3 : r + 5;
            OutsideField f{SETTINGS_CONTROL_POWER,
                           give_attribute(71, limiters[c], attribute),
                           attribute_held(71, limiters[c], attribute),
                           relay,
                           names[index].constData(),
                           buttons[index].constData(),
                           {0, 5000},
                           30,
                           r == 0 ? "18:30" : "6:30"};
            // The thresholds have a different limit for each cause, so the pair 0 and 5000 meant
            // for the times is replaced by a single value above that limit.
            if (r == 0)
                f.outside = {threshold_max[c] + 50};
            table[QStringLiteral("load relay: %1 cause, %2").arg(QLatin1String(causes[c]), QLatin1String(what[r]))] = f;
        }
    }
}

const std::map<QString, OutsideField> &outside_fields()
{
    const std::function<QWidget *(Rig &)> passport = [](Rig &r) -> QWidget * { return r.tab.passport_page(); };
    const std::function<QWidget *(Rig &)> differential = [](Rig &r) -> QWidget * {
        return r.tab.differential_current_page();
    };
    const std::function<QWidget *(Rig &)> spodes = [](Rig &r) -> QWidget * { return r.tab.spodes_page(); };
    const std::function<QWidget *(Rig &)> quality = [](Rig &r) -> QWidget * { return r.tab.quality_page(); };
    const std::function<QWidget *(Rig &)> push = [](Rig &r) -> QWidget * { return r.tab.push_page(); };
    const std::function<QWidget *(Rig &)> correction = [](Rig &r) -> QWidget * { return r.tab.time_correction_page(); };
    const std::function<QWidget *(Rig &)> spodes_page = [](Rig &r) -> QWidget * { return r.tab.spodes_page(); };
    const std::function<QWidget *(Rig &)> profile = [](Rig &r) -> QWidget * { return r.tab.power_profile_page(); };
    const std::function<QWidget *(Rig &)> billing = [](Rig &r) -> QWidget * { return r.tab.billing_day_page(); };
    const std::function<QWidget *(Rig &)> nbfi = [](Rig &r) -> QWidget * { return r.tab.nbfi_page(); };
    const std::function<QWidget *(Rig &)> date_time = [](Rig &r) -> QWidget * { return r.tab.date_time_page(); };
    const std::function<QWidget *(Rig &)> relay_page = [](Rig &r) -> QWidget * { return r.tab.control_power_page(); };
    // The pulse page can hold more than one form. The child of this class is returned rather than
    // the page, so that the same object names, "btn_write" among them, are found in the right
    // form.
    const std::function<QWidget *(Rig &)> pulse = [](Rig &r) -> QWidget * {
        return r.tab.pulse_page()->findChild<Widget_Settings_Pulse_Outputs *>();
    };
    // The form for the single-phase build 3, which differs from the usual one in class and in the
    // names of its fields; the rows that use it also set the build.
    const std::function<QWidget *(Rig &)> pulse_69 = [](Rig &r) -> QWidget * {
        return r.tab.pulse_page()->findChild<Widget_Settings_Pulse_Outputs69 *>();
    };
    const std::function<QWidget *(Rig &)> iec = [](Rig &r) -> QWidget * { return r.tab.iec_page(); };
    // Not const, because the load-relay rows are added after the rest. A row follows the order of
    // the fields, so one that needs a late field, such as the note's name, has to write out the
    // defaults before it.
    static std::map<QString, OutsideField> table{
        {"IEC 104: ASDU address",
         {SETTINGS_IEC104,
          [](Rig &r, int64_t v) {
              // The address is stored high byte first. The edit to 258, which is 0x0102, touches
              // both bytes, so a write that swapped them would read back as 513.
              r.control.iecSettings[0] = uint8_t(v >> 8);
              r.control.iecSettings[1] = uint8_t(v);
          },
          [](Rig &r) { return QString::number(r.control.iecSettings[0] << 8 | r.control.iecSettings[1]); },
          iec,
          "spb_asdu",
          "btn_write_iec",
          {0, 65535},
          258,
          "258"}},
        {"IEC 104: current ratio",
         {SETTINGS_IEC104,
          [](Rig &r, int64_t v) { r.control.setIecFloat(2, float(v)); },
          [](Rig &r) { return QString::number(double(r.control.iecFloat(2))); },
          iec,
          "spb_coeff_i",
          "btn_write_iec",
          {0, 5000},
          40,
          "40"}},
        {"IEC 104: voltage ratio",
         {SETTINGS_IEC104,
          [](Rig &r, int64_t v) { r.control.setIecFloat(6, float(v)); },
          [](Rig &r) { return QString::number(double(r.control.iecFloat(6))); },
          iec,
          "spb_coeff_u",
          "btn_write_iec",
          {0, 5000},
          100,
          "100"}},
        {"IEC 104: power control channel",
         {SETTINGS_IEC104,
          [](Rig &r, int64_t v) {
              // Channels count from 1 and are stored as a group of twelve and a place in it, both
              // from 0. Channel 49 gives 48 / 12 = 4 and 48 % 12 = 0, and the edit to 12 gives 0
              // and 11, which is the "01 00 0b" expected.
              r.control.iecActivation = {0x01, uint8_t((v - 1) / 12), uint8_t((v - 1) % 12)};
          },
          [](Rig &r) { return SimRig::qbytes(r.control.iecActivation).toHex(' '); },
          iec,
          "spb_power_channel",
          "btn_write_iec",
          {49, 200},
          12,
          "01 00 0b"}},
        {"IEC 104: power unit",
         {SETTINGS_IEC104,
          [](Rig &r, int64_t v) { r.control.iecSettings[58] = uint8_t(v << 1); },
          [](Rig &r) { return QString::number(r.control.iecSettings[58]); },
          iec,
          "power_unit",
          "btn_write_iec",
          {3, 100},
          1,
          "2"}},
        {"relay timer: action",
         {SETTINGS_CONTROL_POWER,
          [](Rig &r, int64_t v) {
              // Writes the whole record of timer 1, so it has to come before the action byte is
              // changed; the other way round it would put the ordinary action back.
              prepare_timer(r);
              r.control.timers[0][0] = uint8_t(v);
          },
          [](Rig &r) { return QString::number(r.control.timers[0][0]); },
          relay_page, // the write button is the page's; the field and its note are timer 1's, found first
          "actions",
          "btn_write_schedulers",
          {3, 4, 200},
          2,
          "2",
          nullptr,
          7,
          false,
          [](Rig &r) {
              auto *box = find<QGroupBox>(r.tab.control_power_page(), "scheduler_1");
              // A checkable group box disables what is inside it while it is unchecked. The timer
              // is therefore switched on first, as the engineer would have to do, and then given
              // the action 2, which ends up in byte 0.
              box->setChecked(true);
              auto *list = find<QComboBox>(box, "actions");
              list->setCurrentIndex(list->findData(2));
          },
          1,
          "note_actions"}},
        {"SPODES: wrong-password attempts",
         {SETTINGS_SPODES_PARAMS,
          [](Rig &r, int64_t v) { r.settings.loginAttempts = uint8_t(v); },
          [](Rig &r) { return QString::number(r.settings.loginAttempts); },
          spodes_page,
          "attempts",
          "btn_write",
          {0},
          5,
          "5"}},
        {"SPODES: lockout time",
         {SETTINGS_SPODES_PARAMS,
          [](Rig &r, int64_t v) { r.settings.banSeconds = uint32_t(v); },
          [](Rig &r) { return QString::number(r.settings.banSeconds); },
          spodes_page,
          "ban_time",
          "btn_write",
          {0, 86400},
          900,
          "900"}},
        {"load profile: interval",
         {SETTINGS_POWER_PROFILE,
          give_attribute(3, "1.0.0.8.4.255", 2),
          attribute_held(3, "1.0.0.8.4.255", 2),
          profile,
          "interval",
          "btn_write_interval",
          {30, 90, 7200},
          2,
          "18:120"}},
        {"billing day: moment",
         {SETTINGS_CALCULATION_DATE_TIME,
          [](Rig &r, int64_t v) { r.settings.billingMoment = uint32_t(v); },
          [](Rig &r) { return QString::number(r.settings.billingMoment); },
          billing,
          "hour",
          "btn_write",
          {1800},
          5,
          "18000",
          nullptr,
          7,
          false,
          {},
          1,
          "note_billing"}},
        {"NB-Fi: near-connection period",
         {SETTINGS_NBFI,
          [](Rig &r, int64_t v) { r.modules.nearPeriod = uint16_t(v); },
          [](Rig &r) { return QString::number(r.modules.nearPeriod); },
          nbfi,
          "spnPeriod",
          "btnWritePeriod",
          {2, 65535},
          600,
          "600",
          nullptr,
          7,
          false,
          {},
          1,
          "note_period"}},
        {"date and time: time zone",
         {SETTINGS_DATE_TIME,
          give_attribute(8, "0.0.1.0.0.255", 3),
          attribute_held(8, "0.0.1.0.0.255", 3),
          date_time,
          "time_zone",
          "btn_write_zone",
          {-900, 780},
          3,
          "16:180",
          nullptr,
          7,
          true}},
        {"load relay: relay mode",
         {SETTINGS_CONTROL_POWER,
          give_attribute(70, "0.0.96.3.10.255", 4),
          attribute_held(70, "0.0.96.3.10.255", 4),
          relay_page,
          "rb_mode_3",
          "btn_write_relay_mode",
          {200},
          0,
          "22:3",
          nullptr,
          7,
          true,
          [](Rig &r) { find<QRadioButton>(r.tab.control_power_page(), "rb_mode_3")->click(); },
          1,
          "note_relay_mode"}},
        {"load relay: relay-position circuit",
         {SETTINGS_CONTROL_POWER,
          [](Rig &r, int64_t v) { r.control.chainRelay = uint8_t(v); },
          [](Rig &r) { return QString::number(r.control.chainRelay); },
          relay_page,
          "chain_relay",
          "btn_write_chain_relay",
          {5},
          0,
          "0",
          nullptr,
          7,
          true}},
        {"pulse outputs: LED kind",
         {SETTINGS_PULSE_OUTPUTS,
          [](Rig &r, int64_t v) { r.settings.pulseOutputs = {uint8_t(v), 0x01, 0xE8, 0x03, 0xF4, 0x01}; },
          [](Rig &r) { return SimRig::qbytes(r.settings.pulseOutputs).toHex(' '); },
          pulse,
          "led_kind",
          "btn_write",
          {2},
          1,
          "01 01 e8 03 f4 01",
          nullptr,
          7,
          true}},
        {"pulse outputs, single-phase build 3: output 1",
         {SETTINGS_PULSE_OUTPUTS,
          [](Rig &r, int64_t v) {
              // The build decides which pulse form the tab shows, so it is set here, before the
              // connection. The second output holds an ordinary 0x01, which leaves output 1 as the
              // one the list cannot show.
              r.build = {METER_TYPE_1PH, BUILD_TYPE_3};
              r.settings.pulseOutputs = {uint8_t(v), 0x01, 0x64, 0x00, 0x64, 0x00};
          },
          [](Rig &r) { return SimRig::qbytes(r.settings.pulseOutputs).toHex(' '); },
          pulse_69,
          "output1",
          "btn_write",
          {0x02, 0x40},
          1,
          "01 01 64 00 64 00",
          nullptr,
          7,
          true}},
        {"pulse outputs, single-phase build 3: output 2",
         {SETTINGS_PULSE_OUTPUTS,
          [](Rig &r, int64_t v) {
              r.build = {METER_TYPE_1PH, BUILD_TYPE_3};
              // The same code can suit one output and not the other: 0x80 stands in output 1 as an
              // ordinary value here, while for output 2 it is one of the values given as outside.
              // After the edit the text has to be "80 01 ...", the first output untouched.
              r.settings.pulseOutputs = {0x80, uint8_t(v), 0x64, 0x00, 0x64, 0x00};
          },
          [](Rig &r) { return SimRig::qbytes(r.settings.pulseOutputs).toHex(' '); },
          pulse_69,
          "output2",
          "btn_write",
          {0x02, 0x80},
          1,
          "80 01 64 00 64 00",
          nullptr,
          7,
          true}},
        {"clock correction",
         {SETTINGS_TIME_CORRECTION,
          [](Rig &r, int64_t v) { r.settings.correction = int32_t(v); },
          [](Rig &r) { return QString::number(r.settings.correction); },
          correction,
          "correction",
          "btn_write",
          {-70000, 70000},
          1500,
          "1500",
          "btn_read"}},
        {"power quality: matched voltage",
         {SETTINGS_ELECTRICITY_QUALITY,
          give_attribute(3, "1.0.0.6.4.255", 2),
          attribute_held(3, "1.0.0.6.4.255", 2),
          quality,
          "matched_voltage",
          "btn_write_0",
          {499, 2350, 50100},
          220,
          "18:22000"}},
        {"power quality: interruption threshold",
         {SETTINGS_ELECTRICITY_QUALITY,
          give_attribute(3, "1.0.12.39.0.255", 2),
          attribute_held(3, "1.0.12.39.0.255", 2),
          quality,
          "interruption",
          "btn_write_1",
          {4000},
          100,
          "18:1000",
          nullptr,
          7,
          false,
          {},
          0.1}},
        {"power quality: overvoltage threshold",
         {SETTINGS_ELECTRICITY_QUALITY,
          give_attribute(3, "1.0.12.35.0.255", 2),
          attribute_held(3, "1.0.12.35.0.255", 2),
          quality,
          "overvoltage",
          "btn_write_2",
          {100, 4000},
          250.7,
          "18:2507",
          nullptr,
          7,
          false,
          {},
          0.1}},
        {"power quality: dip threshold",
         {SETTINGS_ELECTRICITY_QUALITY,
          give_attribute(3, "1.0.12.31.0.255", 2),
          attribute_held(3, "1.0.12.31.0.255", 2),
          quality,
          "dip",
          "btn_write_3",
          {200, 4000},
          210.3,
          "18:2103",
          nullptr,
          7,
          false,
          {},
          0.1}},
        {"power quality: tangent threshold",
         {SETTINGS_ELECTRICITY_QUALITY,
          give_attribute(3, "1.0.131.35.0.255", 2),
          attribute_held(3, "1.0.131.35.0.255", 2),
          quality,
          "tangent",
          "btn_write_4",
          {5},
          0.53,
          "18:53",
          nullptr,
          7,
          false,
          {},
          0.01}},
        {"power quality: voltage unbalance",
         {SETTINGS_ELECTRICITY_QUALITY,
          give_attribute(3, "1.0.133.35.0.255", 2),
          attribute_held(3, "1.0.133.35.0.255", 2),
          quality,
          "unbalance",
          "btn_write_5",
          {150},
          40,
          "18:40"}},
        {"push: server port",
         {SETTINGS_PUSH,
          give_push_port,
          push_destination_held,
          push,
          "port",
          "btn_write",
          {0, 65536, 70000},
          4059,
          "10.0.0.5:4059",
          nullptr,
          8}},
        {"SPODES: RS-485 address",
         {SETTINGS_SPODES_PARAMS,
          give_attribute(23, "0.1.22.0.0.255", 9),
          attribute_held(23, "0.1.22.0.0.255", 9),
          spodes,
          "address",
          "btn_write",
          {5, 20000},
          300,
          "18:300"}},
        {"SPODES: RS-485 baud rate",
         {SETTINGS_SPODES_PARAMS,
          give_attribute(23, "0.1.22.0.0.255", 2),
          attribute_held(23, "0.1.22.0.0.255", 2),
          spodes,
          "baud",
          "btn_write",
          {9},
          6,
          "22:6"}},
        {"passport: maximum current",
         {SETTINGS_PASSPORT_DATA,
          give_attribute(3, "1.0.0.6.3.255", 2),
          attribute_held(3, "1.0.0.6.3.255", 2),
          passport,
          "max_current",
          "btn_write_max",
          {0, 600},
          100,
          "18:100"}},
        {"passport: current ratio",
         {SETTINGS_PASSPORT_DATA,
          give_attribute(1, "1.0.0.4.2.255", 2),
          attribute_held(1, "1.0.0.4.2.255", 2),
          passport,
          "ratio_i",
          "btn_write_ratios",
          {0, 65535},
          5,
          "18:5"}},
        {"passport: voltage ratio",
         {SETTINGS_PASSPORT_DATA,
          give_attribute(1, "1.0.0.4.3.255", 2),
          attribute_held(1, "1.0.0.4.3.255", 2),
          passport,
          "ratio_u",
          "btn_write_ratios",
          {0, 65535},
          7,
          "18:7"}},
        {"differential current: threshold",
         {SETTINGS_DIFFERENTIAL_CURRENT,
          give_attribute(3, "1.0.91.35.132.255", 2),
          attribute_held(3, "1.0.91.35.132.255", 2),
          differential,
          "threshold",
          "btn_write",
          {150},
          30,
          "18:30"}},
        {"differential current: threshold time",
         {SETTINGS_DIFFERENTIAL_CURRENT,
          give_attribute(3, "1.0.91.44.132.255", 2),
          attribute_held(3, "1.0.91.44.132.255", 2),
          differential,
          "threshold_time",
          "btn_write",
          {0, 5000},
          120,
          "18:120"}},
    };
    // The table is built once but this function runs for each test row. The presence of one of the
    // added rows tells that the addition has been made, so the names those rows point to are not
    // assigned again.
    if (table.find(QStringLiteral("load relay: power limiter attribute 6")) == table.end())
        add_control_fields(table);
    return table;
}

} // namespace

// Qt Test runs each slot once per row of the slot of the same name ending in _data. Apart from the
// tables nothing is kept between rows: each row that needs a meter builds its own Rig.
class TestSettingsRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    // Has to come before the first click on a write button: nobody is there to close a box, and
    // the tests find out what was said from MessageBoxes::shown().
    void initTestCase() { MessageBoxes::set_automatic(true); }
    // Qt Test calls this before every row, so boxes left over from one row are not counted in the
    // next.
    void init() { MessageBoxes::clear(); }

    // A number goes in the type the meter gave for the attribute read; elsewhere as given.
    void written_in_the_types_read_data()
    {
        // A column of Value works because the type is declared as a metatype at the top of the
        // file.
        QTest::addColumn<Value>("read");
        QTest::addColumn<Value>("given");
        QTest::addColumn<Value>("sent");
        QTest::newRow("long to long-unsigned") << Value::uint16(2530) << Value::int16(2530) << Value::uint16(2530);
        QTest::newRow("double-long-unsigned to long-unsigned")
            << Value::uint16(50) << Value::uint32(50) << Value::uint16(50);
        // -1 has no unsigned counterpart, so the value goes out unconverted as a signed number
        // instead of turning into 65535.
        QTest::newRow("not fitting stays") << Value::uint16(1) << Value::int16(-1) << Value::int16(-1);
        // The conversion goes into the items: the two numbers take the enum type that was read,
        // while the octet string keeps the new content {2} and does not fall back to the {1} read.
        QTest::newRow("unsigned to enum in a structure")
            << Value::structure({Value::enumeration(0), Value::octetString({1}), Value::enumeration(0)})
            << Value::structure({Value::uint8(0), Value::octetString({2}), Value::uint8(0)})
            << Value::structure({Value::enumeration(0), Value::octetString({2}), Value::enumeration(0)});
        // One item was read and two are given, so there is no item-by-item match. The structure is
        // left whole, and even its first item, which has a counterpart, stays unconverted.
        QTest::newRow("another shape stays")
            << Value::structure({Value::enumeration(0)}) << Value::structure({Value::uint8(0), Value::uint8(1)})
            << Value::structure({Value::uint8(0), Value::uint8(1)});
        QTest::newRow("string stays") << Value::uint16(1) << Value::octetString({1}) << Value::octetString({1});
    }
    void written_in_the_types_read()
    {
        QFETCH(Value, read);
        QFETCH(Value, given);
        QFETCH(Value, sent);
        // Compared through typed(), as the point is the type: 2530 signed and 2530 unsigned have
        // the same number and differ in the prefix.
        QCOMPARE(typed(GuruxClient::in_types_of(read, given)), typed(sent));
    }

    // The power-quality thresholds and the push destination, read and written unedited: the meter takes every
    // write, and each SET carries the value and the types read.
    void quality_and_push_written_as_read_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("major");
        QTest::addColumn<QStringList>("objects");
        // The page is passed as an int, a type Qt Test knows without a registration, and is cast
        // back in the test. The order of the objects matters, since the test compares the SETs
        // with this list in sequence.
        QTest::newRow("power quality") << int(SETTINGS_ELECTRICITY_QUALITY) << 7
                                       << QStringList{"1.0.12.39.0.255", "1.0.12.35.0.255", "1.0.12.31.0.255",
                                                      "1.0.131.35.0.255", "1.0.133.35.0.255"};
        QTest::newRow("push destination") << int(SETTINGS_PUSH) << 8 << QStringList{"0.0.25.9.0.255"};
    }
    void quality_and_push_written_as_read()
    {
        QFETCH(int, page);
        QFETCH(int, major);
        QFETCH(QStringList, objects);
        Rig rig(major, 8);
        QVERIFY(rig.associate());
        QVERIFY(rig.open(SettingsType(page)));
        // The push destination is attribute 3 of class 40, whereas the quality thresholds are
        // attribute 2, the value, of class 3 registers.
        const int attribute = page == SETTINGS_PUSH ? 3 : 2;
        const uint16_t class_id = page == SETTINGS_PUSH ? 40 : 3;
        QStringList before;
        for (const QString &ln : objects)
            before << typed(rig.held(class_id, ln.toLatin1().constData(), attribute));
        // Cleared after the page has been read, so that what the log holds from here on comes from
        // the write buttons.
        rig.kit.sim->clearRequests();

        QWidget *form = page == SETTINGS_PUSH ? static_cast<QWidget *>(rig.tab.push_page())
                                              : static_cast<QWidget *>(rig.tab.quality_page());
        QList<QPushButton *> buttons;
        // The buttons are chosen by their caption and by being visible, so the test presses those
        // an engineer would see. They are clicked in the order in which Qt lists the children,
        // which has to agree with the order of the objects for the comparison below.
        for (QPushButton *b : form->findChildren<QPushButton *>())
            if (b->isVisibleTo(form) && b->text() == QStringLiteral("Записать"))
                buttons << b;
        for (QPushButton *b : buttons) {
            // Waits for the button before each click, as a disabled button ignores the click and
            // no exchange would follow.
            QTRY_VERIFY(b->isEnabled());
            QVERIFY(rig.write([b] { b->click(); }));
        }
        QStringList sent;
        for (const RequestRecord &r : rig.sets()) {
            const QString ln = QString::fromStdString(cosem::obisToString(r.target.ln));
            if (!objects.contains(ln))
                continue;
            // Zero is the DLMS code for success. Without this check a SET the meter refused would
            // pass, because a refusal also leaves the old value in place.
            QCOMPARE(r.result, 0);
            sent << typed(r.value);
        }
        // The matched voltage (its own button on the quality page) is not one of the objects.
        QCOMPARE(sent.size(), objects.size());
        QStringList after;
        for (const QString &ln : objects)
            after << typed(rig.held(class_id, ln.toLatin1().constData(), attribute));
        // The sequence is compared as well as the content: the SETs must carry the values and
        // types held before, object by object.
        QCOMPARE(sent, before);
        QCOMPARE(after, before);
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    // A value the page's widgets cannot hold: shown with the note, written back as read (or, for a list, the
    // engineer is asked to choose and nothing is sent); then one field edited changes only that value.
    void unedited_write_keeps_what_the_meter_holds_data()
    {
        QTest::addColumn<QString>("name");
        for (const auto &c : cases())
            QTest::newRow(qPrintable(c.first)) << c.first;
    }
    void unedited_write_keeps_what_the_meter_holds()
    {
        QFETCH(QString, name);
        const Case &c = cases().at(name);
        Rig rig(c.major, c.minor);
        // Comes before associate(), so that the page's first read already meets the awkward value.
        c.prepare(rig);
        QVERIFY(rig.associate());
        QPushButton *write = read_page(rig, c.page, c.page_wgt, c.read, c.write);
        QVERIFY(write);
        QWidget *page = c.page_wgt(rig);
        // Taken from the meter after the read and before any write. Comparing with this, and not
        // with a constant, lets a row rely on what the simulator holds by default.
        const QString before = c.held(rig);
        // The note stands beside the field that cannot show the meter's value.
        bool noted = false;
        // One visible label whose name starts with "note_" and whose text has the expected
        // beginning is enough. The value named in it is left unchecked here;
        // every_field_keeps_a_meter_value_outside_it() compares the full text.
        for (QLabel *note : page->findChildren<QLabel *>())
            noted = noted || (note->objectName().startsWith(QLatin1String("note_")) && note->isVisibleTo(page) &&
                              note->text().startsWith(QStringLiteral("значение счетчика вне диапазона поля")));
        // An aid for working on a page: with the variable set, the notes are printed with their
        // visibility. The result of the test does not depend on it.
        if (qEnvironmentVariableIsSet("DEBUG_NOTES"))
            for (QLabel *note : page->findChildren<QLabel *>())
                if (note->objectName().startsWith(QLatin1String("note_")))
                    qWarning() << note->objectName() << note->text() << note->isVisibleTo(page) << note->isHidden();
        QVERIFY(noted || !c.noted);

        rig.kit.sim->clearRequests();
        MessageBoxes::clear();
        if (c.asks) {
            // Clicked directly and not through rig.write(), which would wait for the end of an
            // exchange that must not take place.
            write->click();
            QCOMPARE(MessageBoxes::shown().size(), 1);
            QCOMPARE(MessageBoxes::shown().first().kind, MessageBoxes::Kind::Warning);
            // Another page read (by DLMS gets only): a write that had left would have reached the meter before that
            // read's requests.
            QVERIFY(rig.open(c.page == SETTINGS_DATE_TIME ? SETTINGS_PASSPORT_DATA : SETTINGS_DATE_TIME));
            for (const RequestRecord &r : rig.kit.sim->requests())
                QVERIFY(r.kind != RequestKind::Set && r.kind != RequestKind::Vendor);
            // The same button has to come back, which shows that the page was not built anew, and
            // so `write` and `page` can still be used below.
            QCOMPARE(read_page(rig, c.page, c.page_wgt, c.read, c.write), write); // back to the page
        } else {
            QVERIFY(rig.write([write] { write->click(); }));
            QVERIFY2(unexpected_boxes(c.page).isEmpty(), qPrintable(unexpected_boxes(c.page)));
        }
        // Holds for both branches: after a plain write the value went out and came to rest
        // unchanged, and after a refused one nothing went out.
        QCOMPARE(c.held(rig), before);

        QTRY_VERIFY(write->isEnabled());
        // Made after the unedited write and without another read, so the field has to give up the
        // kept value on the edit alone.
        c.edit(rig);
        MessageBoxes::clear();
        QVERIFY(rig.write([write] { write->click(); }));
        QVERIFY2(unexpected_boxes(c.page).isEmpty(), qPrintable(unexpected_boxes(c.page)));
        QCOMPARE(c.held(rig), c.edited);
    }

    void every_field_keeps_a_meter_value_outside_it_data()
    {
        QTest::addColumn<QString>("name");
        // The column is qint64 and the values are cast to it, because int64_t may be a different
        // type of the same size and Qt Test insists that the type of the data matches the column.
        QTest::addColumn<qint64>("value");
        // Makes a row for each value of a field, named by the field and the value, so that a
        // failure tells which side of the range is at fault.
        for (const auto &f : outside_fields())
            for (int64_t v : f.second.outside)
                QTest::addRow("%s %lld", qPrintable(f.first), qlonglong(v)) << f.first << qint64(v);
    }
    void every_field_keeps_a_meter_value_outside_it()
    {
        QFETCH(QString, name);
        QFETCH(qint64, value);
        const OutsideField &f = outside_fields().at(name);
        Rig rig(f.major, 8);
        f.give(rig, value);
        rig.tab.set_version_spodes({1, 0}); // the disconnect causes are read from a SPODES meter only
        QVERIFY(rig.associate());
        QPushButton *write = read_page(rig, f.page, f.page_wgt, f.read, f.write);
        QVERIFY(write);
        QWidget *page = f.page_wgt(rig);
        const QString before = f.held(rig);
        // The note beside the field names the meter's value.
        const QString note_text = QStringLiteral("значение счетчика вне диапазона поля: ") +
                                  (f.note_value          ? f.note_value(rig)
                                   : f.shown_factor == 1 ? QString::number(value)
                                                         : QString::number(double(value) * f.shown_factor));
        // The name follows from the field's name unless the row gives one: "spb_asdu" leads to
        // "note_spb_asdu", whereas the billing hour is noted in "note_billing".
        const QByteArray note_name = f.note ? QByteArray(f.note) : QByteArray("note_") + f.field;
        auto *note = find<QLabel>(page, note_name.constData());
        // The whole text has to match, value included. For a factor of 1 the integer is printed as
        // it was given; otherwise the product is, so that a tangent of 5 with 0.01 reads 0.05.
        QVERIFY2(note->isVisibleTo(page) && note->text() == note_text, qPrintable(note->text()));

        // Unedited: the meter keeps what it held (a list that asks for a choice sends nothing).
        rig.kit.sim->clearRequests();
        MessageBoxes::clear();
        if (f.asks) {
            // No exchange is expected, so the click is made without waiting for one. Opening
            // another page afterwards gives a write sent by mistake the time to show up in the
            // log.
            write->click();
            QCOMPARE(MessageBoxes::shown().size(), 1);
            QCOMPARE(MessageBoxes::shown().first().kind, MessageBoxes::Kind::Warning);
            QVERIFY(rig.open(f.page == SETTINGS_DATE_TIME ? SETTINGS_PASSPORT_DATA : SETTINGS_DATE_TIME));
            for (const RequestRecord &r : rig.kit.sim->requests())
                QVERIFY(r.kind != RequestKind::Set && r.kind != RequestKind::Vendor);
            QCOMPARE(read_page(rig, f.page, f.page_wgt, f.read, f.write), write);
        } else {
            QVERIFY(rig.write([write] { write->click(); }));
            QVERIFY2(unexpected_boxes(f.page).isEmpty(), qPrintable(unexpected_boxes(f.page)));
        }
        QCOMPARE(f.held(rig), before);

        // Edited: what was set.
        QTRY_VERIFY(write->isEnabled());
        // Looked up as a plain QWidget, since the table gives no type; the casts below find out
        // which kind of field it is and how to edit it.
        QWidget *field = find<QWidget>(page, f.field);
        if (f.edit) {
            f.edit(rig);
        } else if (auto *spin = qobject_cast<QSpinBox *>(field)) {
            spin->setValue(int(f.edited));
        } else if (auto *real = qobject_cast<QDoubleSpinBox *>(field)) {
            real->setValue(f.edited);
        } else {
            auto *list = qobject_cast<QComboBox *>(field);
            QVERIFY(list);
            list->setCurrentIndex(list->findData(int(f.edited)));
            // findData() gives -1 when no item has the data, and setCurrentIndex(-1) would leave
            // the list without a choice. The row then fails here and not later at the write.
            QVERIFY(list->currentIndex() >= 0);
        }
        MessageBoxes::clear();
        QVERIFY(rig.write([write] { write->click(); }));
        QVERIFY2(unexpected_boxes(f.page).isEmpty(), qPrintable(unexpected_boxes(f.page)));
        QCOMPARE(f.held(rig), f.edited_held);
    }

    // Every field that keeps the meter's value: an unedited write gives it back; a field edited, even back to the
    // value it showed, writes what it shows; after a write it goes on writing what it shows; a reread starts afresh.
    void a_kept_value_gives_way_to_any_edit_data()
    {
        QTest::addColumn<QString>("name");
        for (const auto &c : kept_cases())
            QTest::newRow(qPrintable(c.first)) << c.first;
    }
    void a_kept_value_gives_way_to_any_edit()
    {
        QFETCH(QString, name);
        const KeptCase &c = kept_cases().at(name);
        Rig rig(7, 8);
        c.prepare(rig);
        QVERIFY(rig.associate());
        QPushButton *write = nullptr;
        // Opens the page and reads it (again), as the engineer does.
        auto read = [&] {
            // Assigns the button anew at each read, so that the steps after a reread use the one
            // the page has now.
            write = read_page(rig, c.page, c.page_wgt, c.read, c.write);
            return write != nullptr;
        };
        // Waits until the button is enabled again after the exchange, so that the next edit meets
        // a page that has finished with the last one. The boxes are cleared first, which leaves
        // those of this write for the check that follows.
        auto written = [&] {
            MessageBoxes::clear();
            if (!rig.write([&] { write->click(); }))
                return false;
            return QTest::qWaitFor([&] { return write->isEnabled(); }, wait_ms);
        };

        QVERIFY(read());
        // The table does not state what the widget shows; it is read here, right after the first
        // read, and serves below as the value to go back to.
        const int shown = c.shown(rig);
        QVERIFY(shown != c.other);
        // Unedited: the meter's value.
        QVERIFY(written());
        QVERIFY2(unexpected_boxes(c.page).isEmpty(), qPrintable(unexpected_boxes(c.page)));
        // Taking the maximum current as the example: the box shows 120, nobody has edited it, and
        // the meter has to be left with 600.
        QCOMPARE(c.held(rig), c.kept);
        // Written, then edited back to the value first shown, written again: what the field shows.
        c.set(rig, c.other);
        QVERIFY(written());
        QCOMPARE(c.held(rig), c.other_held);
        // The box returns to the number it showed at first, but now as something entered. With the
        // maximum current the meter goes from 100 to 120, not back to the 600 of the first read.
        c.set(rig, shown);
        QCOMPARE(c.shown(rig), shown);
        QVERIFY(written());
        QVERIFY2(unexpected_boxes(c.page).isEmpty(), qPrintable(unexpected_boxes(c.page)));
        QCOMPARE(c.held(rig), c.shown_held);

        // Read again: the meter's value is kept again while the field is not edited.
        c.prepare(rig);
        QVERIFY(read());
        QCOMPARE(c.shown(rig), shown);
        QVERIFY(written());
        QCOMPARE(c.held(rig), c.kept);
        // Edited and back, with no write between: what the field shows.
        c.set(rig, c.other);
        // Two edits that end where they began. A page that merely compared the box with what it
        // first showed would see no change and write the kept 600; the edit itself has to count,
        // so 120 is expected.
        c.set(rig, shown);
        QVERIFY(written());
        QVERIFY2(unexpected_boxes(c.page).isEmpty(), qPrintable(unexpected_boxes(c.page)));
        QCOMPARE(c.held(rig), c.shown_held);
    }

    // Power-quality thresholds finer than a volt, and the tangent finer than the box's two decimals: shown to the
    // meter's resolution, so an unedited write gives back what the meter holds and an edited one what was set.
    void thresholds_kept_to_the_meters_resolution_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<int>("scaler");
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("button");
        QTest::addColumn<double>("shown");
        QTest::addColumn<double>("edited");
        QTest::addColumn<QString>("edited_held");
        // With a scaler of -1 the register counts tenths: 2535 is 253.5 V, and the edit to 250.7
        // has to be stored as 2507.
        QTest::newRow("overvoltage 253.5 V") << "1.0.12.35.0.255" << -1 << 2535 << "overvoltage"
                                             << "btn_write_2" << 253.5 << 250.7 << "2507";
        QTest::newRow("dip 207.4 V") << "1.0.12.31.0.255" << -1 << 2074 << "dip"
                                     << "btn_write_3" << 207.4 << 210.3 << "2103";
        QTest::newRow("tangent 0.47") << "1.0.131.35.0.255" << -2 << 47 << "tangent"
                                      << "btn_write_4" << 0.47 << 0.53 << "53";
        // A scaler of -3 gives the tangent a third decimal: 1234 is 1.234. Rounded to two decimals
        // it would go back as 1230, so the box has to follow the scaler the meter gives.
        QTest::newRow("tangent 1.234") << "1.0.131.35.0.255" << -3 << 1234 << "tangent"
                                       << "btn_write_4" << 1.234 << 0.567 << "567";
    }
    void thresholds_kept_to_the_meters_resolution()
    {
        QFETCH(QString, object);
        QFETCH(int, scaler);
        QFETCH(int, raw);
        QFETCH(QString, box);
        QFETCH(QString, button);
        QFETCH(double, shown);
        QFETCH(double, edited);
        QFETCH(QString, edited_held);
        Rig rig(7, 8);
        const std::string ln = object.toStdString();
        // The value and the scaler are set together before the connection, since the number shown
        // depends on both. Their results are checked, so a register the simulator refuses to set
        // fails here and not as a puzzling number on the page.
        QVERIFY(rig.kit.sim->setValue(3, ln, 2, Value::uint16(uint16_t(raw))));
        // Attribute 3 of a register is the structure of scaler and unit; the scaler is a signed
        // power of ten.
        QVERIFY(
            rig.kit.sim->setValue(3, ln, 3, Value::structure({Value::int8(int8_t(scaler)), Value::enumeration(35)})));
        QVERIFY(rig.associate());
        QVERIFY(rig.open(SETTINGS_ELECTRICITY_QUALITY));
        QWidget *page = rig.tab.quality_page();
        auto *value = find<QDoubleSpinBox>(page, box.toLatin1().constData());
        auto *write = find<QPushButton>(page, button.toLatin1().constData());
        // QCOMPARE allows for the rounding of doubles, so a value computed as 2535 * 0.1 passes as
        // 253.5.
        QCOMPARE(value->value(), shown);

        QTRY_VERIFY(write->isEnabled());
        QVERIFY(rig.write([write] { write->click(); }));
        QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(boxes()));
        // The raw number has to come back exactly. A conversion to double and back that cut off
        // instead of rounding could end one unit lower.
        QCOMPARE(register_value(rig, ln.c_str()), QString::number(raw));

        QTRY_VERIFY(write->isEnabled());
        value->setValue(edited);
        QVERIFY(rig.write([write] { write->click(); }));
        QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(boxes()));
        QCOMPARE(register_value(rig, ln.c_str()), edited_held);
    }
};

} // namespace tst_settings_round_trip

// The moc file is included below because a class with Q_OBJECT is defined in this source file;
// without it the code moc generates for the class would be missing at link time.
KESTOR_TEST_MAIN(tst_settings_round_trip::TestSettingsRoundTrip)
#include "tst_settings_round_trip.moc"
