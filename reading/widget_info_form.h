#pragma once
// Form of the meter information page, built in code: a six-column grid (name, spacer, OBIS code, value, NB-Fi item,
// NB-Fi value) with the identity rows on the left and the NB-Fi radio rows on the right.

#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

class Ui_widget_info
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QVBoxLayout *innerLayout = nullptr;
    QGridLayout *gridLayout = nullptr;

    // Column 0 names, by grid row (null where a row has none).
    QLabel *lblName[35] = {};
    // Column 2 OBIS fields, by grid row.
    QLineEdit *leObis[35] = {};
    // Column 4 NB-Fi item names, by grid row.
    QLabel *lblNbfi[12] = {};

    QLineEdit *leSPODES_Version = nullptr;
    QLineEdit *le_meter_serial_number = nullptr;
    QLineEdit *le_meter_type = nullptr;
    QLineEdit *leSoftwareName = nullptr;
    QLineEdit *le_communication_soft_version = nullptr;
    QLineEdit *le_ver_comm_soft_spodes4 = nullptr;
    QLineEdit *le_metrological_soft_version = nullptr;
    QLineEdit *leChecksumNonMetrologicalVPO = nullptr;
    QLineEdit *le_koeff_transform_current = nullptr;
    QLineEdit *le_koeff_transform_voltage = nullptr;
    QLineEdit *le_date_of_manufacture = nullptr;
    QLineEdit *le_date = nullptr;
    QLineEdit *le_time = nullptr;
    QLineEdit *le_deviation_minutes = nullptr;
    QLineEdit *le_active_power = nullptr;
    QLineEdit *le_active_total_energy = nullptr;
    QLineEdit *le_active_energy_t1 = nullptr;
    QLineEdit *le_active_energy_t2 = nullptr;
    QLineEdit *le_active_energy_t3 = nullptr;
    QLineEdit *le_active_energy_t4 = nullptr;
    QLineEdit *le_current_A = nullptr;
    QLineEdit *le_reactive_energy_import = nullptr;
    QLineEdit *le_reactive_energy_export = nullptr;
    QLineEdit *leIntervalPowerProfile = nullptr;

    QLineEdit *leHwType = nullptr;
    QLineEdit *leFreqRange = nullptr;
    QLineEdit *le_total_send_packets = nullptr;
    QLineEdit *le_delivered = nullptr;
    QLineEdit *le_not_delivered = nullptr;
    QLineEdit *le_total_recieved_packets = nullptr;
    QLineEdit *le_avr_snr_transmit = nullptr;
    QLineEdit *le_avr_snr_recieve = nullptr;

    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);

private:
    QLineEdit *value_field(QWidget *form, const char *name, int row, int column);
    void name_row(QWidget *form, int row, bool with_obis);
    void hline(QWidget *form, int row);
};
