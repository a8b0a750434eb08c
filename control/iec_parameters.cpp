/*
 * Builds the block of IEC 104 widgets and moves its values between those widgets, 64-bit masks, a
 * units byte and a JSON file. Ratios and the power unit from the meter pass through
 * settings_ui::show_kept, so that a value the widget cannot display can still be written back. A
 * file goes through iec_file::read into a Data and on to apply; saving collects the widget values
 * into a Data for iec_file::write. The constructor has to create the table rows and all 64 cells
 * first, because the getters and setters index them. Firmware versions only enable or disable
 * widgets, never change values.
 */
#include "control/iec_parameters.h"

#include "control/parameters_filter_wgt.h"
#include "core/message_boxes.h"
#include "core/save_file.h"
#include "core/spinboxdelegate.h"

#include <QBrush>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Rows 0 to 4 are also the aperture keys in the file and the order of the group names in
// load_default_params, so that list must have this many entries.
constexpr int aperture_rows = 5;
constexpr int cells_per_row = 16;
// Cells are 50 wide and 55 apart. A row ends at 5 + 55 * 15 + 50 = 880 and the fourth row at 5 +
// 55 * 3 + 50 = 220, so all 64 fit the scene of 890 by 230.
constexpr int cell_step = 55;
constexpr int cell_margin = 5;
constexpr qint64 max_file_bytes = 64 * 1024;

const char *const ts_inv_key = "ts_inv";
const char *const send_key = "send_to_scada";

// The exact integer text of a top-level mask; QJsonDocument keeps numbers as doubles, which cannot hold all 64 bits.
bool mask_from_text(const QByteArray &text, const char *key, uint64_t &mask)
{
    // A comma or closing brace must follow the digits, so 1.8e19 and -5 do not match and are left
    // to the number branch of mask_of.
    const QRegularExpression re(QStringLiteral("\"%1\"\\s*:\\s*([0-9]+)\\s*[,}]").arg(QLatin1String(key)));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(text));
    if (!m.hasMatch())
        return false;
    bool ok = false;
    // Digits beyond 2^64 - 1 clear ok: 18446744073709551616 returns false here, and mask_of then
    // makes all ones of it.
    mask = m.captured(1).toULongLong(&ok);
    return ok;
}

// A mask of the file: its integer text when it has one; otherwise the number, as a JSON writer of doubles stores a
// 64-bit value, taken as the nearest mask (all ones from 2^64 on); a missing or non-numeric value is 0.
uint64_t mask_of(const QByteArray &text, const QJsonObject &o, const char *key)
{
    uint64_t mask = 0;
    if (mask_from_text(text, key, mask))
        return mask;
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return 0;
    const double d = std::nearbyint(v.toDouble());
    if (!(d > 0))
        return 0;
    // Converting a double of 2^64 or more to uint64_t is undefined, so it is caught first. The
    // mask of all ones needs this: stored as a double, 18446744073709551615 rounds up to 2^64.
    if (d >= 18446744073709551616.0)
        return ~uint64_t(0);
    return uint64_t(d);
}

} // namespace

// ============================================================================================== cell

CustomRectItem::CustomRectItem(QGraphicsItem *parent) : QGraphicsRectItem(0, 0, 50, 50, parent)
{
    label = new QGraphicsSimpleTextItem(this);
    label->setBrush(Qt::black);
    set_checked(false);
}

// The state changes only here, which keeps flag and colour in step; setBrush also schedules the
// repaint.
void CustomRectItem::set_checked(bool on)
{
    checked = on;
    setBrush(QBrush(QColor(on ? "lightgreen" : "lightgray")));
}

void CustomRectItem::setText(const QString &text)
{
    label->setText(text);
    label->setPos(30, 30);
}

void CustomRectItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    QGraphicsRectItem::paint(painter, option, widget);
}

// The button is not looked at, so any mouse button toggles the cell. Qt passes a double click here
// too by default, so a double click toggles twice and leaves the cell as it was.
void CustomRectItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsRectItem::mousePressEvent(event);
    set_checked(!checked);
}

// ============================================================================================== file

namespace iec_file {

// Works in two passes: the masks enter the object as marker strings, and in the finished text each
// marker is replaced together with its quotes. For a mask of 5 the value "@ts_inv@" thus becomes
// the bare number 5.
QByteArray write(const Data &data)
{
    QJsonObject apertures;
    for (const auto &row : data.apertures) {
        QJsonObject pair;
        pair.insert(QStringLiteral("delta"), double(row.second.first));
        pair.insert(QStringLiteral("percent"), double(row.second.second));
        apertures.insert(QString::number(row.first), pair);
    }
    QJsonObject o;
    o.insert(QStringLiteral("coeff_transformI"), double(data.coeff_transform_i));
    o.insert(QStringLiteral("coeff_transformU"), double(data.coeff_transform_u));
    o.insert(QStringLiteral("UP_units"), int(data.units));
    o.insert(QLatin1String(ts_inv_key), QStringLiteral("@ts_inv@"));
    o.insert(QStringLiteral("apertures"), apertures);
    o.insert(QLatin1String(send_key), QStringLiteral("@send@"));
    QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Indented);
    // The masks go in as integer text, all 64 bits exact.
    text.replace("\"@ts_inv@\"", QByteArray::number(qulonglong(data.ts_inv)));
    text.replace("\"@send@\"", QByteArray::number(qulonglong(data.send_to_scada)));
    return text;
}

// Text that is not a JSON object, units that do not fit a byte and an incomplete aperture fail the
// whole file. Missing apertures mean no rows, and keys that are not a row from 0 to 4, such as "7"
// or "x", are skipped.
bool read(const QByteArray &text, Data &data, QString &error)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        error = QObject::tr("Файл не является файлом параметров МЭК 104 (JSON).");
        return false;
    }
    const QJsonObject o = doc.object();
    // Files of earlier versions lack keys (the send mask came with firmware 7.6): a missing or non-numeric key
    // reads as 0.
    Data out;
    out.ts_inv = mask_of(text, o, ts_inv_key);
    out.send_to_scada = mask_of(text, o, send_key);
    const double units = o.value(QStringLiteral("UP_units")).toDouble();
    // 256, -1 and 2.5 are refused. The range is tested before the cast, since casting a double
    // that int cannot hold is undefined.
    if (units < 0 || units > 255 || units != double(int(units))) {
        error = QObject::tr("Неверное значение \"UP_units\".");
        return false;
    }
    out.units = unsigned(units);
    // A missing ratio replaces the default 1 of Data with 0; apply then gives 0 to a box that
    // starts at 1, so the box shows 1.
    out.coeff_transform_i = float(o.value(QStringLiteral("coeff_transformI")).toDouble());
    out.coeff_transform_u = float(o.value(QStringLiteral("coeff_transformU")).toDouble());
    const QJsonObject rows = o.value(QStringLiteral("apertures")).toObject();
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        bool ok = false;
        const int row = it.key().toInt(&ok);
        if (!ok || row < 0 || row >= aperture_rows)
            continue;
        const QJsonObject pair = it.value().toObject();
        if (!it.value().isObject() || !pair.value(QStringLiteral("delta")).isDouble() ||
            !pair.value(QStringLiteral("percent")).isDouble()) {
            error = QObject::tr("Неверная апертура \"%1\".").arg(it.key());
            return false;
        }
        out.apertures[row] = {float(pair.value(QStringLiteral("delta")).toDouble()),
                              float(pair.value(QStringLiteral("percent")).toDouble())};
    }
    data = out;
    return true;
}

} // namespace iec_file

// ============================================================================================== block

IEC_Parameters::IEC_Parameters(QWidget *parent) : QWidget(parent)
{
    auto *title = new QLabel(tr("Параметры МЭК 104"), this);
    QFont bold = title->font();
    bold.setWeight(75);
    title->setFont(bold);
    // The ratio boxes take whole numbers from 1 to 1000. A meter ratio such as 0.5 or 2.5 cannot
    // stand in them, which is why each has a kept value beside it.
    const auto ratio_box = [this] {
        auto *box = new QDoubleSpinBox(this);
        box->setRange(1, 1000);
        box->setSingleStep(1);
        box->setDecimals(0);
        box->setMinimumWidth(100);
        return box;
    };
    coeff_i = ratio_box();
    coeff_i->setObjectName(QStringLiteral("spb_coeff_i"));
    coeff_u = ratio_box();
    coeff_u->setObjectName(QStringLiteral("spb_coeff_u"));
    // The item data, not the list position, carries the code: bit 0 of the units byte here, the
    // bits above it in the power list.
    voltage_unit = new QComboBox(this);
    voltage_unit->addItem(tr("Вольт"), 0);
    voltage_unit->addItem(tr("Киловольт"), 1);
    power_unit = new QComboBox(this);
    power_unit->setObjectName(QStringLiteral("power_unit"));
    const QString dot(QChar(0x00B7));
    power_unit->addItem(QStringLiteral("Вт (вар, В") + dot + QStringLiteral("А)"), 0);
    power_unit->addItem(QStringLiteral("кВт (Квар, КВ") + dot + QStringLiteral("А)"), 1);
    power_unit->addItem(QStringLiteral("МВт (Мвар, МВ") + dot + QStringLiteral("А)"), 2);

    auto *grid = new QGridLayout;
    grid->addWidget(title, 0, 0);
    grid->addWidget(new QLabel(tr("Коэффициент трансформации по току (ioa: 1042)"), this), 1, 0);
    grid->addWidget(coeff_i, 1, 1);
    grid->addWidget(settings_ui::keep_spin_box(kept_coeff_i, coeff_i, this, "note_spb_coeff_i"), 1, 2);
    grid->addWidget(new QLabel(tr("Коэффициент трансформации по напряжению (ioa: 1043)"), this), 2, 0);
    grid->addWidget(coeff_u, 2, 1);
    grid->addWidget(settings_ui::keep_spin_box(kept_coeff_u, coeff_u, this, "note_spb_coeff_u"), 2, 2);
    grid->addWidget(new QLabel(tr("Единица измерения напряжений для отправки в СКАДу:"), this), 3, 0);
    grid->addWidget(voltage_unit, 3, 1);
    grid->addWidget(new QLabel(tr("Единица измерения мощности для отправки в СКАДу:"), this), 4, 0);
    grid->addWidget(power_unit, 4, 1);
    grid->addWidget(settings_ui::keep_list(kept_power, power_unit, this, "note_power_unit"), 4, 2);
    grid->setColumnStretch(5, 1);

    table = new QTableWidget(this);
    table->setFixedSize(500, 230);
    load_default_params();

    scene = new QGraphicsScene(0, 0, 890, 230, this);
    view = new QGraphicsView(scene, this);
    // Cell k stands for bit k - 1 of the mask. Cell 17 has 16 / 16 = 1 as its row and 16 % 16 = 0
    // as its column, so it lands at x 5, y 60.
    for (int k = 1; k <= cell_count; ++k) {
        auto *item = new CustomRectItem;
        item->setPos(cell_margin + cell_step * ((k - 1) % cells_per_row),
                     cell_margin + cell_step * ((k - 1) / cells_per_row));
        item->setText(QString::number(k));
        // The scene owns the item from here on; cells only keeps pointers, in number order, for
        // access by index.
        scene->addItem(item);
        cells.push_back(item);
    }
    btn_check_all = new QPushButton(tr("Инвертировать все"), this);
    btn_uncheck_all = new QPushButton(tr("Снять инвертирование со всех"), this);
    connect(btn_check_all, &QPushButton::clicked, this, &IEC_Parameters::btn_check_all_clicked);
    connect(btn_uncheck_all, &QPushButton::clicked, this, &IEC_Parameters::btn_uncheck_all_clicked);

    auto *note = new QTextEdit(this);
    note->setReadOnly(true);
    note->setPlainText(QStringLiteral("ВНИМАНИЕ!\nАпертуры задаются относительно величины последних переданных "
                                      "параметров с учетом КТТ и КТН!"));
    QPalette palette = note->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    note->setPalette(palette);

    filter_wgt = new ParametersFilterWgt(this);
    auto *load = new QPushButton(tr("Загрузить из файла"), this);
    load->setObjectName(QStringLiteral("btn_load_iec"));
    auto *save = new QPushButton(tr("Сохранить в файл"), this);
    save->setObjectName(QStringLiteral("btn_save_iec"));
    connect(load, &QPushButton::clicked, this, &IEC_Parameters::load_iec_from_file);
    connect(save, &QPushButton::clicked, this, &IEC_Parameters::save_iec_to_file);

    auto *inv_box = new QVBoxLayout;
    inv_box->addWidget(new QLabel(tr("Инверсия ТС"), this));
    inv_box->addWidget(view);
    inv_box->addStretch();
    auto *ap_box = new QVBoxLayout;
    ap_box->addWidget(new QLabel(tr("Настройки апертур"), this));
    ap_box->addWidget(table);
    ap_box->addStretch();
    auto *note_box = new QVBoxLayout;
    note_box->addWidget(new QLabel(QString(), this));
    note_box->addWidget(note);
    auto *middle = new QHBoxLayout;
    middle->addLayout(inv_box);
    middle->addLayout(ap_box);
    middle->addLayout(note_box);
    middle->addStretch();
    auto *inv_buttons = new QHBoxLayout;
    inv_buttons->addWidget(btn_uncheck_all);
    inv_buttons->addWidget(btn_check_all);
    inv_buttons->addStretch();
    auto *filter_row = new QHBoxLayout;
    filter_row->addWidget(filter_wgt);
    filter_row->addStretch();
    auto *file_row = new QHBoxLayout;
    file_row->addWidget(load);
    file_row->addWidget(save);
    file_row->addStretch();
    auto *v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addLayout(middle);
    v->addLayout(inv_buttons);
    v->addLayout(filter_row);
    v->addLayout(file_row);
    v->addStretch();
}

namespace {

// An aperture cell keeps the value it was set to beside its text, which has six decimals: while the cell still holds
// that very text (an edit stores the editor's number, a file load sets the cell anew) it gives the value back whole.
constexpr int kept_text_role = Qt::UserRole;
constexpr int kept_value_role = Qt::UserRole + 1;

void set_aperture_cell(QTableWidgetItem *item, float value)
{
    const QString text = QString::number(double(value), 'f', 6);
    item->setText(text);
    item->setData(kept_text_role, text);
    item->setData(kept_value_role, value);
    // Tests whether six decimals give this float back. For 0.0000001 the text is 0.000000, which
    // reads as 0, so the tooltip shows the value in nine significant digits, enough to tell any
    // two floats apart.
    const bool shown = text.toFloat() == value;
    item->setToolTip(shown ? QString()
                           : settings_ui::out_of_range_text() + QStringLiteral(": ") +
                                 QString::number(double(value), 'g', 9));
}

// An edit leaves the two kept roles as they were, so the comparison fails and the new content is
// parsed. The initial "0.0" cells have no kept text and are parsed as well. A null item counts as
// 0.
float aperture_cell_value(const QTableWidgetItem *item)
{
    if (!item)
        return 0;
    // The type matters as well as the text. A kept 0.1234567 is displayed as 0.123457; if the
    // editor then stores the number 0.123457, its string is the same, and only the type shows that
    // the cell was edited.
    const QVariant data = item->data(Qt::EditRole);
    if (data.userType() == QMetaType::QString && data.toString() == item->data(kept_text_role).toString())
        return item->data(kept_value_role).toFloat();
    // Text that is no number counts as 0.
    return data.toString().toFloat();
}

} // namespace

// Puts the table back to zeros. clear() deletes the old items together with their kept values and
// tooltips, so this serves the constructor and any later reset alike.
void IEC_Parameters::load_default_params()
{
    table->clear();
    table->setRowCount(aperture_rows);
    table->setColumnCount(3);
    table->setHorizontalHeaderLabels({tr("Группа параметров"), QString(QChar(0x0394)), QStringLiteral("%")});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    const QStringList groups{tr("Токи"), tr("Напряжения"), tr("Коэффициенты мощности"), tr("Частота"), tr("Мощность")};
    for (int row = 0; row < aperture_rows; ++row) {
        auto *name = new QTableWidgetItem(groups.at(row));
        name->setTextAlignment(Qt::AlignCenter);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, 0, name);
        for (int column = 1; column <= 2; ++column) {
            auto *value = new QTableWidgetItem(QStringLiteral("0.0"));
            value->setTextAlignment(Qt::AlignCenter);
            table->setItem(row, column, value);
        }
    }
    // A view does not take ownership of its delegates, so the table is passed as their parent and
    // deletes them.
    table->setItemDelegateForColumn(1, new DoubleSpinBoxDelegate(-1000000, 1000000, 0.001, table));
    table->setItemDelegateForColumn(2, new DoubleSpinBoxDelegate(0, 1000, 0.01, table));
}

// Meant for values from the meter, which have to reach kept_coeff_i as well as the box; apply sets
// the box directly instead.
void IEC_Parameters::set_coeff_transform_I_ioa_1042(float value)
{
    settings_ui::show_kept(coeff_i, kept_coeff_i, double(value));
}
void IEC_Parameters::set_coeff_transform_U_ioa_1043(float value)
{
    settings_ui::show_kept(coeff_u, kept_coeff_u, double(value));
}
// With 2.5 from the meter and no edit this gives 2.5, while get_coeff_transform_I_ioa_1042 gives
// the whole number in the box.
float IEC_Parameters::ratio_i_to_write() const
{
    return float(kept_coeff_i.value(coeff_i->value()));
}
float IEC_Parameters::ratio_u_to_write() const
{
    return float(kept_coeff_u.value(coeff_u->value()));
}
float IEC_Parameters::get_coeff_transform_I_ioa_1042() const
{
    return float(coeff_i->value());
}
float IEC_Parameters::get_coeff_transform_U_ioa_1043() const
{
    return float(coeff_u->value());
}

void IEC_Parameters::set_delta_percent(int row, float delta, float percent)
{
    if (row < 0 || row >= table->rowCount())
        return;
    set_aperture_cell(table->item(row, 1), delta);
    set_aperture_cell(table->item(row, 2), percent);
}

// Needs no range check: for a row outside the table item() returns null, which aperture_cell_value
// turns into 0.
std::pair<float, float> IEC_Parameters::get_delta_percent(int row) const
{
    return {aperture_cell_value(table->item(row, 1)), aperture_cell_value(table->item(row, 2))};
}

int IEC_Parameters::get_delta_percent_tbl_row_count() const
{
    return table->rowCount();
}

// Bit 0 is the voltage unit, bits 1 to 7 the power unit. Byte 5 is binary 101: voltage 1
// (kilovolts) and power 5 >> 1 = 2 (megawatts).
void IEC_Parameters::set_units(uint8_t units)
{
    voltage_unit->setCurrentIndex(voltage_unit->findData(units & 1));
    // The power unit is the rest of the byte: a value the list does not hold is kept as the meter's.
    settings_ui::show_kept(power_unit, kept_power, units >> 1);
}

// Reverses set_units: 1 + 2 * 2 is 5 again. Byte 9 holds power unit 4, which the list lacks;
// kept_power supplies it until the list is edited, and 1 + 2 * 4 gives 9.
int IEC_Parameters::get_units() const
{
    return voltage_unit->currentData().toInt() + 2 * int(kept_power.value(settings_ui::list_value(power_unit)));
}

uint64_t IEC_Parameters::get_invert_telesignalisation() const
{
    uint64_t mask = 0;
    // Bit k belongs to the cell labelled k + 1. The one is widened before the shift, since
    // shifting an int by 32 or more is undefined; cells 1 and 33 give 0x100000001.
    for (int k = 0; k < cell_count; ++k)
        if (cells[size_t(k)]->is_checked())
            mask |= uint64_t(1) << k;
    return mask;
}

void IEC_Parameters::set_invert_telesignalisation(uint64_t mask)
{
    for (int k = 0; k < cell_count; ++k)
        cells[size_t(k)]->set_checked((mask >> k) & 1u);
}

uint64_t IEC_Parameters::get_sending_parameters() const
{
    return filter_wgt->get_parameters_filter();
}

void IEC_Parameters::set_sending_parameters(uint64_t mask)
{
    filter_wgt->set_parameters_filter(mask);
}

// The limits are tested separately: 7.4 enables the ratios, apertures, inversion and voltage unit
// but not the power unit or the filter. An older version set later disables again what a newer one
// enabled.
void IEC_Parameters::set_version_communication_soft(Version_Communication_Soft v)
{
    version = v;
    enable_widgets(v >= Version_Communication_Soft{7, 3});
    enable_widgets75(v >= Version_Communication_Soft{7, 5});
    enable_widgets76(v >= Version_Communication_Soft{7, 6});
}

// Disabled widgets keep their contents and the getters ignore the enabled state, so the values
// here still go into a saved file.
void IEC_Parameters::enable_widgets(bool on)
{
    coeff_i->setEnabled(on);
    coeff_u->setEnabled(on);
    table->setEnabled(on);
    view->setEnabled(on);
    btn_check_all->setEnabled(on);
    btn_uncheck_all->setEnabled(on);
    voltage_unit->setEnabled(on);
}

void IEC_Parameters::enable_widgets75(bool on)
{
    power_unit->setEnabled(on);
}

void IEC_Parameters::enable_widgets76(bool on)
{
    filter_wgt->setEnabled(on);
}

// All ones marks each cell whatever its state was, so a second click changes nothing.
void IEC_Parameters::btn_check_all_clicked()
{
    set_invert_telesignalisation(~uint64_t(0));
}

void IEC_Parameters::btn_uncheck_all_clicked()
{
    set_invert_telesignalisation(0);
}

void IEC_Parameters::apply(const iec_file::Data &data)
{
    // Values from a file are the engineer's, not the meter's.
    coeff_i->setValue(double(data.coeff_transform_i));
    // The box limits what it is given: 1500 becomes 1000, and a fraction is rounded to a whole
    // number.
    coeff_u->setValue(double(data.coeff_transform_u));
    // set_units is not called, because it would hand the file's power unit to kept_power as a
    // value of the meter.
    const auto units = uint8_t(data.units & 0xFF);
    voltage_unit->setCurrentIndex(voltage_unit->findData(units & 1));
    // A power unit of 3 or more is not in the list; the list and kept_power then stay as they are,
    // while the rest of the file is still applied.
    const int power = power_unit->findData(units >> 1);
    if (power >= 0) {
        power_unit->setCurrentIndex(power);
        // setCurrentIndex sends no change signal when the index is already current, so kept_power
        // is told of the edit directly.
        kept_power.edit();
    }
    set_invert_telesignalisation(data.ts_inv);
    // Rows missing from the file keep their present values.
    for (const auto &row : data.apertures)
        set_delta_percent(row.first, row.second.first, row.second.second);
    set_sending_parameters(data.send_to_scada);
}

void IEC_Parameters::load_iec_from_file()
{
    const QString name =
        MessageBoxes::open_file_name(this, tr("Открыть файл"), QDir::currentPath(), QStringLiteral("*.json"));
    if (name.isEmpty())
        return;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // A parameter file is a few hundred bytes; anything far larger is not one.
    const QByteArray text = file.read(max_file_bytes + 1);
    file.close();
    iec_file::Data data;
    QString error;
    // The size is tested first, so text cut off at the limit is never parsed. The error then stays
    // empty, which selects the size message; read itself sets an error whenever it fails.
    if (text.size() > max_file_bytes || !iec_file::read(text, data, error)) {
        MessageBoxes::warning(nullptr, tr("Загрузка параметров МЭК 104"),
                              error.isEmpty() ? tr("Файл слишком велик для файла параметров.") : error);
        return;
    }
    apply(data);
}

void IEC_Parameters::save_iec_to_file()
{
    iec_file::Data data;
    // The file gets the numbers displayed in the boxes, not the ratios to write, so a kept meter
    // ratio of 2.5 is saved as the whole number shown.
    data.coeff_transform_i = get_coeff_transform_I_ioa_1042();
    data.coeff_transform_u = get_coeff_transform_U_ioa_1043();
    data.units = unsigned(get_units());
    data.ts_inv = get_invert_telesignalisation();
    for (int row = 0; row < get_delta_percent_tbl_row_count(); ++row)
        data.apertures[row] = get_delta_percent(row);
    data.send_to_scada = get_sending_parameters();
    const QString name =
        MessageBoxes::save_file_name(this, tr("Сохранить в файл"), QDir::currentPath(), QStringLiteral("*.json"));
    if (name.isEmpty())
        return;
    // Written beside the old file and renamed over it only when complete: a failed write leaves the old file whole.
    QString reason;
    if (!save_file::write(name, iec_file::write(data), &reason)) {
        MessageBoxes::critical(nullptr, tr("Сохранение параметров МЭК 104"),
                               tr("Не удалось сохранить файл %1: %2").arg(name, reason));
    }
}
