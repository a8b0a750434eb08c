/*
 * Addresses every displayed value by a pair of enumerators, Counter and Field, which are also the
 * array indexes. The named setters are thin forwards to set_value, where the formatting is done,
 * and the reset signals leave the actual reset to their receiver. The version slot may be called
 * at any time and more than once, since each call re-evaluates the radio group.
 */
#pragma once
// Tamper-counter page: four intervention counters of the meter, each with a reset button.

#include "core/common_functions.h"

#include <QByteArray>
#include <QWidget>

class QGroupBox;
class QLineEdit;
class QPushButton;

class InterventionCounterWgt : public QWidget
{
    Q_OBJECT
public:
    // The values index fields and reset_buttons and number the object names, so a new counter goes
    // before CounterCount and needs its entry at the same position in the constructor's table.
    enum Counter
    {
        TerminalBlockCover,
        MeterBox,
        MagFields,
        RadioFreqFields,
        CounterCount
    };
    // FieldCount sizes the second dimension and is not itself a field; set_value ignores it, but
    // text does not check for it.
    enum Field
    {
        EventCount,
        DurationLastEvent,
        TotalTimeEvents,
        TimeLastEvent,
        FieldCount
    };

    explicit InterventionCounterWgt(QWidget *parent = nullptr);

    // One value of a counter, shown in its field's format.
    void set_value(Counter counter, Field field, unsigned int value);
    QString text(Counter counter, Field field) const;

    // The arguments of these setters are raw numbers from the meter: a count, durations, and a
    // last-event time in seconds since the epoch, where 0 blanks the field.
    void set_TerminalBlockCoverEventCount(unsigned int v) { set_value(TerminalBlockCover, EventCount, v); }
    void set_TerminalBlockCoverDurationLastEvent(unsigned int v) { set_value(TerminalBlockCover, DurationLastEvent, v); }
    void set_TerminalBlockCoverTotalTimeEvents(unsigned int v) { set_value(TerminalBlockCover, TotalTimeEvents, v); }
    void set_TerminalBlockCoverTimeLastEvent(unsigned int v) { set_value(TerminalBlockCover, TimeLastEvent, v); }
    void set_MeterBoxEventCount(unsigned int v) { set_value(MeterBox, EventCount, v); }
    void set_MeterBoxDurationLastEvent(unsigned int v) { set_value(MeterBox, DurationLastEvent, v); }
    void set_MeterBoxTotalTimeEvents(unsigned int v) { set_value(MeterBox, TotalTimeEvents, v); }
    void set_MeterBoxTimeLastEvent(unsigned int v) { set_value(MeterBox, TimeLastEvent, v); }
    void set_MagFieldsEventCount(unsigned int v) { set_value(MagFields, EventCount, v); }
    void set_MagFieldsDurationLastEvent(unsigned int v) { set_value(MagFields, DurationLastEvent, v); }
    void set_MagFieldsTotalTimeEvents(unsigned int v) { set_value(MagFields, TotalTimeEvents, v); }
    void set_MagFieldsTimeLastEvent(unsigned int v) { set_value(MagFields, TimeLastEvent, v); }
    void set_RadioFreqFieldsEventCount(unsigned int v) { set_value(RadioFreqFields, EventCount, v); }
    void set_RadioFreqFieldsDurationLastEvent(unsigned int v) { set_value(RadioFreqFields, DurationLastEvent, v); }
    void set_RadioFreqFieldsTotalTimeEvents(unsigned int v) { set_value(RadioFreqFields, TotalTimeEvents, v); }
    void set_RadioFreqFieldsTimeLastEvent(unsigned int v) { set_value(RadioFreqFields, TimeLastEvent, v); }

    void clear_terminal_block_cover();
    void clear_meter_box();
    void clear_mag_fields();
    void clear_radio_freq_last_event();
    void enable_reset_buttons(bool on);
    bool radio_group_shown() const;

public slots:
    void set_version_communication_soft_raw(const QByteArray &version_text);

signals:
    // Emitted directly by the buttons. The displayed numbers stay until new ones are set.
    void ResetCounterOpeningTerminalBlockCoverClicked();
    void ResetCounterOpeningMeterBoxClicked();
    void ResetCounterMagFieldsClicked();
    void ResetCounterRadioFreqFieldsClicked();

private:
    void apply_version();

    // Filled by the constructor and owned through Qt's parent chain, so nothing here is deleted by
    // hand.
    QLineEdit *fields[CounterCount][FieldCount];
    QPushButton *reset_buttons[CounterCount];
    QGroupBox *radio_group;
    // Holds the last version that could be split into enough parts.
    Version_Communication_Soft version;
};
