/*
 * Builds and fills the page that shows a meter's identity, clock, energies and NB-Fi statistics.
 * Two row tables drive the form: setupUi creates the widgets at fixed grid positions, and
 * retranslateUi writes the captions and OBIS codes from the same tables. After that the slots
 * write values into the fields, while the two stored versions steer where some values go and which
 * parts are shown or enabled. Order matters twice: the meter type has to be set before the
 * metrology software identifier, and the SPODES version before the raw communication software
 * version.
 */
#include "reading/widget_info.h"

#include "reading/widget_info_form.h"

#include <QCoreApplication>

// 53E9 stands for two models, which set_version_metrologic_soft tells apart by the first character
// of the meter type. Names that share an identifier therefore need a character, here 1 or 3, that
// the other names under it do not contain.
const std::multimap<QByteArray, QString> mmSoftVer = {
    {QByteArrayLiteral("A455"), QStringLiteral("КЕСТОР 1")},
    {QByteArrayLiteral("53E8"), QStringLiteral("КЕСТОР 3")},
    {QByteArrayLiteral("53E9"), QStringLiteral("КЕСТОР 1M")},
    {QByteArrayLiteral("53E9"), QStringLiteral("КЕСТОР 3M")},
};

namespace {

// Name and OBIS code of each grid row; the texts are the translation sources.
struct RowText
{
    // Both the grid row and the index into the form's pointer arrays, so it has to stay below 35
    // for row_texts and below 12 for nbfi_texts.
    int row;
    const char *name;
    // Null for a row without a code of its own; name_row then creates no OBIS field and leObis
    // stays null there.
    const char *obis;
};

// Rows 17 to 19 split up the clock value of row 16, and row 4 is looked up from the identifier
// shown in row 7, so none of them has a code. Row numbers skipped here are the blank and separator
// rows. The macro only marks a text for translation; its context has to equal the one
// retranslateUi passes, or the lookup finds nothing.
const RowText row_texts[] = {
    {1, QT_TRANSLATE_NOOP("widget_info", "Версия СПОДЭС"), "0.0.96.1.6.255"},
    {2, QT_TRANSLATE_NOOP("widget_info", "Серийный номер счетчика"), "0.0.96.1.0.255"},
    {3, QT_TRANSLATE_NOOP("widget_info", "Код типа конструктива счетчика"), "0.0.96.1.1.255"},
    {4, QT_TRANSLATE_NOOP("widget_info", "Идентификационное наименование ПО"), nullptr},
    {5, QT_TRANSLATE_NOOP("widget_info", "Номер версии ПО (идентификационный номер)"), "0.0.96.1.3.255"},
    {6, QT_TRANSLATE_NOOP("widget_info", "Версия метрологически не значимой части ВПО"), "0.0.96.1.8.255"},
    {7, QT_TRANSLATE_NOOP("widget_info", "Идентификатор метрологически значимой части ВПО"), "0.0.96.1.2.255"},
    {8, QT_TRANSLATE_NOOP("widget_info", "Контрольная сумма не метрологического ПО"), "0.0.96.1.128.255"},
    {9, QT_TRANSLATE_NOOP("widget_info", "Коэффициент трансформации по току"), "1.0.0.4.2.255"},
    {10, QT_TRANSLATE_NOOP("widget_info", "Коэффициент трансформации по напряжению"), "1.0.0.4.3.255"},
    {11, QT_TRANSLATE_NOOP("widget_info", "Дата выпуска счетчика"), "0.0.96.1.4.255"},
    {16, QT_TRANSLATE_NOOP("widget_info", "Системное время:"), "0.0.1.0.0.255"},
    {17, QT_TRANSLATE_NOOP("widget_info", "     - дата"), nullptr},
    {18, QT_TRANSLATE_NOOP("widget_info", "     - время"), nullptr},
    {19, QT_TRANSLATE_NOOP("widget_info", "     - gmt+, мин"), nullptr},
    {20, QT_TRANSLATE_NOOP("widget_info", "Активная мощность, Вт:"), "1.0.1.7.0.255"},
    {22, QT_TRANSLATE_NOOP("widget_info", "Активная энергия общая, кВт.ч"), "1.0.1.8.0.255"},
    {23, QT_TRANSLATE_NOOP("widget_info", "Активная энергия Т1, кВт.ч"), "1.0.1.8.1.255"},
    {24, QT_TRANSLATE_NOOP("widget_info", "Активная энергия Т2, кВт.ч"), "1.0.1.8.2.255"},
    {25, QT_TRANSLATE_NOOP("widget_info", "Активная энергия Т3, кВт.ч"), "1.0.1.8.3.255"},
    {26, QT_TRANSLATE_NOOP("widget_info", "Активная энергия Т4, кВт.ч"), "1.0.1.8.4.255"},
    {28, QT_TRANSLATE_NOOP("widget_info", "Ток, А"), "1.0.11.7.0.255"},
    {29, QT_TRANSLATE_NOOP("widget_info", "Реактивная энергия (импорт), кВАр.ч"), "1.0.3.8.0.255"},
    {30, QT_TRANSLATE_NOOP("widget_info", "Реактивная энергия (экспорт), кВАр.ч"), "1.0.4.8.0.255"},
    {31, QT_TRANSLATE_NOOP("widget_info", "Интервал профиля нагрузки, мин"), "1.0.0.8.4.255"},
};

// These items share grid rows 1 to 11 with the identity rows but sit in column 4, with their
// values in column 5. Items 3, 7 and 9 are group headings and have no value field.
const RowText nbfi_texts[] = {
    {1, QT_TRANSLATE_NOOP("widget_info", "Идентификатор устройства NB-Fi:"), nullptr},
    {2, QT_TRANSLATE_NOOP("widget_info", "Частотный диапазон:"), nullptr},
    {3, QT_TRANSLATE_NOOP("widget_info", "Статистика отправленных пакетов:"), nullptr},
    {4, QT_TRANSLATE_NOOP("widget_info", "     - всего:"), nullptr},
    {5, QT_TRANSLATE_NOOP("widget_info", "     - доставлено:"), nullptr},
    {6, QT_TRANSLATE_NOOP("widget_info", "     - не доставлено:"), nullptr},
    {7, QT_TRANSLATE_NOOP("widget_info", "Статистика полученных пакетов"), nullptr},
    {8, QT_TRANSLATE_NOOP("widget_info", "     - всего:"), nullptr},
    {9, QT_TRANSLATE_NOOP("widget_info", "Уровни радиосигнала:"), nullptr},
    {10, QT_TRANSLATE_NOOP("widget_info", "     - средний SNR передачи:"), nullptr},
    {11, QT_TRANSLATE_NOOP("widget_info", "     - средний SNR приема"), nullptr},
};

// The text of a byte value: its bytes up to the first zero byte, read as Latin-1.
QString byte_text(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? bytes : bytes.left(zero));
}

// Like byte_text, with the letters raised after the cut: 53e9 followed by zero bytes gives 53E9.
// An empty array, or one that starts with a zero byte, gives an empty text.
QString byte_text_upper(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromLatin1((zero < 0 ? bytes : bytes.left(zero)).toUpper());
}

} // namespace

// ---- form ----

QLineEdit *Ui_widget_info::value_field(QWidget *form, const char *name, int row, int column)
{
    // The form is the parent and deletes the field. The caller has to keep the returned pointer in
    // the matching member, because the slots reach the field through it.
    auto *edit = new QLineEdit(form);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    gridLayout->addWidget(edit, row, column);
    return edit;
}

// Makes the caption and, if asked, the OBIS field of one row and records both under the row
// number. They have no text until retranslateUi runs.
void Ui_widget_info::name_row(QWidget *form, int row, bool with_obis)
{
    auto *label = new QLabel(form);
    label->setObjectName(QStringLiteral("lbl_row_%1").arg(row));
    QFont font;
    font.setPointSize(10);
    label->setFont(font);
    gridLayout->addWidget(label, row, 0);
    lblName[row] = label;
    if (with_obis) {
        auto *obis = new QLineEdit(form);
        obis->setObjectName(QStringLiteral("le_obis_%1").arg(row));
        // Row 8 is the one code the user can edit; a later retranslateUi writes the table's code
        // over the edit.
        obis->setReadOnly(row != 8);
        gridLayout->addWidget(obis, row, 2);
        leObis[row] = obis;
    }
}

// Covers columns 0 to 3, so the line ends before the NB-Fi columns.
void Ui_widget_info::hline(QWidget *form, int row)
{
    auto *line = new QFrame(form);
    line->setObjectName(QStringLiteral("line_%1").arg(row));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    gridLayout->addWidget(line, row, 0, 1, 4);
}

// Meant to run once per form, since each call creates a full new set of widgets. The widgets
// belong to the form, and the nested layouts pass to their outer layout through addLayout.
void Ui_widget_info::setupUi(QWidget *form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("widget_info"));
    // Equal minimum and maximum fix the height at 900, so hiding a row does not resize the page;
    // the expanding spacer added last takes up the slack.
    form->setMinimumHeight(900);
    form->setMaximumHeight(900);
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setSpacing(7);
    innerLayout = new QVBoxLayout();
    gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(7);
    gridLayout->setVerticalSpacing(1);
    gridLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    auto *heading = new QLabel(form);
    heading->setObjectName(QStringLiteral("lbl_row_0"));
    QFont bold;
    bold.setPointSize(10);
    bold.setBold(true);
    heading->setFont(bold);
    gridLayout->addWidget(heading, 0, 0, 1, 2);
    lblName[0] = heading;

    // These loops fill the pointer arrays that retranslateUi dereferences for each table row, so
    // they have to come before the call at the end.
    for (const RowText &r : row_texts)
        name_row(form, r.row, r.obis != nullptr);
    for (const RowText &r : nbfi_texts) {
        auto *label = new QLabel(form);
        label->setObjectName(QStringLiteral("lbl_nbfi_%1").arg(r.row));
        gridLayout->addWidget(label, r.row, 4);
        lblNbfi[r.row] = label;
    }

    // A value is tied to its caption by the row number alone. Moving a row means changing the
    // number both here and in row_texts, or the value lands beside the wrong name.
    leSPODES_Version = value_field(form, "leSPODES_Version", 1, 3);
    le_meter_serial_number = value_field(form, "le_meter_serial_number", 2, 3);
    le_meter_type = value_field(form, "le_meter_type", 3, 3);
    leSoftwareName = value_field(form, "leSoftwareName", 4, 3);
    le_communication_soft_version = value_field(form, "le_communication_soft_version", 5, 3);
    le_ver_comm_soft_spodes4 = value_field(form, "le_ver_comm_soft_spodes4", 6, 3);
    le_metrological_soft_version = value_field(form, "le_metrological_soft_version", 7, 3);
    leChecksumNonMetrologicalVPO = value_field(form, "leChecksumNonMetrologicalVPO", 8, 3);
    le_koeff_transform_current = value_field(form, "le_koeff_transform_current", 9, 3);
    le_koeff_transform_voltage = value_field(form, "le_koeff_transform_voltage", 10, 3);
    le_date_of_manufacture = value_field(form, "le_date_of_manufacture", 11, 3);

    // Column 5 follows the row numbers of nbfi_texts in the same way, skipping its heading rows 3,
    // 7 and 9.
    leHwType = value_field(form, "leHwType", 1, 5);
    leHwType->setMinimumWidth(180);
    leFreqRange = value_field(form, "leFreqRange", 2, 5);
    le_total_send_packets = value_field(form, "le_total_send_packets", 4, 5);
    le_delivered = value_field(form, "le_delivered", 5, 5);
    le_not_delivered = value_field(form, "le_not_delivered", 6, 5);
    le_total_recieved_packets = value_field(form, "le_total_recieved_packets", 8, 5);
    le_avr_snr_transmit = value_field(form, "le_avr_snr_transmit", 10, 5);
    le_avr_snr_recieve = value_field(form, "le_avr_snr_recieve", 11, 5);

    // Empty labels hold these blank rows open. A grid row without any widget, such as 21 or 27,
    // collapses instead.
    for (int row : {12, 13, 32, 33})
        gridLayout->addWidget(new QLabel(form), row, 0);
    hline(form, 14);
    gridLayout->addWidget(new QLabel(form), 15, 1);
    hline(form, 34);

    le_date = value_field(form, "le_date", 17, 3);
    le_time = value_field(form, "le_time", 18, 3);
    le_deviation_minutes = value_field(form, "le_deviation_minutes", 19, 3);
    le_active_power = value_field(form, "le_active_power", 20, 3);
    le_active_total_energy = value_field(form, "le_active_total_energy", 22, 3);
    le_active_energy_t1 = value_field(form, "le_active_energy_t1", 23, 3);
    le_active_energy_t2 = value_field(form, "le_active_energy_t2", 24, 3);
    le_active_energy_t3 = value_field(form, "le_active_energy_t3", 25, 3);
    le_active_energy_t4 = value_field(form, "le_active_energy_t4", 26, 3);
    le_current_A = value_field(form, "le_current_A", 28, 3);
    le_reactive_energy_import = value_field(form, "le_reactive_energy_import", 29, 3);
    le_reactive_energy_export = value_field(form, "le_reactive_energy_export", 30, 3);
    leIntervalPowerProfile = value_field(form, "leIntervalPowerProfile", 31, 3);

    innerLayout->addLayout(gridLayout);
    verticalLayout->addLayout(innerLayout);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    retranslateUi(form);
}

// Can run again after a language change, but it puts the table's caption back in row 5, so
// change_names has to follow it when the newer layout is in use.
void Ui_widget_info::retranslateUi(QWidget *form)
{
    form->setWindowTitle(QCoreApplication::translate("widget_info", "Form"));
    lblName[0]->setText(QCoreApplication::translate("widget_info", "Общая информация об устройстве:"));
    for (const RowText &r : row_texts) {
        lblName[r.row]->setText(QCoreApplication::translate("widget_info", r.name));
        if (r.obis)
            leObis[r.row]->setText(QString::fromLatin1(r.obis));
    }
    for (const RowText &r : nbfi_texts)
        lblNbfi[r.row]->setText(QCoreApplication::translate("widget_info", r.name));
}

// ---- page ----

widget_info::widget_info(QWidget *parent) : QWidget(parent), ui(new Ui_widget_info)
{
    // Has to come first: the calls below go through pointers that setupUi fills.
    ui->setupUi(this);
    // Keeps the grid at the left edge rather than stretched over the page width.
    ui->gridLayout->setAlignment(Qt::AlignLeft);
    enable_nbfi_parameters(false);
    set_visible_checksum_non_metrological_vpo();
}

widget_info::~widget_info()
{
    // Frees only the struct of pointers; the widgets are children of the page and go with the
    // QWidget base.
    delete ui;
}

// Switches only the eight NB-Fi value fields; their captions stay as they are, and
// set_nbfi_parameters can still write into disabled fields.
void widget_info::enable_nbfi_parameters(bool enable)
{
    for (QLineEdit *e :
         {ui->leHwType, ui->leFreqRange, ui->le_total_send_packets, ui->le_delivered, ui->le_not_delivered,
          ui->le_total_recieved_packets, ui->le_avr_snr_transmit, ui->le_avr_snr_recieve})
        e->setEnabled(enable);
}

// Shows or hides the caption, code and value of one identity row. The row has to be 0 or listed in
// row_texts, because lblName is dereferenced without a test. NB-Fi widgets in the same grid row
// are not touched.
void widget_info::set_row_visible(int row, bool visible)
{
    ui->lblName[row]->setVisible(visible);
    if (ui->leObis[row])
        ui->leObis[row]->setVisible(visible);
    // The value field is found by its place in column 3, so no array of value fields is needed.
    // Rows such as 16 have nothing there, hence the null test.
    if (QLayoutItem *item = ui->gridLayout->itemAtPosition(row, 3))
        if (QWidget *w = item->widget())
            w->setVisible(visible);
}

void widget_info::set_visible_checksum_non_metrological_vpo()
{
    // The limit is exclusive: version 7.6 itself still hides the row.
    set_row_visible(8, version_communication_soft > Version_Communication_Soft{7, 6});
}

// Empties the values and disables NB-Fi, but keeps both stored versions, the row visibility and
// the row 5 caption until their setters run again.
void widget_info::slot_disconnect()
{
    clear_widget_info();
    enable_nbfi_parameters(false);
}

// Lists the value fields one by one, so a field added to the form has to be added here too, or it
// keeps the previous meter's value. Captions and OBIS codes are left alone.
void widget_info::clear_widget_info()
{
    for (QLineEdit *e : {ui->leSPODES_Version,
                         ui->le_meter_serial_number,
                         ui->le_meter_type,
                         ui->le_metrological_soft_version,
                         ui->leSoftwareName,
                         ui->le_communication_soft_version,
                         ui->le_ver_comm_soft_spodes4,
                         ui->le_koeff_transform_current,
                         ui->le_koeff_transform_voltage,
                         ui->le_date_of_manufacture,
                         ui->le_date,
                         ui->le_time,
                         ui->le_deviation_minutes,
                         ui->le_active_power,
                         ui->le_active_total_energy,
                         ui->le_active_energy_t1,
                         ui->le_active_energy_t2,
                         ui->le_active_energy_t3,
                         ui->le_active_energy_t4,
                         ui->le_current_A,
                         ui->le_reactive_energy_import,
                         ui->le_reactive_energy_export,
                         ui->leIntervalPowerProfile,
                         ui->le_total_send_packets,
                         ui->le_delivered,
                         ui->le_not_delivered,
                         ui->le_total_recieved_packets,
                         ui->le_avr_snr_transmit,
                         ui->le_avr_snr_recieve,
                         ui->leChecksumNonMetrologicalVPO,
                         ui->leHwType,
                         ui->leFreqRange})
        e->clear();
}

// The text also serves as input: set_version_metrologic_soft reads its first character back from
// this field to choose between models.
void widget_info::set_type_phase_meter_raw(const QByteArray &raw)
{
    ui->le_meter_type->setText(byte_text_upper(raw));
}

void widget_info::set_serial_number_from_meter(const QByteArray &serial)
{
    ui->le_meter_serial_number->setText(byte_text_upper(serial));
}

// Shows the identifier and derives the model name from mmSoftVer. An identifier that is not in the
// map leaves the name field as it was.
void widget_info::set_version_metrologic_soft(const QByteArray &version)
{
    ui->le_metrological_soft_version->setText(byte_text_upper(version));
    const auto range = mmSoftVer.equal_range(version);
    const auto matches = std::distance(range.first, range.second);
    if (matches == 1) {
        ui->leSoftwareName->setText(range.first->second);
    } else if (matches > 1) {
        // Several models share the identifier, so the meter type has to be on the page already.
        // With an empty type the name is not written, and setting the type later does not repeat
        // the choice.
        const QString type_text = ui->le_meter_type->text();
        if (type_text.isEmpty())
            return;
        // For 53E9, a type that starts with 3 picks the name with a 3 in it and one that starts
        // with 1 picks the other. If no name contains the character, the field is left unchanged.
        const QChar first = type_text.at(0);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second.contains(first))
                ui->leSoftwareName->setText(it->second);
    }
}

// Stores the version for the row 8 rule and applies both version limits: NB-Fi is enabled above
// 6.2 and the checksum row is shown above 7.6. The version text itself is written by
// set_version_communication_soft_raw.
void widget_info::set_version_communication_soft(Version_Communication_Soft version)
{
    version_communication_soft = version;
    enable_nbfi_parameters(version > Version_Communication_Soft{6, 2});
    set_visible_checksum_non_metrological_vpo();
}

// The target depends on the stored SPODES version, so set_spodes_version has to run first. Major 3
// or lower writes to row 5, anything higher to row 6, which change_names shows or hides.
void widget_info::set_version_communication_soft_raw(const QByteArray &raw)
{
    if (spodes_version.major <= 3)
        ui->le_communication_soft_version->setText(byte_text_upper(raw));
    else
        ui->le_ver_comm_soft_spodes4->setText(byte_text_upper(raw));
}

// This slot and the other QString slots show the text exactly as passed, so scaling and decimals
// have to be settled by the sender.
void widget_info::set_coeff_transform_current(const QString &text)
{
    ui->le_koeff_transform_current->setText(text);
}
void widget_info::set_coeff_transform_voltage(const QString &text)
{
    ui->le_koeff_transform_voltage->setText(text);
}
void widget_info::set_date_of_manufacture(const QString &text)
{
    ui->le_date_of_manufacture->setText(text);
}

// An invalid date and time formats as empty text, which clears both fields.
void widget_info::set_meter_date_time(const QDateTime &date_time)
{
    ui->le_date->setText(date_time.toString(QStringLiteral("dd.MM.yyyy")));
    ui->le_time->setText(date_time.toString(QStringLiteral("HH:mm:ss")));
}

// The caption of row 19 gives the unit as minutes, so the text has to be in minutes.
void widget_info::set_meter_date_time_deviation(const QString &text)
{
    ui->le_deviation_minutes->setText(text);
}
void widget_info::set_active_power(const QString &text)
{
    ui->le_active_power->setText(text);
}
void widget_info::set_amperage(const QString &text)
{
    ui->le_current_A->setText(text);
}
// The captions of the energy rows promise kilowatt-hours, or kilovar-hours for reactive energy,
// while active power is in watts; the text has to match, as no unit is added here.
void widget_info::set_active_total_energy(const QString &text)
{
    ui->le_active_total_energy->setText(text);
}
void widget_info::set_active_energy_T1(const QString &text)
{
    ui->le_active_energy_t1->setText(text);
}
void widget_info::set_active_energy_T2(const QString &text)
{
    ui->le_active_energy_t2->setText(text);
}
void widget_info::set_active_energy_T3(const QString &text)
{
    ui->le_active_energy_t3->setText(text);
}
void widget_info::set_active_energy_T4(const QString &text)
{
    ui->le_active_energy_t4->setText(text);
}
void widget_info::set_reactive_energy_import(const QString &text)
{
    ui->le_reactive_energy_import->setText(text);
}
void widget_info::set_reactive_energy_export(const QString &text)
{
    ui->le_reactive_energy_export->setText(text);
}

void widget_info::set_interval_power_profile(unsigned short minutes)
{
    ui->leIntervalPowerProfile->setText(QString::number(minutes));
}

// Writes the six statistics; the hardware name and frequency range come separately through
// set_freq_range_hw_type.
void widget_info::set_nbfi_parameters(const nbfi_state_t &state)
{
    ui->le_total_send_packets->setText(QString::number(state.total_sent_packets));
    ui->le_total_recieved_packets->setText(QString::number(state.total_received_packets));
    ui->le_avr_snr_recieve->setText(QString::number(state.avg_snr_receive));
    ui->le_avr_snr_transmit->setText(QString::number(state.avg_snr_transmit));
    ui->le_delivered->setText(QString::number(state.delivered_packets));
    ui->le_not_delivered->setText(QString::number(state.undelivered_packets));
}

// Uses the row 5 field, which also holds the software version for SPODES major 3 or lower, so the
// last writer wins. It goes with the caption that change_names(true) sets. The letter case is
// kept, unlike in the identifier fields.
void widget_info::set_manuvacturer_info(const QByteArray &text)
{
    ui->le_communication_soft_version->setText(byte_text(text));
}

void widget_info::set_spodes_version(Version_Communication_Soft version)
{
    // A negative major is replaced by 2 before it is stored, so the raw software version then goes
    // to row 5.
    if (version.major < 0)
        version.major = 2;
    spodes_version = version;
    // Both parts are padded to two digits: 3 and 1 are shown as 03.01.
    ui->leSPODES_Version->setText(QStringLiteral("%1.%2")
                                      .arg(int(version.major), 2, 10, QLatin1Char('0'))
                                      .arg(int(version.minor), 2, 10, QLatin1Char('0')));
}

// Switches row 5 between software version and manufacturer name, and shows row 6 only in the newer
// layout. The flag has to agree with the stored SPODES version: with major 4 or higher the
// software version is written to row 6, which stays out of sight while the flag is false.
void widget_info::change_names(bool newer_layout)
{
    ui->lblName[5]->setText(
        newer_layout ? QCoreApplication::translate("widget_info", "Наименование производителя")
                     : QCoreApplication::translate("widget_info", "Номер версии ПО (идентификационный номер)"));
    set_row_visible(6, newer_layout);
}

// Fills the field even while row 8 is hidden, so the value is there once a later version shows the
// row.
void widget_info::set_checksum_non_metrological_vpo(const QByteArray &checksum)
{
    ui->leChecksumNonMetrologicalVPO->setText(byte_text(checksum));
}

void widget_info::set_freq_range_hw_type(FrequencyRangeCountry plan, const QString &hardware_name)
{
    ui->leHwType->setText(hardware_name);
    // A plan that is not in the map leaves the previous range text standing, while the hardware
    // name has already been replaced.
    const auto it = FreqRangeCountryStrMap.find(plan);
    if (it != FreqRangeCountryStrMap.end())
        ui->leFreqRange->setText(it->second);
}
