#pragma once
// Checkable box with the NB-Fi gate rate and uplink frequency of the meter's frequency plan. Its owner puts in the
// values read from the device and takes the chosen ones out; checked means they are to be written. A rate or a
// frequency the lists do not hold is shown as no choice with a note, and given back as the device's own value until
// the engineer chooses an item of that list.

#include "core/common_definitions.h"

#include <QGroupBox>

class QComboBox;
class QLabel;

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
    // A value set from the device is not in the box's lists.
    void unknown_data();

private:
    void fill_cmb_frequency();
    // Selects `value` in `box`, or keeps it as the device's own value with the note when the list does not hold it.
    void select_or_hold(QComboBox *box, const QVariant &item, qint64 value, const QString &shown, qint64 &held,
                        QLabel *note);

    QComboBox *cmb_rate = nullptr;
    QComboBox *cmb_frequency = nullptr;
    QLabel *rate_note = nullptr;
    QLabel *frequency_note = nullptr;
    // The device's value a list does not hold, as long as the engineer chose none; -1 when there is none.
    qint64 held_rate = -1;
    qint64 held_frequency = -1;
    FrequencyRangeCountry plan = Ru;
};
