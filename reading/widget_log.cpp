#include "reading/widget_log.h"

#include "core/message_boxes.h"
#include "dlms/DLMS_obis_pack.h"
#include "dlms/uspd_helper.h"
#include "reading/pdf_reporter.h"
#include "reading/reading_log.h"
#include "reading/request_walker.h"
#include "reading/tmodel_log.h"
#include "reading/tmodel_pdu_recieve.h"
#include "reading/widget_log_columns.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// DLMS requests of each archive: capture objects; records by entry and by range and entries in use follow from it.
Info_Requesting_Data captured_objects_id(DLMS_ARCH_index archive)
{
    switch (archive) {
    case ARCH_BILLING_MONTH:
        return get_captured_object_list_profile_month;
    case ARCH_DAY:
        return get_captured_object_list_profile_days;
    default:
        return get_captured_object_list;
    }
}
Info_Requesting_Data by_entry_id(DLMS_ARCH_index archive)
{
    return Info_Requesting_Data(int(captured_objects_id(archive)) - 2);
}
Info_Requesting_Data by_range_id(DLMS_ARCH_index archive)
{
    return Info_Requesting_Data(int(captured_objects_id(archive)) - 1);
}
Info_Requesting_Data entries_in_use_id(DLMS_ARCH_index archive)
{
    return Info_Requesting_Data(int(by_range_id(archive)) - 3);
}

constexpr uint8_t descriptor_code = 0xEF;

bool is_number(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::SChar:
        return true;
    default:
        return false;
    }
}

// A list whose every element is of the given form (an empty list is any list).
template <typename Check> bool is_list_of(const QVariant &value, Check check)
{
    if (value.userType() != QMetaType::QVariantList && value.userType() != QMetaType::QStringList)
        return false;
    const QVariantList list = value.toList();
    return std::all_of(list.cbegin(), list.cend(), check);
}

} // namespace

widget_log::widget_log(QWidget *parent) : MeterPage(parent)
{
    log_model = new TModel_log(this);
    pdu_model = new TModel_PDU_Recieve(this);
    answer_timer = new QTimer(this);
    answer_timer->setSingleShot(true);
    connect(answer_timer, &QTimer::timeout, this, &widget_log::answer_time_over);
    create_combobox();
    create_radio_buttons();
    create_spinboxes();
    create_table();

    auto *profile_group = new QGroupBox(tr("Тип профиля"), this);
    auto *profile_layout = new QVBoxLayout(profile_group);
    profile_layout->addWidget(combo_profile);

    gb_dates = new QGroupBox(this);
    auto *dates_layout = new QHBoxLayout(gb_dates);
    dates_layout->addWidget(new QLabel(tr("от:"), gb_dates));
    dates_layout->addWidget(dt_from);
    dates_layout->addWidget(new QLabel(tr("до:"), gb_dates));
    dates_layout->addWidget(dt_to);

    gb_count = new QGroupBox(this);
    auto *count_layout = new QHBoxLayout(gb_count);
    count_layout->addWidget(spin_count);

    auto *dates_column = new QVBoxLayout();
    dates_column->addWidget(gb_dates);
    dates_column->addWidget(gb_count);

    auto *save_group = new QGroupBox(this);
    auto *save_layout = new QHBoxLayout(save_group);
    bn_save = new QPushButton(QIcon(QStringLiteral(":icons/excel_office32.png")), QString(), save_group);
    bn_save->setObjectName(QStringLiteral("bn_save_xls"));
    bn_save->setToolTip(tr("Сохранить в xls"));
    save_layout->addWidget(bn_save);
    connect(bn_save, &QPushButton::clicked, this, &widget_log::slot_click_bn_save_xls);

    auto *upper = new QHBoxLayout();
    upper->addWidget(profile_group);
    upper->addWidget(gb_radio);
    upper->addLayout(dates_column);
    upper->addWidget(save_group);
    upper->addStretch();

    auto *top = new QVBoxLayout(this);
    top->addLayout(upper);
    top->addWidget(table_view);

    enable_chooser_dates(false);
    spin_count->setEnabled(false);
    rb_count->setEnabled(false);
    combo_profile_type_changed(combo_profile->currentIndex());
}

// ------------------------------------------------------------------------------------------------------- widgets

void widget_log::create_table()
{
    table_view = new QTableView(this);
    table_view->setObjectName(QStringLiteral("table_log"));
    table_view->verticalHeader()->hide();
    table_view->setSortingEnabled(true);
    // Rows come one per answer while the meter is read by entry: their columns are fitted as they come, without
    // measuring the whole table for each one.
    column_fitter = new TableColumnFitter(table_view, {pdu_model, log_model}, this);
}

void widget_log::create_spinboxes()
{
    spin_count = new QSpinBox(this);
    spin_count->setObjectName(QStringLiteral("sb_count_records"));
    spin_count->setRange(0, 50000);
    // The range is the meter's wall time, as the table shows it: the editors keep it as it is typed, also an hour
    // that the computer's own clock skips when it goes to summer time.
    const QDateTime local = QDateTime::currentDateTime();
    const QDateTime now(local.date(), local.time(), Qt::UTC);
    dt_from = new QDateTimeEdit(this);
    dt_from->setTimeSpec(Qt::UTC);
    dt_from->setDateTime(now);
    dt_from->setObjectName(QStringLiteral("dt_from"));
    dt_from->setCalendarPopup(true);
    dt_from->setDisplayFormat(QStringLiteral("dd.MM.yyyy hh:mm"));
    dt_to = new QDateTimeEdit(this);
    dt_to->setTimeSpec(Qt::UTC);
    dt_to->setDateTime(now);
    dt_to->setObjectName(QStringLiteral("dt_to"));
    dt_to->setCalendarPopup(true);
    dt_to->setDisplayFormat(QStringLiteral("dd.MM.yyyy hh:mm"));
}

void widget_log::create_radio_buttons()
{
    gb_radio = new QGroupBox(this);
    auto *layout = new QVBoxLayout(gb_radio);
    rb_all = new QRadioButton(tr("Данные за все время"), gb_radio);
    rb_interval = new QRadioButton(tr("Выбрать промежуток времени"), gb_radio);
    rb_count = new QRadioButton(tr("Выбрать количество записей"), gb_radio);
    rb_all->setChecked(true);
    for (QRadioButton *b : {rb_all, rb_interval, rb_count}) {
        layout->addWidget(b);
        connect(b, &QRadioButton::toggled, this, &widget_log::slotRadioIntervalToggled);
    }
}

void widget_log::create_combobox()
{
    combo_profile = new QComboBox(this);
    combo_profile->setObjectName(QStringLiteral("cb_profile_type"));
    combo_profile->addItem(tr("Ежемесячный/Расчетный период"), int(ARCH_BILLING_MONTH));
    combo_profile->addItem(tr("Ежедневный"), int(ARCH_DAY));
    combo_profile->addItem(tr("Профиль нагрузки"), int(ARCH_LOAD_PROFILE));
    connect(combo_profile, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &widget_log::combo_profile_type_changed);
}

DLMS_ARCH_index widget_log::selected_archive() const
{
    return DLMS_ARCH_index(combo_profile->currentData().toInt());
}

void widget_log::show_route_model()
{
    if (tervo5_route)
        table_view->setModel(log_model);
    else
        table_view->setModel(pdu_model);
}

void widget_log::combo_profile_type_changed(int index)
{
    rb_count->setEnabled(false);
    const int archive = combo_profile->itemData(index).toInt();
    type_arch = archive;
    if (archive >= ARCH_BILLING_MONTH && archive <= ARCH_LOAD_PROFILE) {
        tervo5_route = !isNeedSPODESRequest();
        show_route_model();
    }
    if (archive == ARCH_LOAD_PROFILE)
        rb_count->setEnabled(true);
    else if (rb_count->isChecked())
        rb_all->setChecked(true);
}

void widget_log::slotRadioIntervalToggled(bool checked)
{
    if (!checked)
        return;
    if (rb_all->isChecked()) {
        log_model->set_all_data(true);
        pdu_model->set_all_data(true);
        enable_chooser_dates(false);
        spin_count->setEnabled(false);
    } else if (rb_interval->isChecked()) {
        log_model->set_all_data(false);
        pdu_model->set_all_data(false);
        enable_chooser_dates(true);
        spin_count->setEnabled(false);
    } else if (rb_count->isChecked()) {
        log_model->set_all_data(false);
        pdu_model->set_all_data(false);
        enable_chooser_dates(false);
        spin_count->setEnabled(true);
    }
}

void widget_log::enable_groupboxes_range(bool enable)
{
    // What is read is chosen before the read: the mode and the number of records are locked while it runs.
    gb_radio->setEnabled(enable);
    gb_count->setEnabled(enable);
    const bool interval = rb_interval->isChecked();
    log_model->set_all_data(!interval);
    pdu_model->set_all_data(!interval);
    enable_chooser_dates(interval);
}

void widget_log::enable_chooser_dates(bool enable)
{
    gb_dates->setEnabled(enable);
}

void widget_log::set_power_profile_interval(unsigned short minutes)
{
    const int item = combo_profile->findData(int(ARCH_LOAD_PROFILE));
    if (item < 0) {
        qCDebug(lcReading) << "Unknown index in combobox!";
        return;
    }
    combo_profile->setItemText(item,
                               tr("Профиль нагрузки") + QStringLiteral(" ") + QString::number(minutes) + tr(" мин"));
}

void widget_log::set_meter_serial_number(const QByteArray &serial)
{
    log_model->set_meter_serial_number(serial);
    pdu_model->set_meter_serial_number(serial);
}

void widget_log::set_date_time_from_meter(const QDateTime &date_time)
{
    log_model->set_date_time_from_meter(date_time);
    pdu_model->set_date_time_from_meter(date_time);
}

// --------------------------------------------------------------------------------------------------------- route

bool widget_log::isNeedSPODESRequest() const
{
    if (!meter_detected)
        return true;
    const int16_t major = version_comm_soft.major;
    const int16_t minor = version_comm_soft.minor;
    return (major == 5 && minor >= 8) || (major == 6 && minor >= 2) || major >= 7;
}

// ------------------------------------------------------------------------------------------------ start and stop

void widget_log::slot_read_log()
{
    log_model->set_stop_reading(false);
    awaiting_reconnect = false;
    // The count of missing answers survives a start: the main window starts the page again after the reconnect
    // that the first one asked for, and a second one in a row gives up the link.
    partial_frames = 0;
    empty_answer_count = 0;
    progress = 0;

    // A Tervo5 reading that a reconnect interrupted goes on at its front index.
    if (tervo5_route && !index_queue.empty() && total_rows > 0) {
        request_data(type_arch);
        return;
    }

    log_model->removeTable();
    pdu_model->removeTable();
    pdu_model->reset_header_names();
    arch_selected = selected_archive();
    log_model->set_type_data(arch_selected);
    pdu_model->set_type_data(arch_selected);
    total_rows = 0;
    wanted_records = 0;
    records.clear();
    clear_queue();
    load_profile_phase = 0;
    hour_records.clear();
    enable_groupboxes_range(false);
    enable_chooser_dates(false);
    combo_profile->setEnabled(false);

    tervo5_route = !isNeedSPODESRequest();
    show_route_model();
    if (!tervo5_route) {
        request_data_first(captured_objects_id(arch_selected), QByteArray());
        return;
    }
    tervo5_command = QByteArray::fromHex(umapRequestsLogTervo.at(arch_selected));
    if (arch_selected == ARCH_LOAD_PROFILE)
        load_profile_phase = 1;
    request_data_first(USPD_Helper::DLMS_Arch_to_Info_Request(arch_selected), tervo5_command);
}

void widget_log::slot_stop_read_log()
{
    awaiting_reconnect = false;
    if (!in_flight)
        return;
    // The rows stay; the status line tells that the table holds only what was read before the stop.
    const int read = records.size();
    const int wanted = tervo5_route ? total_rows : wanted_records;
    give_up_request();
    stop_reading();
    emit signal_status_text(stopped_text(read, wanted));
}

void widget_log::stop_reading()
{
    if (!in_flight)
        return;
    // The columns stay with the rows already in the table; the bar no longer tells a read under way.
    forget_read();
    end_read();
    set_progress_bar(0);
}

void widget_log::forget_read()
{
    // What the read under way holds of its own; the rows in the table stay.
    in_flight = false;
    total_rows = 0;
    no_answer_count = 0;
    partial_frames = 0;
    records.clear();
    clear_queue();
    load_profile_phase = 0;
    hour_records.clear();
    tervo5_command.clear();
}

void widget_log::connection_closing()
{
    link_closed_on_purpose = true;
}

void widget_log::connection_opened()
{
    link_closed_on_purpose = false;
}

void widget_log::slot_disconnect()
{
    // The next association may be with another meter.
    numbering_of.fill(EntryNumbering::Unknown);
    const bool on_purpose = link_closed_on_purpose;
    link_closed_on_purpose = false;
    // A read waiting for the reconnect it asked for is still under way when the link ends meanwhile: closed (by the
    // engineer, or because another meter answers the reconnect), or lost because the meter answers the reconnect
    // no more than the request.
    const bool resuming = awaiting_reconnect;
    awaiting_reconnect = false;
    answer_timer->stop();
    // Nothing of the old link is still to come.
    owed_answers = 0;
    held_request = nullptr;
    if (in_flight || resuming) {
        // The link ended under a read: the rows already read stay on show, and the engineer learns why it ended.
        qCDebug(lcReading) << "Archive reading cut short:" << (on_purpose ? "connection closed" : "link lost");
        forget_read();
        end_read();
        RequestWalker::tell_read_cut_short(this, tr("Чтение архива"), on_purpose);
        return;
    }
    enable_groupboxes_range(true);
    combo_profile->setEnabled(true);
    in_flight = false;
    total_rows = 0;
    empty_answer_count = 0;
    no_answer_count = 0;
    records.clear();
    log_model->removeTable();
    log_model->clear_m_data();
    pdu_model->removeTable();
    pdu_model->clear_m_data();
    pdu_model->reset_header_names();
    hour_records.clear();
    load_profile_phase = 0;
    tervo5_command.clear();
    clear_queue();
    // The archive chosen stays as the engineer left it for the next connect.
    type_arch = archive_type_none;
}

void widget_log::arm_answer_time(int rounds)
{
    answer_timer->start(rounds * (answer_time_ms > 0 ? answer_time_ms : RequestWalker::default_answer_time()));
}

void widget_log::answer_time_over()
{
    if (!in_flight && !awaiting_reconnect)
        return;
    if (in_flight)
        give_up_request();
    const Info_Requesting_Data id = current_request;
    qCDebug(lcReading) << "Archive reading ends: no answer within the answer time";
    awaiting_reconnect = false;
    forget_read();
    end_read();
    set_progress_bar(0);
    MessageBoxes::critical(this, RequestWalker::Failure::title(), RequestWalker::no_answer_text(id));
}

bool widget_log::fits_request_in_flight(const QVariant &value) const
{
    const int id = int(current_request);
    if (id == ProfileDayTervo5 || id == ProfileMonthTervo5 || id == ProfileHourTervo5)
        return value.userType() == QMetaType::QByteArray;
    const auto is_text = [](const QVariant &v) { return v.userType() == QMetaType::QString; };
    const auto is_row = [](const QVariant &v) { return v.userType() == QMetaType::QVariantList; };
    if (id == int(captured_objects_id(arch_selected)))
        return is_list_of(value, is_text);
    if (id == int(entries_in_use_id(arch_selected)))
        return is_number(value);
    if (id == int(by_entry_id(arch_selected)) || id == int(by_range_id(arch_selected)))
        return is_list_of(value, is_row);
    return false;
}

void widget_log::end_read()
{
    answer_timer->stop();
    combo_profile->setEnabled(true);
    log_model->set_stop_reading(true);
    column_fitter->fit_all();
    enable_groupboxes_range(true);
    emit signal_disable_tab_kn(false, 5);
}

void widget_log::set_progress_bar(int value)
{
    progress = value;
    emit signal_progress_bar_value_changed(value);
}

void widget_log::calc_progress()
{
    if (total_rows != 0)
        set_progress_bar(int((qint64(records.size()) + empty_answer_count) * 100 / total_rows));
}

void widget_log::no_data(const QString &text)
{
    set_progress_bar(100);
    clear_queue();
    end_read();
    MessageBoxes::information(this, tr("Информация"), text);
}

void widget_log::fail_read(const QString &text)
{
    qCDebug(lcReading) << "Archive reading ends:" << text;
    in_flight = false;
    total_rows = 0;
    clear_queue();
    records.clear();
    load_profile_phase = 0;
    hour_records.clear();
    end_read();
    set_progress_bar(0);
    MessageBoxes::critical(this, tr("Ошибка запроса к ПУ"), text);
}

// ------------------------------------------------------------------------------------------------------ requests

void widget_log::request_data_first(Info_Requesting_Data id, const QVariant &value)
{
    in_flight = true;
    current_request = id;
    arm_answer_time();
    if (tervo5_route)
        send_request([this, value] { emit signal_write_data_via_tervo5(request_tervo5, value); });
    else
        send_request([this, id, value] { emit signal_write_data_via_PDU(id, Request_Types(0), value, 0); });
}

void widget_log::send_request(std::function<void()> send)
{
    if (owed_answers > 0) {
        qCDebug(lcReading) << "Archive request held back until" << owed_answers << "given-up request(s) have ended";
        held_request = std::move(send);
        return;
    }
    send();
}

void widget_log::give_up_request()
{
    if (held_request) {
        held_request = nullptr;
        return;
    }
    ++owed_answers;
    emit signal_abandon_request();
}

bool widget_log::pay_owed_answer()
{
    if (owed_answers == 0)
        return false;
    --owed_answers;
    if (owed_answers == 0 && held_request) {
        std::function<void()> send = std::move(held_request);
        held_request = nullptr;
        send();
    }
    return true;
}

void widget_log::abandoned_request_ended()
{
    qCDebug(lcReading) << "The DLMS client ended an archive request given up";
    pay_owed_answer();
}

void widget_log::request_data(int type)
{
    if (type == archive_type_none || index_queue.empty())
        return;
    const int index = index_queue.front();
    qCDebug(lcReading) << "widget_log::request_data(). type" << type << "index" << index;
    const uint16_t shifted = uint16_t(unsigned(index) << 4);
    QByteArray command;
    command.append(char(descriptor_code));
    command.append(char(0x10));
    command.append(char(type));
    command.append(char(shifted >> 8));
    command.append(char(shifted & 0xFF));
    in_flight = true;
    arm_answer_time();
    send_request([this, command] { emit signal_write_data_via_tervo5(request_tervo5, command); });
}

unsigned int widget_log::time_from_form_min() const
{
    const QDateTime t = dt_from->dateTime();
    return unsigned(QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()), Qt::UTC).toSecsSinceEpoch());
}

unsigned int widget_log::time_from_form_max() const
{
    const QDateTime t = dt_to->dateTime();
    return unsigned(QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()), Qt::UTC).toSecsSinceEpoch());
}

void widget_log::request_range_PDU(Info_Requesting_Data id)
{
    qCDebug(lcReading) << "==================REQUEST PRTOFILE BY RANGE: From:" << dt_from->dateTime()
                       << "Until:" << dt_to->dateTime();
    QVariantMap range;
    range.insert(QStringLiteral("from"), time_from_form_min());
    range.insert(QStringLiteral("to"), time_from_form_max());
    request_data_first(id, range);
}

void widget_log::add_indexes_for_request()
{
    clear_queue();
    if (own_meter_entries()) {
        // One entry per request: every entry from the newest down, or the N oldest entries. The oldest is entry 0
        // on a meter that numbers from 0 and entry 1 on one that numbers from 1; while that is not known, the first
        // request asks for entry 0 and its answer tells (learn_numbering_from_first_entry).
        const int first = numbering() == EntryNumbering::FromOne ? 1 : 0;
        if (rb_count->isChecked()) {
            wanted_records = std::min(spin_count->value(), total_rows);
            for (int i = 0; i < wanted_records; ++i)
                index_queue.push_back(first + i);
        } else {
            wanted_records = total_rows;
            const int newest = numbering() == EntryNumbering::FromZero ? total_rows - 1 : total_rows;
            for (int i = newest; i >= newest - total_rows + 1; --i)
                index_queue.push_back(i);
        }
        return;
    }
    // Other meters: one request for all wanted entries.
    wanted_records = rb_count->isChecked() ? std::min(spin_count->value(), total_rows) : total_rows;
    if (wanted_records > 0)
        index_queue.push_back(1);
}

void widget_log::request_next_entry_PDU(Info_Requesting_Data id)
{
    int from = 1;
    int count = 1;
    if (own_meter_entries()) {
        from = index_queue.front();
        // To-entry 0 means "to the last entry": the oldest entry of a meter numbering from 0 is asked for together
        // with the next one, and only the first is taken.
        if (from == 0)
            count = 2;
    } else if (rb_count->isChecked()) {
        count = std::min(spin_count->value(), total_rows);
        from = total_rows - count + 1;
    } else {
        count = total_rows;
    }
    qCDebug(lcReading) << "==================REQUEST PROFILE BY ENTRY: From index:" << from << "count" << count
                       << "total_rows_in_log:" << total_rows;
    QVariantMap entry;
    entry.insert(QStringLiteral("from_row_index"), from);
    entry.insert(QStringLiteral("count_rows"), count);
    request_data_first(id, entry);
}

// ------------------------------------------------------------------------------------------------------- answers

void widget_log::data_from_meter_recieved(const QVariant &value)
{
    if (pay_owed_answer())
        return; // the answer of a request given up, on its way before the give-up
    if (!in_flight)
        return;
    if (!fits_request_in_flight(value)) {
        // Answers carry no request id: one of another form answers a request of another reader, or one that a
        // stopped read left on the wire. The request in flight keeps waiting, for its answer time at most.
        qCDebug(lcReading) << "Answer of another form than the request" << USPD_Helper::request_to_str(current_request)
                           << "is answered with: left";
        return;
    }
    in_flight = false;
    answer_timer->stop();
    no_answer_count = 0;
    partial_frames = 0;
    const int id = int(current_request);
    if (id == ProfileDayTervo5 || id == ProfileMonthTervo5 || id == ProfileHourTervo5) {
        log_read_tervo5(value.toByteArray());
        return;
    }
    const DLMS_ARCH_index archive = arch_selected;
    if (id == int(captured_objects_id(archive))) {
        // D1: the columns, then the range or the entries in use.
        pdu_model->set_header_names(value);
        if (!isNeedSPODESRequest()) {
            qCDebug(lcReading) << "Not SPODES request!";
            fail_read(tr("Маршрут чтения архива изменился во время чтения"));
            return;
        }
        if (rb_interval->isChecked()) {
            request_range_PDU(by_range_id(archive));
        } else {
            request_data_first(entries_in_use_id(archive), QByteArray());
        }
    } else if (id == int(entries_in_use_id(archive))) {
        // D2
        const qlonglong entries = value.toLongLong();
        total_rows = int(std::min<qlonglong>(std::max<qlonglong>(entries, 0), INT_MAX));
        if (total_rows == 0) {
            no_data(tr("Нет данных для выбранного профиля нагрузки"));
            return;
        }
        records.clear();
        add_indexes_for_request();
        if (index_queue.empty()) {
            finish_dlms_rows();
            return;
        }
        request_next_entry_PDU(by_entry_id(archive));
    } else if (id == int(by_entry_id(archive))) {
        // D3: every entry of the answer becomes a row; an empty answer is no row.
        QVariantList entries = value.toList();
        if (entries.isEmpty() && shift_to_entries_from_zero()) {
            request_next_entry_PDU(by_entry_id(archive));
            return;
        }
        if (!learn_numbering_from_first_entry(entries)) {
            request_next_entry_PDU(by_entry_id(archive));
            return;
        }
        if (own_meter_entries() && entries.size() > 1)
            entries = entries.mid(0, 1); // one entry asked for
        if (entries.isEmpty())
            ++empty_answer_count;
        const int first_new = records.size();
        records.append(entries);
        insert_row_to_table(first_new);
        process_recieved_PDU_records_by_entry(by_entry_id(archive));
    } else if (id == int(by_range_id(archive))) {
        // D5
        records = value.toList();
        insert_to_table();
        clear_queue();
    }
}

bool widget_log::shift_to_entries_from_zero()
{
    // Entries counted down from the entries in use: a meter that numbers its entries from 0 has no entry of that
    // number and answers the first request empty. Its entries are one lower, down to entry 0, the oldest record.
    if (numbering() != EntryNumbering::Unknown || !own_meter_entries() || rb_count->isChecked() || !records.isEmpty() ||
        index_queue.empty() || index_queue.front() != total_rows)
        return false;
    qCDebug(lcReading) << "Entry" << total_rows << "is empty: the meter numbers its entries from 0";
    numbering() = EntryNumbering::FromZero;
    clear_queue();
    for (int i = total_rows - 1; i >= 0; --i)
        index_queue.push_back(i);
    return true;
}

bool widget_log::learn_numbering_from_first_entry(const QVariantList &entries)
{
    if (numbering() != EntryNumbering::Unknown || !own_meter_entries() || !records.isEmpty() || index_queue.empty())
        return true;
    if (!rb_count->isChecked()) {
        // The newest entry, asked for by its number from 1, is there.
        if (!entries.isEmpty() && index_queue.front() == total_rows)
            numbering() = EntryNumbering::FromOne;
        return true;
    }
    if (index_queue.front() != 0)
        return true;
    // Entries 0 and 1 were asked for. A meter numbering from 0 gives both; one numbering from 1 gives nothing, or
    // entry 1 alone when it serves entry 0 as entry 1. With one record held, entry 0 alone of a meter numbering from
    // 0 and entry 1 alone of a lenient one look the same: that answer is the one record either way, and the numbering
    // stays to be learnt from an answer that tells.
    if (entries.size() == 1 && total_rows == 1)
        return true;
    const bool from_zero = entries.size() > 1;
    numbering() = from_zero ? EntryNumbering::FromZero : EntryNumbering::FromOne;
    qCDebug(lcReading) << "The meter numbers its entries from" << (from_zero ? 0 : 1);
    if (from_zero)
        return true;
    clear_queue();
    for (int i = 1; i <= wanted_records; ++i)
        index_queue.push_back(i);
    // Entry 1 came already: it is the answer to the front of the new queue.
    return !entries.isEmpty();
}

void widget_log::insert_row_to_table(int first_new)
{
    for (int i = first_new; i < records.size(); ++i)
        pdu_model->insert_row_data(records.at(i), i);
}

void widget_log::finish_dlms_rows()
{
    type_arch = archive_type_dlms_rows;
    clear_queue();
    set_progress_bar(100);
    end_read();
    // Every entry asked for came empty: the engineer is told rather than left with an empty table.
    if (records.isEmpty() && wanted_records > 0)
        MessageBoxes::information(this, tr("Информация"), tr("Нет данных для выбранного типа данных"));
}

void widget_log::process_recieved_PDU_records_by_entry(Info_Requesting_Data id)
{
    calc_progress();
    if (!index_queue.empty())
        index_queue.pop_front();
    if (index_queue.empty()) {
        finish_dlms_rows();
        return;
    }
    request_next_entry_PDU(id);
}

void widget_log::insert_to_table()
{
    set_progress_bar(100);
    end_read();
    if (records.isEmpty()) {
        MessageBoxes::information(this, tr("Информация"), tr("Нет данных для выбранного типа данных"));
        return;
    }
    QMap<QString, QVariant> map;
    map.insert(QStringLiteral("meterings"), records);
    pdu_model->insert_rows(map, time_from_form_min(), time_from_form_max());
    column_fitter->fit_all(true);
    type_arch = archive_type_dlms_rows;
}

void widget_log::log_read_tervo5(const QByteArray &bytes)
{
    no_answer_count = 0;
    if (!bytes.isEmpty() && uint8_t(bytes.at(0)) == descriptor_code)
        parse_arch_first_request(bytes);
    else
        parse_data_arch(bytes);
}

std::deque<int> widget_log::descriptor_indexes(const QByteArray &bytes)
{
    const auto u16 = [&bytes](int at) { return int((uint8_t(bytes.at(at)) << 8) | uint8_t(bytes.at(at + 1))); };
    const int count_max = u16(4);
    const int head = u16(8);
    const int last = u16(10);
    std::deque<int> out;
    if (head == 0 && last == 0)
        return out;
    for (int i = head - 1; i >= 0; --i)
        out.push_back(i);
    if (last != 0 && last < count_max - 1)
        for (int i = count_max - 1; i > last; --i)
            out.push_back(i);
    return out;
}

void widget_log::parse_arch_first_request(const QByteArray &bytes)
{
    if (bytes.size() < 16 || bytes.size() >= 20 || uint8_t(bytes.at(1)) != 0x0F) {
        fail_read(tr("Счетчик прислал неверный ответ на запрос архива"));
        return;
    }
    type_arch = uint8_t(bytes.at(2));
    index_queue = descriptor_indexes(bytes);
    records.clear();
    if (index_queue.empty()) {
        if (load_profile_phase == 2) {
            // No daily records: the hour records are shown as they are.
            load_profile_phase = 0;
            finish_tervo5_table(path_report_history(hour_records, false));
            hour_records.clear();
            return;
        }
        load_profile_phase = 0;
        no_data(tr("Нет данных для выбранного типа данных"));
        return;
    }
    total_rows = int(index_queue.size());
    tervo5_command.clear();
    request_data(type_arch);
    set_progress_bar(1);
}

QMap<QString, QVariant> widget_log::parse_record(const QByteArray &bytes, unsigned int type)
{
    QMap<QString, QVariant> record;
    if (bytes.size() < 7)
        return record;
    const uint8_t code = uint8_t(bytes.at(0));
    if (code != 0x42 && code != 0x44 && code != 0x46 && code != 0x48 && code != 0x4A)
        return record;
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    const auto u32 = [data](int at) {
        return (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) | (uint32_t(data[at + 2]) << 8) |
               uint32_t(data[at + 3]);
    };
    record.insert(QStringLiteral("ts"), uint(u32(3)));
    record.insert(QStringLiteral("index"), int(data[1]) * 16 + int(data[2]) / 16);
    record.insert(QStringLiteral("type"), type);
    const int size = bytes.size();
    if (size < 13)
        return record;
    int pos = 7;
    while (size - pos >= 6) {
        OBIS code_obis;
        const int taken = TervoGet_OBIS(data + pos, size_t(size - pos), &code_obis);
        if (taken <= 0 || pos + taken + 4 > size)
            break;
        const uint32_t raw = u32(pos + taken);
        QVariant value;
        if (code_obis.d == 7)
            value = double(int32_t(raw)) / 1000.0;
        else if (code_obis.d == 3)
            value = uint(raw);
        else
            value = double(raw) / 1000.0;
        record.insert(OBIS_cpp(code_obis).to_string(), value);
        pos += taken + 4;
    }
    return record;
}

void widget_log::parse_data_arch(const QByteArray &bytes)
{
    const QMap<QString, QVariant> record = parse_record(bytes, unsigned(type_arch));
    if (record.isEmpty()) {
        fail_read(tr("Счетчик прислал неверный ответ на запрос архива"));
        return;
    }
    records.append(record);
    qCDebug(lcReading) << "VL_RECIEVED_DATA size:" << records.size();
    data_arch(records);
}

void widget_log::slot_log_event_empty_arr()
{
    if (pay_owed_answer())
        return;
    // An empty vendor answer answers only a vendor record request of this page.
    if (!in_flight || !tervo5_route)
        return;
    answer_timer->stop();
    ++empty_answer_count;
    in_flight = false;
    no_answer_count = 0;
    qCDebug(lcReading) << "EMPTY ARRAY! count_recieved_empty_arrays=" << empty_answer_count;
    data_arch(records);
}

void widget_log::data_arch(const QList<QVariant> &list)
{
    QMap<QString, QVariant> archive;
    archive.insert(QStringLiteral("meterings"), list);
    calc_progress();
    if (!index_queue.empty())
        index_queue.pop_front();
    if (!index_queue.empty()) {
        request_data(type_arch);
        return;
    }
    if (arch_selected == ARCH_LOAD_PROFILE && load_profile_phase == 1) {
        hour_records = archive;
        tervo5_command = QByteArray::fromHex(umapRequestsLogTervo.at(ARCH_DAY));
        load_profile_phase = 2;
        no_answer_count = 0;
        request_data_first(ProfileDayTervo5, tervo5_command);
        return;
    }
    if (arch_selected == ARCH_LOAD_PROFILE && load_profile_phase == 2) {
        load_profile_phase = 0;
        finish_tervo5_table(path_report_history_hour(archive, hour_records));
        hour_records.clear();
        return;
    }
    finish_tervo5_table(path_report_history(archive, false));
}

void widget_log::finish_tervo5_table(const QMap<QString, QVariant> &rows)
{
    log_model->insert_row(rows, int(time_from_form_min()), int(time_from_form_max()));
    total_rows = 0;
    clear_queue();
    end_read();
    column_fitter->fit_all(true);
    log_model->set_stop_reading(true);
}

void widget_log::part_frame_recieved()
{
    if (!in_flight || owed_answers > 0)
        return; // a part of an answer given up
    ++partial_frames;
    arm_answer_time();
    // The bar moves while a long answer comes, but shows 100 only once the read is done.
    const int every = arch_selected == ARCH_LOAD_PROFILE ? 20 : 10;
    if (partial_frames % every == 0)
        set_progress_bar(std::min(progress + 1, 99));
}

// ------------------------------------------------------------------------------------------------------ failures

void widget_log::request_error_occured(const std::string &ln, DLMS_ERROR_CODE code, const std::string &text)
{
    if (pay_owed_answer())
        return;
    if (!in_flight)
        return;
    if (link_closed_on_purpose) {
        // The request fails because the link is being closed: the disconnect that follows ends the read.
        qCDebug(lcReading) << "Request error while the connection closes:" << text.c_str();
        return;
    }
    stop_reading();
    const RequestWalker::Failure failure{ln, code, text};
    MessageBoxes::critical(this, RequestWalker::Failure::title(), failure.message());
}

void widget_log::no_answer_from_meter()
{
    if (pay_owed_answer())
        return;
    if (!in_flight || link_closed_on_purpose)
        return; // the disconnect that follows ends the read
    in_flight = false;
    ++no_answer_count;
    if (no_answer_count == 1) {
        // The read goes on when the reconnect is up. The window ends a reconnect that fails (the link dropped, told),
        // after a round of its own: this time is only the last resort, and leaves that end to come first.
        awaiting_reconnect = true;
        arm_answer_time(reconnect_rounds);
        emit signal_reconnect(true);
        return;
    }
    total_rows = 0;
    clear_queue();
    end_read();
    emit signal_timer_disconnect_start(100);
}
