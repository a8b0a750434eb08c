#pragma once
// Checkable box with the NB-Fi gate rate and uplink frequency of the meter's frequency plan. Its owner puts in the
// values read from the device and takes the chosen ones out; checked means they are to be written.

#include "core/common_definitions.h"

#include <QGroupBox>

class QComboBox;

class NBFiGateSettingsWgt : public QGroupBox
{
    Q_OBJECT
public:
    NBFiGateSettingsWgt(const QString &title, const QString &rate_label, const QString &frequency_label,
                        QWidget *parent = nullptr);

    void set_connection_rate(unsigned short code);
    void set_connection_rate_short(unsigned char code);
    unsigned short get_connection_rate() const;
    unsigned char get_connection_rate_short() const;
    void set_UL_frequency(unsigned int hz);
    unsigned int get_UL_frequency() const;
    void set_FrequencyRangeCountry(FrequencyRangeCountry plan);
    // Unchecked when the device holds the defaults (DPBSK_25600 and the plan's default frequency), checked otherwise.
    void set_checked_checkbox();
    bool is_need_write_connection_rate_short_UL_frequency() const;

signals:
    void unknown_data();

private:
    void fill_cmb_frequency();

    QComboBox *cmb_rate = nullptr;
    QComboBox *cmb_frequency = nullptr;
    FrequencyRangeCountry plan = Ru;
};
