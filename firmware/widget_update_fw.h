#pragma once

#include "core/common_functions.h"
#include "dlms/info_requesting_data.h"
#include "core/common_types.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QWidget>

// Firmware update page: the meter firmware tab (device type 0) and the NB-Fi module firmware tab (device type 3).
class widget_update_fw : public QWidget
{
    Q_OBJECT
public:
    explicit widget_update_fw(DeviceTypes device_type, QWidget *parent = nullptr)
        : QWidget(parent), device_type(device_type)
    {
    }

    DeviceTypes get_device_type() const { return device_type; }
    int get_tab_position() const { return tab_position; }
    bool transmitt() const { return false; }

public slots:
    void set_last_path_to_fw_files(const QString &) {}
    void data_from_meter_recieved(const QVariant &) {}
    void data_from_meter_recieved_byte_array(const QByteArray &) {}
    void slot_read_empty_data_tervo5() {}
    void no_answer_from_meter() {}
    void packet_delivered_to_device_via_nbfi(unsigned int, const QByteArray &, const QString &) {}
    void slot_disconnect() {}
    void slot_stop_reading() {}
    void proceed_firmwaring() {}
    void set_meter_detected(bool) {}
    void update_fw_emmidiatley(const QString &, bool) {}
    void update_fw_differencial(const QString &, const QString &, bool) {}
    void set_tab_position(int position) { tab_position = position; }
    void set_meter_number(const QByteArray &) {}
    void set_version_communication_soft_raw(const QByteArray &) {}
    void set_phase_and_build_type_meter(Meter_Phase_Build_Types) {}
    void set_crc_bootloader(const QByteArray &) {}
    void set_using_service_password_update_fw(bool) {}
    void set_using_service_password_update_fw_metering_chip(bool) {}
    void remove_updates_folder() {}

signals:
    void signal_write_data_via_tervo5(Info_Requesting_Data id, const QVariant &command);
    void signal_write_data_to_tervo5_pseudo_hdlc(const QByteArray &command);
    void signal_stop_keep_alive();
    void signal_disable_tab_kn(bool lock, int tab);
    void signal_reconnect(bool);
    void signal_timer_disconnect_start(int ms);
    void signal_disconnect();
    void last_path_update_fw_file_changed(const QString &folder);

private:
    DeviceTypes device_type;
    int tab_position = 0;
};
