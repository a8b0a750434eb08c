/*
 * Lets the engineer pick a rate and an uplink frequency, and keeps device values that the lists do
 * not offer. Such a value is stored in a held field, shown in a note and returned by the getters
 * until a listed value replaces it; -1 means nothing is held. The frequency list depends on the
 * country plan, and the group's tick tells whether the two values are to be written.
 */
#include "modules/nbfi_gate_settings_wgt.h"

#include "core/meter_value_field.h"
#include "modules/nbfi_radio_commands.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Both the data of the DPBSK_25600 item and the rate that set_checked_checkbox compares with.
constexpr unsigned short default_rate = 0x1C0D;

} // namespace

NBFiGateSettingsWgt::NBFiGateSettingsWgt(const QString &title, const QString &rate_label,
                                         const QString &frequency_label, QWidget *parent)
    : QGroupBox(title, parent)
{
    // Qt disables the contents of an unticked checkable group, so both lists stay locked until the
    // tick is set.
    setCheckable(true);
    setChecked(false);
    cmb_rate = new QComboBox(this);
    cmb_rate->setObjectName(QStringLiteral("cmbGateRate"));
    cmb_rate->addItem(QStringLiteral("DPBSK_50"), 0x150A);
    cmb_rate->addItem(QStringLiteral("DPBSK_400"), 0x180B);
    cmb_rate->addItem(QStringLiteral("DPBSK_25600"), int(default_rate));
    cmb_frequency = new QComboBox(this);
    cmb_frequency->setObjectName(QStringLiteral("cmbGateFrequency"));
    fill_cmb_frequency();
    rate_note = settings_ui::range_note(this, "note_gate_rate");
    frequency_note = settings_ui::range_note(this, "note_gate_frequency");
    // An item chosen by the engineer replaces the device's value that list does not hold.
    connect(cmb_rate, QOverload<int>::of(&QComboBox::activated), this, [this] {
        // The activated signal comes only from a user's choice; setCurrentIndex in select_or_hold
        // does not raise it and so cannot wipe a value just held.
        held_rate = -1;
        rate_note->hide();
    });
    connect(cmb_frequency, QOverload<int>::of(&QComboBox::activated), this, [this] {
        held_frequency = -1;
        frequency_note->hide();
    });

    auto *rate_column = new QVBoxLayout;
    rate_column->addWidget(new QLabel(rate_label, this));
    rate_column->addWidget(cmb_rate);
    rate_column->addWidget(rate_note);
    auto *frequency_column = new QVBoxLayout;
    frequency_column->addWidget(new QLabel(frequency_label, this));
    frequency_column->addWidget(cmb_frequency);
    frequency_column->addWidget(frequency_note);
    auto *row = new QHBoxLayout(this);
    row->addLayout(rate_column);
    row->addLayout(frequency_column);
}

void NBFiGateSettingsWgt::fill_cmb_frequency()
{
    cmb_frequency->clear();
    const auto it = Freq_ranges_country.find(plan);
    // A plan without an entry leaves the list empty, and get_UL_frequency then gives 0 unless a
    // value is held.
    if (it == Freq_ranges_country.end())
        return;
    for (const auto &entry : it->second)
        cmb_frequency->addItem(entry.first, entry.second);
}

void NBFiGateSettingsWgt::select_or_hold(QComboBox *box, const QVariant &item, qint64 value, const QString &shown,
                                         qint64 &held, QLabel *note)
{
    // An invalid item means the caller found no match, so it takes the same path as a value
    // missing from the list.
    const int index = item.isValid() ? box->findData(item) : -1;
    box->setCurrentIndex(index);
    // The held field is 64 bits wide, so every 32-bit frequency fits and -1 stays free as the
    // empty mark. Rate 0x150A selects its item and holds -1; 0x1234 clears the selection and holds
    // 0x1234.
    held = index < 0 ? value : -1;
    note->setText(settings_ui::out_of_range_text() + QStringLiteral(": ") + shown);
    note->setVisible(index < 0);
    // Sent last, when the getters already return the held value.
    if (index < 0)
        emit unknown_data();
}

void NBFiGateSettingsWgt::set_connection_rate(unsigned short code)
{
    // A rate is known by its code in hex.
    select_or_hold(cmb_rate, int(code), code,
                   QStringLiteral("0x") + QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0')),
                   held_rate, rate_note);
}

void NBFiGateSettingsWgt::set_connection_rate_short(unsigned char code)
{
    // The item of the rate whose code ends in this byte; none when no rate does.
    QVariant item;
    // Byte 0x0B selects 0x180B. The three codes end in different bytes, which a new rate must
    // keep, since the last match would win. An unmatched byte is held alone, so the full rate then
    // reads with a zero high byte.
    for (int i = 0; i < cmb_rate->count(); ++i)
        if ((cmb_rate->itemData(i).toUInt() & 0xFF) == code)
            item = cmb_rate->itemData(i);
    select_or_hold(cmb_rate, item, code,
                   QStringLiteral("0x") + QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0')),
                   held_rate, rate_note);
}

unsigned short NBFiGateSettingsWgt::get_connection_rate() const
{
    // A held value goes first because the list has no selection while one is held.
    if (held_rate >= 0)
        return static_cast<unsigned short>(held_rate);
    return static_cast<unsigned short>(cmb_rate->currentData().toUInt());
}

unsigned char NBFiGateSettingsWgt::get_connection_rate_short() const
{
    return static_cast<unsigned char>(get_connection_rate() & 0xFF);
}

void NBFiGateSettingsWgt::set_UL_frequency(unsigned int hz)
{
    select_or_hold(cmb_frequency, hz, hz, QString::number(hz), held_frequency, frequency_note);
}

unsigned int NBFiGateSettingsWgt::get_UL_frequency() const
{
    if (held_frequency >= 0)
        return static_cast<unsigned int>(held_frequency);
    return cmb_frequency->currentData().toUInt();
}

void NBFiGateSettingsWgt::set_FrequencyRangeCountry(FrequencyRangeCountry p)
{
    // The plan is stored first because the refill reads it.
    plan = p;
    fill_cmb_frequency();
    // A device's frequency the former plan did not list may be one of this plan's.
    if (held_frequency >= 0) {
        const int index = cmb_frequency->findData(static_cast<unsigned int>(held_frequency));
        // Refilling makes the first entry current. An index of -1 removes that selection, so the
        // list does not show a frequency the device did not report, and the held value and its
        // note remain.
        cmb_frequency->setCurrentIndex(index);
        if (index >= 0) {
            held_frequency = -1;
            frequency_note->hide();
        }
    }
}

void NBFiGateSettingsWgt::set_checked_checkbox()
{
    const auto it = nbfi_radio::Default_freq_country.find(plan);
    if (it == nbfi_radio::Default_freq_country.end())
        return;
    // Call this after the rate and frequency are set: 0x1C0D with the plan's default frequency
    // clears the tick, and any other pair sets it. A plan without a default leaves the tick as it
    // was.
    setChecked(!(get_connection_rate() == default_rate && get_UL_frequency() == it->second));
}

bool NBFiGateSettingsWgt::is_need_write_connection_rate_short_UL_frequency() const
{
    return isCheckable() && isChecked();
}
