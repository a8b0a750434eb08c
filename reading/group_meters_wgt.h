#pragma once
// Group reading page: the values of every meter of a group reading in one grid (a row per parameter, a column per
// meter), filled from the identity reader's signals for the meter being read, with an XLSX export.

#include "core/common_functions.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <vector>

class GroupMetersTableModel;
class QAction;
class QTableView;
class QToolBar;

// Parameters of the grid: OBIS code text to parameter name.
extern const QHash<QString, QString> obis_codes;

class GroupMetersWgt : public QMainWindow
{
    Q_OBJECT
public:
    explicit GroupMetersWgt(QWidget *parent = nullptr);
    ~GroupMetersWgt() override;

    GroupMetersTableModel *model() const { return table_model; }
    QAction *save_action() const { return action_save; }

    // Writes the grid to an XLSX workbook; false when the file could not be written or the grid does not fit a
    // sheet (then no file is written).
    bool save_to_file(const QString &file_name) const;
    // Columns of one XLSX sheet.
    static constexpr int sheet_max_columns = 16384;
    bool fits_sheet() const;
    // Asks for the export file name; the shared save-file question of MessageBoxes unless replaced.
    void set_file_name_provider(std::function<QString(QWidget *)> provider)
    {
        file_name_provider = std::move(provider);
    }

public slots:
    void set_list_meters(const std::vector<unsigned int> &meters);
    void set_meter_number_for_exchange(unsigned int meter);
    void set_serial_number_from_meter(const QByteArray &serial);
    void set_type_phase_meter(Meter_type type);
    void set_meter_phase_build_Types(Meter_Phase_Build_Types types);
    void set_version_metrologic_soft(const QByteArray &version);
    void set_version_communication_soft_raw(const QByteArray &version);
    void set_coeff_transform_current(const QString &text);
    void set_coeff_transform_voltage(const QString &text);
    void set_date_of_manufacture(const QString &text);
    void set_meter_date_time(const QDateTime &date_time);
    void set_active_power(const QString &text);
    void set_amperage(const QString &text);
    void set_active_total_energy(const QString &text);
    void set_active_energy_T1(const QString &text);
    void set_active_energy_T2(const QString &text);
    void set_active_energy_T3(const QString &text);
    void set_active_energy_T4(const QString &text);
    void set_reactive_energy_import(const QString &text);
    void set_reactive_energy_export(const QString &text);
    void set_interval_power_profile(unsigned short minutes);
    void set_no_connection_meters(const std::vector<unsigned int> &meters);
    // The meter answered but refused the association: `word` says why, in its serial-number cell.
    void set_meter_refused(unsigned int meter, const QString &word);
    void handle_end_of_read_meters();
    void save_to_excel();

private:
    void create_actions();
    void create_toolbar();
    void create_table();
    void write_value(const QString &obis, const QVariant &value);
    // Column widths: the two fixed columns fitted to the parameter rows once, every meter column as wide as its
    // number until a value needs more (only the column written is fitted again).
    void size_columns(const std::vector<unsigned int> &meters);

    QTableView *table_view = nullptr;
    GroupMetersTableModel *table_model = nullptr;
    QToolBar *tool_bar = nullptr;
    QAction *action_save = nullptr;
    unsigned int meter_being_read = 0;
    int fixed_widths[2] = {0, 0};
    std::function<QString(QWidget *)> file_name_provider;
};
