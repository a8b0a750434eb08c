#include "modules/nbfi_gate_settings_wgt.h"

#include "modules/nbfi_radio_commands.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr unsigned short default_rate = 0x1C0D;

} // namespace

NBFiGateSettingsWgt::NBFiGateSettingsWgt(const QString &title, const QString &rate_label,
                                         const QString &frequency_label, QWidget *parent)
    : QGroupBox(title, parent)
{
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

    auto *rate_column = new QVBoxLayout;
    rate_column->addWidget(new QLabel(rate_label, this));
    rate_column->addWidget(cmb_rate);
    auto *frequency_column = new QVBoxLayout;
    frequency_column->addWidget(new QLabel(frequency_label, this));
    frequency_column->addWidget(cmb_frequency);
    auto *row = new QHBoxLayout(this);
    row->addLayout(rate_column);
    row->addLayout(frequency_column);
}

void NBFiGateSettingsWgt::fill_cmb_frequency()
{
    cmb_frequency->clear();
    const auto it = Freq_ranges_country.find(plan);
    if (it == Freq_ranges_country.end())
        return;
    for (const auto &entry : it->second)
        cmb_frequency->addItem(entry.first, entry.second);
}

void NBFiGateSettingsWgt::set_connection_rate(unsigned short code)
{
    const int index = cmb_rate->findData(int(code));
    if (index < 0) {
        emit unknown_data();
        return;
    }
    cmb_rate->setCurrentIndex(index);
}

void NBFiGateSettingsWgt::set_connection_rate_short(unsigned char code)
{
    for (int i = 0; i < cmb_rate->count(); ++i) {
        if ((cmb_rate->itemData(i).toUInt() & 0xFF) == code) {
            cmb_rate->setCurrentIndex(i);
            return;
        }
    }
}

unsigned short NBFiGateSettingsWgt::get_connection_rate() const
{
    return static_cast<unsigned short>(cmb_rate->currentData().toUInt());
}

unsigned char NBFiGateSettingsWgt::get_connection_rate_short() const
{
    return static_cast<unsigned char>(get_connection_rate() & 0xFF);
}

void NBFiGateSettingsWgt::set_UL_frequency(unsigned int hz)
{
    const int index = cmb_frequency->findData(hz);
    if (index < 0) {
        emit unknown_data();
        return;
    }
    cmb_frequency->setCurrentIndex(index);
}

unsigned int NBFiGateSettingsWgt::get_UL_frequency() const
{
    return cmb_frequency->currentData().toUInt();
}

void NBFiGateSettingsWgt::set_FrequencyRangeCountry(FrequencyRangeCountry p)
{
    plan = p;
    fill_cmb_frequency();
}

void NBFiGateSettingsWgt::set_checked_checkbox()
{
    const auto it = nbfi_radio::Default_freq_country.find(plan);
    if (it == nbfi_radio::Default_freq_country.end())
        return;
    setChecked(!(get_connection_rate() == default_rate && get_UL_frequency() == it->second));
}

bool NBFiGateSettingsWgt::is_need_write_connection_rate_short_UL_frequency() const
{
    return isCheckable() && isChecked();
}
