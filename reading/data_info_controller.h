#pragma once
// Identity reader: after every association it asks the meter, one request at a time, for its SPODES version,
// type, serial number and software versions, decides whether the meter is one of the maker's own, reads the
// maker's vendor data, the clock, transformer ratios, manufacture date, load-profile interval and a set of values,
// and hands every value out at once as a typed signal.

#include "core/common_definitions.h"
#include "core/common_functions.h"
#include "core/common_types.h"
#include "dlms/dlms_error_code.h"
#include "dlms/info_requesting_data.h"
#include "reading/request_walker.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <string>

class DataInfoController : public QObject
{
    Q_OBJECT
public:
    explicit DataInfoController(QObject *parent = nullptr);

    Version_Communication_Soft get_version_communication_soft() const { return m_version_communication_soft; }
    unsigned get_external_module() const { return m_external_module; }
    Meter_Phase_Build_Types get_phase_type_build_type_meter() const { return phase_build; }
    bool is_tandor_meter() const { return own_meter; }
    Q_INVOKABLE bool transmitt() const { return walker.in_flight(); }

    // How often the clock is asked again after empty answers before the reader goes on without it.
    static constexpr int default_clock_repeats_limit = 3;
    void set_clock_repeats_limit(int limit) { clock_repeats_limit = limit; }

public slots:
    void data_tervo5_recieved_empty_arr();
    void data_recieved_pdu(const QVariant &value);
    void begin_requests();
    void slot_disconnect();
    void slot_stop_reading();
    void slot_request_meter_serial_number();
    void no_answer_from_meter();
    void request_error_occured(const std::string &logical_name, DLMS_ERROR_CODE code, const std::string &text);
    // The DLMS client dropped the answer to a request the reader abandoned.
    void abandoned_request_ended();
    // The meter the link leads to from now on (a group reading's meter being connected; 0 outside one). A read
    // left unfinished is resumed only on the meter it began on and only while it has not ended.
    void set_exchange_meter(uint32_t meter);

signals:
    // The request on the wire is given up: the DLMS client drops its answer (connected directly).
    void signal_abandon_request();
    void signal_disable_tab_kn(bool lock, int tab);
    void signal_end_of_read();
    // The reader gave up on the meter (a second missing answer, or a request left unanswered for the whole answer
    // time, which is also shown in a box); signal_end_of_read follows.
    void signal_read_given_up();
    void signal_reconnect(bool);
    void signal_timeout_disconnect_start(int milliseconds);
    void signal_write_data_via_PDU(Info_Requesting_Data id, Request_Types type, const QVariant &value, int method);
    void signal_write_data_via_tervo5(Info_Requesting_Data id, const QVariant &command);
    void signal_progress_bar_value_changed(ushort value);
    void signal_type_phase_meter_determined(Meter_type type);
    void signal_type_phase_meter_raw_determined(const QByteArray &raw);
    void signal_meter_phase_build_Types_determined(Meter_Phase_Build_Types types);
    void signal_serial_number_recieved(const QByteArray &serial);
    void signal_version_metrologic_soft_recieved(const QByteArray &version);
    void signal_version_communication_soft_determined(Version_Communication_Soft version);
    void signal_version_communication_soft_determined_raw(const QByteArray &raw);
    void signal_coeff_transform_current_recieved(const QString &text);
    void signal_coeff_transform_voltage_recieved(const QString &text);
    void signal_date_of_manufacture_recieved(const QString &text);
    void signal_date_time_from_meter_determined(const QDateTime &date_time);
    void signal_meter_time_deviation_recieved(const QString &minutes);
    void signal_active_power_recieved(const QString &text);
    void signal_amperage_recieved(const QString &text);
    void signal_active_total_energy_recieved(const QString &text);
    void signal_active_energy_T1_recieved(const QString &text);
    void signal_active_energy_T2_recieved(const QString &text);
    void signal_active_energy_T3_recieved(const QString &text);
    void signal_active_energy_T4_recieved(const QString &text);
    void signal_reactive_energy_import_recieved(const QString &text);
    void signal_reactive_energy_export_recieved(const QString &text);
    void signal_interval_power_profile_determined(ushort minutes);
    void enable_button_stop_reading(bool);
    void spodes_version_determined(Version_Communication_Soft version);
    void signal_crc_bootloader(const QByteArray &crc);
    void signal_nbfi_parameters_recieved(const nbfi_state_t &state);
    void manufacturer_info_recieved(const QByteArray &text);
    void change_names_in_tab(bool newer_layout);
    void checksum_non_metrological_vpo_recieved(const QByteArray &checksum);
    void clear_info();
    void meter_detected(bool own);
    void freq_range_hw_type_recieved(FrequencyRangeCountry plan, const QString &hardware_name);

private:
    void create_queue_requests();
    bool send_request(const RequestQueue::Entry &entry);
    void create_queue_requests_spodes77();
    void create_queue_requests_spodes_less77();
    void add_request_checksum_non_metrological_vpo();
    void add_request_nbfi_parameters_to_queue_requests();
    void set_count_bar_increment();
    void set_count_progress_bar(uint16_t value);

    // Answer handling: the clock is asked again after an empty answer, every other answer advances.
    RequestWalker::Step handle_answer(Info_Requesting_Data id, const QVariant &value);
    void decide_own_meter(const QByteArray &bytes);
    void version_from_text(const QByteArray &bytes);
    RequestWalker::Step handle_clock(const QVariant &value);
    void parse_tervo5(const QByteArray &answer);
    void parse_nbfi_info_params(const QByteArray &d);

    RequestWalker walker; // the request queue, its in-flight flag, missed answers and progress
    Meter_type phase_type = METER_TYPE_UNKNOWN;
    Meter_Phase_Build_Types phase_build;
    QByteArray m_serial_number;
    Version_Communication_Soft m_version_communication_soft;
    uint32_t m_external_module = 0;
    Version_Communication_Soft m_spodes_version;
    bool own_meter = false;
    int clock_repeats = 0;
    int clock_repeats_limit = default_clock_repeats_limit;
    uint32_t exchange_meter = 0; // the meter the link leads to
    uint32_t read_meter = 0;     // the meter the read under way began on
    bool read_ended = false;     // the read under way ended (given up or failed): the next start is a fresh one
};
