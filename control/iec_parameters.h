#pragma once
// The parameter block of the IEC 60870-5-104 page: transformation ratios, units for SCADA, apertures of five
// parameter groups, inversion of the 64 telesignals and the filter of the values sent to SCADA, with a JSON
// parameter file to save and load them.

#include "core/common_functions.h"
#include "core/meter_value_field.h"

#include <QByteArray>
#include <QGraphicsRectItem>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class ParametersFilterWgt;
class QComboBox;
class QDoubleSpinBox;
class QGraphicsScene;
class QGraphicsSimpleTextItem;
class QGraphicsView;
class QPushButton;
class QTableWidget;

// One telesignal inversion cell: light green when inverted, light grey when not; a click toggles it.
class CustomRectItem : public QGraphicsRectItem
{
public:
    explicit CustomRectItem(QGraphicsItem *parent = nullptr);
    bool is_checked() const { return checked; }
    void set_checked(bool on);
    void setText(const QString &text);

protected:
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
    bool checked = false;
    QGraphicsSimpleTextItem *label = nullptr;
};

// The parameter file: one JSON object; the two masks are written and read as exact 64-bit integers.
namespace iec_file {

struct Data
{
    float coeff_transform_i = 1;
    float coeff_transform_u = 1;
    unsigned units = 0;
    uint64_t ts_inv = 0;
    std::map<int, std::pair<float, float>> apertures; // row -> delta, percent
    uint64_t send_to_scada = 0;
};

QByteArray write(const Data &data);
// False with the reason when the text is not a parameter file; `data` is then left alone.
bool read(const QByteArray &text, Data &data, QString &error);

} // namespace iec_file

class IEC_Parameters : public QWidget
{
    Q_OBJECT
public:
    static constexpr int cell_count = 64;

    explicit IEC_Parameters(QWidget *parent = nullptr);

    void set_coeff_transform_I_ioa_1042(float value);
    void set_coeff_transform_U_ioa_1043(float value);
    float get_coeff_transform_I_ioa_1042() const;
    float get_coeff_transform_U_ioa_1043() const;
    // The ratios to write: the meter's own while their boxes were not edited.
    float ratio_i_to_write() const;
    float ratio_u_to_write() const;
    void set_delta_percent(int row, float delta, float percent);
    std::pair<float, float> get_delta_percent(int row) const;
    int get_delta_percent_tbl_row_count() const;
    void load_default_params();
    void set_units(uint8_t units);
    int get_units() const;
    uint64_t get_invert_telesignalisation() const;
    void set_invert_telesignalisation(uint64_t mask);
    uint64_t get_sending_parameters() const;
    void set_sending_parameters(uint64_t mask);
    void set_version_communication_soft(Version_Communication_Soft version);
    void enable_widgets(bool on);
    void enable_widgets75(bool on);
    void enable_widgets76(bool on);

    CustomRectItem *cell(int number) const { return cells[number - 1]; }
    ParametersFilterWgt *filter() const { return filter_wgt; }
    QTableWidget *apertures() const { return table; }
    QComboBox *voltage_units() const { return voltage_unit; }
    QComboBox *power_units() const { return power_unit; }

public slots:
    void btn_check_all_clicked();
    void btn_uncheck_all_clicked();
    void load_iec_from_file();
    void save_iec_to_file();

private:
    void apply(const iec_file::Data &data);

    Version_Communication_Soft version;
    QDoubleSpinBox *coeff_i = nullptr;
    QDoubleSpinBox *coeff_u = nullptr;
    settings_ui::KeptReal kept_coeff_i;
    settings_ui::KeptReal kept_coeff_u;
    QComboBox *voltage_unit = nullptr;
    QComboBox *power_unit = nullptr;
    settings_ui::KeptValue kept_power; // the power unit: the byte's bits 1 to 7
    QTableWidget *table = nullptr;
    QGraphicsScene *scene = nullptr;
    QGraphicsView *view = nullptr;
    std::vector<CustomRectItem *> cells;
    QPushButton *btn_check_all = nullptr;
    QPushButton *btn_uncheck_all = nullptr;
    ParametersFilterWgt *filter_wgt = nullptr;
};
