/*
 * Shows a group reading as a grid and exports it to XLSX. The constructor builds the table once
 * with its parameter rows; set_list_meters() then lays out a column per meter, and
 * set_meter_number_for_exchange() names the meter whose answers follow. The value slots turn an
 * answer into text or a number and pass it with its OBIS code to write_value(), which drops it
 * when no meter is being read. Failures are written straight into the model under a given meter
 * number, so they do not depend on the meter being read. The export walks the same rows and
 * columns and stops at the first failed write.
 */
#include "reading/group_meters_wgt.h"

#include "core/message_boxes.h"
#include "core/xlsx_writer.h"

#include "reading/group_meters_table_model.h"
#include "reading/reading_log.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QStyle>
#include <QTableView>
#include <QToolBar>

#include <algorithm>

// A hash keeps no order, so the rows of the grid follow row_order and only the names come from
// here. A code needs an entry in both tables to get a row; values for a code without a row are
// ignored by the model.
const QHash<QString, QString> obis_codes = {
    {QStringLiteral("0.0.96.1.0.255"), QStringLiteral("Серийный номер счетчика")},
    {QStringLiteral("0.0.96.1.1.255"), QStringLiteral("Тип счетчика")},
    {QStringLiteral("0.0.96.1.2.255"), QStringLiteral("Версия метрологического ПО")},
    {QStringLiteral("0.0.96.1.3.255"), QStringLiteral("Версия коммуникационного ПО")},
    {QStringLiteral("1.0.0.4.2.255"), QStringLiteral("Коэффициент трансформации по току")},
    {QStringLiteral("1.0.0.4.3.255"), QStringLiteral("Коэффициент трансформации по напряжению")},
    {QStringLiteral("0.0.96.1.4.255"), QStringLiteral("Дата выпуска счетчика")},
    {QStringLiteral("0.0.1.0.0.255"), QStringLiteral("Системное время")},
    {QStringLiteral("1.0.1.7.0.255"), QStringLiteral("Активная мощностьб Вт")},
    {QStringLiteral("1.0.1.8.0.255"), QStringLiteral("Активная энергия общая, кВт.ч")},
    {QStringLiteral("1.0.1.8.1.255"), QStringLiteral("Активная энергия Т1, кВт.ч")},
    {QStringLiteral("1.0.1.8.2.255"), QStringLiteral("Активная энергия Т2, кВт.ч")},
    {QStringLiteral("1.0.1.8.3.255"), QStringLiteral("Активная энергия Т3, кВт.ч")},
    {QStringLiteral("1.0.1.8.4.255"), QStringLiteral("Активная энергия Т4, кВт.ч")},
    {QStringLiteral("1.0.11.7.0.255"), QStringLiteral("Ток, А")},
    {QStringLiteral("1.0.3.8.0.255"), QStringLiteral("Реактивная энергия (импорт), Вар.ч")},
    {QStringLiteral("1.0.4.8.0.255"), QStringLiteral("Реактивная энергия (экспорт), Вар.ч")},
    {QStringLiteral("1.0.0.8.4.255"), QStringLiteral("Интервал профиля нагрузки, мин")},
};

namespace {

// Order of the grid's rows.
const char *const row_order[] = {
    "0.0.96.1.0.255", "0.0.96.1.1.255", "0.0.96.1.2.255", "0.0.96.1.3.255", "1.0.0.4.2.255", "1.0.0.4.3.255",
    "0.0.96.1.4.255", "0.0.1.0.0.255",  "1.0.1.7.0.255",  "1.0.1.8.0.255",  "1.0.1.8.1.255", "1.0.1.8.2.255",
    "1.0.1.8.3.255",  "1.0.1.8.4.255",  "1.0.11.7.0.255", "1.0.3.8.0.255",  "1.0.4.8.0.255", "1.0.0.8.4.255",
};

// The serial-number cell also carries the outcome of a meter: no connection, a refusal or a number
// that differs from the one asked for.
const QString obis_serial = QStringLiteral("0.0.96.1.0.255");
const QString obis_type = QStringLiteral("0.0.96.1.1.255");

} // namespace

// The order matters: the toolbar takes the action made before it, and the table view must exist
// before it becomes the central widget.
GroupMetersWgt::GroupMetersWgt(QWidget *parent) : QMainWindow(parent, Qt::WindowFlags())
{
    // The file question sits behind a function so that it can be replaced, which lets an export
    // run without a dialog.
    file_name_provider = [](QWidget *page) {
        return MessageBoxes::save_file_name(page, tr("Сохранить в файл"), QString(), QStringLiteral("*.xlsx"));
    };
    create_actions();
    create_toolbar();
    create_table();
    setCentralWidget(table_view);
}

// The model is created without a parent, so no QObject owns it and it is deleted here. The view is
// a child of this window and goes later, in the base destructor.
GroupMetersWgt::~GroupMetersWgt()
{
    delete table_model;
}

void GroupMetersWgt::create_actions()
{
    action_save = new QAction(QIcon(QStringLiteral(":icons/excel_office32.png")), tr("Сохранить в Excel"), this);
    connect(action_save, &QAction::triggered, this, &GroupMetersWgt::save_to_excel);
}

void GroupMetersWgt::create_toolbar()
{
    tool_bar = new QToolBar(this);
    QFont font = tool_bar->font();
    font.setPointSize(10);
    tool_bar->setFont(font);
    tool_bar->setFloatable(false);
    tool_bar->setMovable(false);
    tool_bar->addAction(action_save);
    addToolBar(Qt::TopToolBarArea, tool_bar);
}

void GroupMetersWgt::create_table()
{
    table_view = new QTableView(this);
    table_model = new GroupMetersTableModel();
    GroupMetersTableModel::ParameterRows rows;
    for (const char *code : row_order) {
        const QString obis = QString::fromLatin1(code);
        const auto it = obis_codes.constFind(obis);
        // A code without a name is skipped and leaves no empty row.
        if (it != obis_codes.constEnd())
            rows.append(qMakePair(obis, it.value()));
    }
    table_model->set_parameters_rows(rows);
    table_view->setModel(table_model);
    // Sizes are set, not fitted to every section's contents on each change: with a group of thousands of meters
    // that alone freezes the window.
    table_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The widths are fitted once, after the rows are in the model, and remembered because every
    // new meter list resets the header.
    table_view->resizeColumnToContents(0);
    table_view->resizeColumnToContents(1);
    fixed_widths[0] = table_view->columnWidth(0);
    fixed_widths[1] = table_view->columnWidth(1);
}

// Gives all meter columns one default width from the widest number in the header's font. With a
// widest number of 80 pixels and a margin of 4, the width is 80 + 20 + 16 = 116, unless the
// header's minimum is larger. An empty list leaves just the margins or that minimum.
void GroupMetersWgt::size_columns(const std::vector<unsigned int> &meters)
{
    QHeaderView *header = table_view->horizontalHeader();
    const QFontMetrics metrics(header->font());
    int widest = 0;
    for (unsigned int meter : meters)
        widest = std::max(widest, metrics.horizontalAdvance(QString::number(meter)));
    // Room for the bold face of the meter being read and the section's margins.
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    header->setDefaultSectionSize(std::max(header->minimumSectionSize(), widest + widest / 4 + 4 * margin));
}

void GroupMetersWgt::write_value(const QString &obis, const QVariant &value)
{
    // Values belong to the grid only while a group reading reads one of its meters.
    if (meter_being_read == 0)
        return;
    // The model finds the row by the code text; an unknown code changes nothing.
    table_model->set_param_value(meter_being_read, obis, value);
    // Only the column written is fitted again.
    const int column = table_model->find_column_meter(meter_being_read);
    // The column is -1 when the meter being read is not in the list shown, and then there is
    // nothing to fit.
    if (column >= 0)
        table_view->resizeColumnToContents(column);
}

// The default width is set before the model is reset, because the sections made by the reset take
// it. The reset also gives the two fixed columns that default, so their remembered widths are put
// back afterwards.
void GroupMetersWgt::set_list_meters(const std::vector<unsigned int> &meters)
{
    size_columns(meters);
    table_model->add_meters_to_column(meters);
    table_view->setColumnWidth(0, fixed_widths[0]);
    table_view->setColumnWidth(1, fixed_widths[1]);
}

// The number is kept in two places that must agree: here it decides whether values are accepted,
// in the model it picks the bold header. Zero means that no meter is being read.
void GroupMetersWgt::set_meter_number_for_exchange(unsigned int meter)
{
    meter_being_read = meter;
    table_model->set_current_filling_meter_number(meter);
}

// Compares the number the meter reports with the one asked for. For meter 123, the answer "123"
// stores the number 123, while "124" stores a text saying that the number is another one, with 124
// after it. An answer that is no decimal number counts as 0 and is shown as another number too.
void GroupMetersWgt::set_serial_number_from_meter(const QByteArray &serial)
{
    bool ok = false;
    uint number = serial.toUInt(&ok);
    if (!ok)
        number = 0;
    if (number == meter_being_read)
        write_value(obis_serial, QVariant(number));
    else
        write_value(obis_serial, tr("Другой номер: ") + QString::number(number));
}

void GroupMetersWgt::set_type_phase_meter(Meter_type type)
{
    QString text;
    switch (type) {
    case METER_TYPE_1PH:
        text = tr("Однофазный");
        break;
    case METER_TYPE_3PH:
        text = tr("Трехфазный");
        break;
    case METER_TYPE_UNKNOWN:
        text = tr("Не определен");
        break;
    default:
        text = QStringLiteral("Unknown");
        break;
    }
    // set_meter_phase_build_Types() writes the same cell, so whichever of the two is called last
    // is what the grid shows.
    write_value(obis_type, text);
}

// Makes a short type code of the phase part, a dot and the build number: a three-phase meter with
// build type 2 gives "3.2".
void GroupMetersWgt::set_meter_phase_build_Types(Meter_Phase_Build_Types types)
{
    QString part;
    switch (types.meter_type) {
    case METER_TYPE_1PH:
        part = tr("1");
        break;
    case METER_TYPE_3PH:
        part = tr("3");
        break;
    case METER_TYPE_UNKNOWN:
        part = tr("0");
        break;
    default:
        part = QStringLiteral("Unknown");
        break;
    }
    write_value(obis_type, part + QLatin1Char('.') + QString::number(int(types.build_type)));
}

// The bytes are stored as they came; the export turns them into text through QVariant, which reads
// them as UTF-8.
void GroupMetersWgt::set_version_metrologic_soft(const QByteArray &version)
{
    write_value(QStringLiteral("0.0.96.1.2.255"), version);
}

void GroupMetersWgt::set_version_communication_soft_raw(const QByteArray &version)
{
    write_value(QStringLiteral("0.0.96.1.3.255"), version);
}

// This slot and the similar ones below store the text as it is given, with no parsing or unit
// conversion; each differs only in the OBIS code that picks the row.
void GroupMetersWgt::set_coeff_transform_current(const QString &text)
{
    write_value(QStringLiteral("1.0.0.4.2.255"), text);
}
void GroupMetersWgt::set_coeff_transform_voltage(const QString &text)
{
    write_value(QStringLiteral("1.0.0.4.3.255"), text);
}
void GroupMetersWgt::set_date_of_manufacture(const QString &text)
{
    write_value(QStringLiteral("0.0.96.1.4.255"), text);
}

// The time is stored as formatted text, so the grid and the workbook show the same digits whatever
// the system's locale. An invalid date gives an empty text.
void GroupMetersWgt::set_meter_date_time(const QDateTime &date_time)
{
    write_value(QStringLiteral("0.0.1.0.0.255"), date_time.toString(QStringLiteral("dd.MM.yyyy HH.mm.ss")));
}

void GroupMetersWgt::set_active_power(const QString &text)
{
    write_value(QStringLiteral("1.0.1.7.0.255"), text);
}
void GroupMetersWgt::set_amperage(const QString &text)
{
    write_value(QStringLiteral("1.0.11.7.0.255"), text);
}
void GroupMetersWgt::set_active_total_energy(const QString &text)
{
    write_value(QStringLiteral("1.0.1.8.0.255"), text);
}
void GroupMetersWgt::set_active_energy_T1(const QString &text)
{
    write_value(QStringLiteral("1.0.1.8.1.255"), text);
}
void GroupMetersWgt::set_active_energy_T2(const QString &text)
{
    write_value(QStringLiteral("1.0.1.8.2.255"), text);
}
void GroupMetersWgt::set_active_energy_T3(const QString &text)
{
    write_value(QStringLiteral("1.0.1.8.3.255"), text);
}
void GroupMetersWgt::set_active_energy_T4(const QString &text)
{
    write_value(QStringLiteral("1.0.1.8.4.255"), text);
}
void GroupMetersWgt::set_reactive_energy_import(const QString &text)
{
    write_value(QStringLiteral("1.0.3.8.0.255"), text);
}
void GroupMetersWgt::set_reactive_energy_export(const QString &text)
{
    write_value(QStringLiteral("1.0.4.8.0.255"), text);
}

// Kept as an int, so the cell holds a number until the export turns it into text.
void GroupMetersWgt::set_interval_power_profile(unsigned short minutes)
{
    write_value(QStringLiteral("1.0.0.8.4.255"), QVariant(int(minutes)));
}

// These meters are not the one being read, so the text goes to the model directly; write_value()
// would put it in the wrong column or drop it.
void GroupMetersWgt::set_no_connection_meters(const std::vector<unsigned int> &meters)
{
    for (unsigned int meter : meters)
        table_model->set_param_value(meter, obis_serial, tr("Нет связи"));
    // After this, values that still arrive are ignored until a new meter is named.
    set_meter_number_for_exchange(0);
}

// Takes the meter explicitly, so it works whether or not that meter is the one being read. The
// column is fitted to the word only if the meter is in the grid.
void GroupMetersWgt::set_meter_refused(unsigned int meter, const QString &word)
{
    table_model->set_param_value(meter, obis_serial, word);
    const int column = table_model->find_column_meter(meter);
    if (column >= 0)
        table_view->resizeColumnToContents(column);
}

void GroupMetersWgt::handle_end_of_read_meters()
{
    // The group reading is over: later reads of a single meter leave the grid alone.
    set_meter_number_for_exchange(0);
}

void GroupMetersWgt::save_to_excel()
{
    // An empty provider gives an empty name and so counts as a cancelled dialog.
    QString file_name = file_name_provider ? file_name_provider(this) : QString();
    if (file_name.isEmpty())
        return; // the engineer cancelled the dialog
    // The ending is compared without case: "a.XLSX" is kept, "a" becomes "a.xlsx".
    if (!file_name.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        file_name += QLatin1String(".xlsx");
    // Asked before saving so that the user learns the exact reason; save_to_file() asks again for
    // its other callers but only logs the answer.
    if (!fits_sheet()) {
        MessageBoxes::critical(this, tr("Ошибка"),
                               tr("Таблица не помещается на лист XLSX: в ней %1 столбцов, на листе их не больше %2. "
                                  "Файл не сохранен.")
                                   .arg(table_model->columnCount())
                                   .arg(sheet_max_columns));
        return;
    }
    if (!save_to_file(file_name))
        MessageBoxes::critical(this, tr("Ошибка"), tr("Не удалось сохранить файл:\n%1").arg(file_name));
}

// The two fixed columns count as well, so a sheet of 16384 columns has room for 16382 meters.
bool GroupMetersWgt::fits_sheet() const
{
    return table_model->columnCount() <= sheet_max_columns;
}

// Shows no box: the reason goes to the log and the caller gets false, so telling the user is left
// to the caller.
bool GroupMetersWgt::save_to_file(const QString &file_name) const
{
    if (file_name.isEmpty())
        return false;
    if (!fits_sheet()) {
        qCWarning(lcReading) << "The group table of" << table_model->columnCount() << "columns does not fit a sheet";
        return false;
    }
    XlsxWriter xlsx(file_name);
    const int sheet = xlsx.add_sheet(tr("Данные счетчиков"));
    if (sheet < 0) {
        qCWarning(lcReading) << "Cannot create the workbook" << file_name << ":" << xlsx.error_text();
        return false;
    }
    // Every write is checked: a cell that is not written is a file that does not hold the grid.
    bool written = true;
    const int columns = table_model->columnCount();
    for (int i = 0; i < columns && written; ++i) {
        // The cast loses nothing, because fits_sheet() has already limited the columns to 16384.
        // The first failed call ends the loop, and the error text is logged after both loops.
        written =
            xlsx.write_text(sheet, 0, i, table_model->get_column_name(static_cast<unsigned short>(i)), false, true) &&
            xlsx.set_column_width(sheet, i, i, i == 0 ? 50 : 20);
    }
    const QList<QHash<int, QVariant>> rows = table_model->return_m_data();
    // Row 0 of the sheet holds the column names, so row r of the grid goes to row r + 1.
    for (int r = 0; r < rows.size() && written; ++r) {
        for (int k = 0; k < columns && written; ++k) {
            // A column missing from the row's hash gives an invalid value, and the cell is left
            // out of the sheet instead of being written as empty text.
            const QVariant value = rows.at(r).value(k);
            if (value.isValid() && !value.isNull())
                written = xlsx.write_text(sheet, r + 1, k, value.toString());
        }
    }
    if (!written) {
        qCWarning(lcReading) << "Cannot write the group table into" << file_name << ":" << xlsx.error_text();
        return false;
    }
    if (!xlsx.save()) {
        qCWarning(lcReading) << "Cannot write the workbook" << file_name << ":" << xlsx.error_text();
        return false;
    }
    return true;
}
