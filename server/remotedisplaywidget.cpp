#include "server/remotedisplaywidget.h"

#include "connection/device_connector.h"
#include "core/message_boxes.h"
#include "core/owed_answers.h"
#include "server/keys_log.h"
#include "server/license_analyse_progress_bar.h"
#include "server/license_file_table_wgt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFuture>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

const QString duplicate_tooltip()
{
    return QObject::tr("Номера, помеченные красным цветом, имеют дубликаты лицензий с разными ключами. Привязка ПУ "
                       "с данным номером невозможна.");
}

QFont font_10(QFont font)
{
    font.setPointSize(10);
    return font;
}

// What a trace may show of a display's answer: the key of a binding echoed back is masked.
QByteArray shown(const QByteArray &data)
{
    return DeviceConnector::without_device_key(data);
}

// The display answers within a second; a link to a busy display gets some margin.
constexpr int display_answer_timeout_ms = 5000;

// The first non-empty line of an answer: the display's echo of the command it answers.
QByteArray echo_of(const QByteArray &answer)
{
    for (const QByteArray &line : answer.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QByteArray();
}

// An error line ("ERROR", "AT_PARAM_ERROR") in place of the echo: the display answers a command it does not know or
// a value it cannot take with the error line alone.
bool is_error_line(const QByteArray &line)
{
    return line.trimmed().endsWith("ERROR");
}

// The display refuses a command with an error line, after its echo or alone.
bool is_refusal(const QList<QByteArray> &lines)
{
    for (const QByteArray &line : lines) {
        if (is_error_line(line))
            return true;
    }
    return false;
}

QFileInfoList key_folder_files(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    return QDir(folder).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
}

} // namespace

RemoteDisplayWidget::RemoteDisplayWidget(QWidget *parent) : QWidget(parent)
{
    answer_timer = new QTimer(this);
    answer_timer->setSingleShot(true);
    answer_timer->setInterval(display_answer_timeout_ms);
    connect(answer_timer, &QTimer::timeout, this, &RemoteDisplayWidget::answer_timed_out);
    owed = new OwedAnswers(QStringLiteral("Remote display"), display_answer_timeout_ms, this);

    lblSerial = new QLabel(tr("Серийный номер дисплея"), this);
    editSerial = new QLineEdit(this);
    editSerial->setObjectName(QStringLiteral("editDisplaySerial"));
    editBoundMeter = new QLineEdit(this);
    editBoundMeter->setObjectName(QStringLiteral("editBoundMeter"));
    lblBoundMeter = new QLabel(tr("Привязанный номер счетчика"), this);
    for (QLineEdit *edit : {editSerial, editBoundMeter}) {
        edit->setReadOnly(true);
        edit->setFont(font_10(edit->font()));
    }
    btnRead = new QPushButton(tr("Считать"), this);
    btnRead->setObjectName(QStringLiteral("btnReadDisplay"));
    btnWrite = new QPushButton(tr("Привязать"), this);
    btnWrite->setObjectName(QStringLiteral("btnBindMeter"));
    btnDownloadLicense = new QPushButton(tr("Привязать онлайн"), this);
    btnDownloadLicense->setObjectName(QStringLiteral("btnBindOnline"));
    btnDownloadLicense->setEnabled(online_wanted);

    meter_list = new QListWidget(this);
    meter_list->setObjectName(QStringLiteral("lstLicenseMeters"));
    lblFind = new QLabel(tr("Поиск"), this);
    editFindMeter = new QLineEdit(this);
    editFindMeter->setObjectName(QStringLiteral("editFindMeter"));
    editFindMeter->setFixedWidth(220);
    editFindMeter->setFont(font_10(editFindMeter->font()));
    editFindMeter->setValidator(new QIntValidator(1, 2147459999, editFindMeter));
    btnClear = new QPushButton(tr("Очистить"), this);
    btnClear->setObjectName(QStringLiteral("btnClearFindMeter"));
    for (QPushButton *button : {btnRead, btnWrite, btnDownloadLicense, btnClear})
        button->setFont(font_10(button->font()));

    display_disconnected();
    progress = new LicenseAnalyseProgressBar(nullptr);
    license_files = new LicenseFileTableWgt(this);

    group_info = new QGroupBox(tr("Информация о дисплее"), this);
    auto *grid = new QGridLayout(group_info);
    grid->addWidget(lblSerial, 0, 0);
    grid->addWidget(editSerial, 0, 1);
    grid->addWidget(lblBoundMeter, 1, 0);
    grid->addWidget(editBoundMeter, 1, 1);
    grid->setColumnStretch(2, 1);

    group_licenses = new QGroupBox(tr("Доступные лицензии"), this);
    auto *find_row = new QHBoxLayout;
    find_row->addWidget(lblFind);
    find_row->addWidget(editFindMeter);
    find_row->addWidget(btnClear);
    auto *button_row = new QHBoxLayout;
    button_row->addWidget(btnRead);
    button_row->addWidget(btnWrite);
    button_row->addWidget(btnDownloadLicense);
    button_row->addStretch();
    auto *licenses = new QVBoxLayout(group_licenses);
    licenses->addLayout(find_row);
    licenses->addWidget(meter_list);
    licenses->addLayout(button_row);

    group_manager = new QGroupBox(tr("Менеджер лицензий"), this);
    auto *manager = new QVBoxLayout(group_manager);
    manager->addWidget(license_files);
    manager->addStretch();

    auto *column = new QVBoxLayout;
    column->addWidget(group_info);
    column->addWidget(group_licenses);
    column->addWidget(group_manager);
    column->addStretch();
    auto *page = new QHBoxLayout(this);
    page->addLayout(column);
    page->addStretch();

    connect(btnRead, &QPushButton::clicked, this, &RemoteDisplayWidget::btnReadClicked);
    connect(btnWrite, &QPushButton::clicked, this, &RemoteDisplayWidget::btnWriteClicked);
    connect(btnDownloadLicense, &QPushButton::clicked, this, &RemoteDisplayWidget::btnDownloadLicenseClicked);
    connect(btnClear, &QPushButton::clicked, this, &RemoteDisplayWidget::clear_find_meter_edit);
    connect(editFindMeter, &QLineEdit::textChanged, this, &RemoteDisplayWidget::meter_number_changed);
    connect(meter_list, &QListWidget::currentTextChanged, this, &RemoteDisplayWidget::current_number_changed);
    connect(meter_list, &QListWidget::clicked, this, &RemoteDisplayWidget::lst_clicked);
}

RemoteDisplayWidget::~RemoteDisplayWidget()
{
    delete progress;
}

void RemoteDisplayWidget::set_license_downloader(std::shared_ptr<MeterLicenseDownloader> downloader)
{
    MeterLicenseDownloader::attach(license_downloader, std::move(downloader), this,
                                   &RemoteDisplayWidget::license_recieved,
                                   &RemoteDisplayWidget::error_on_request_license_occured);
}

// ---------------------------------------------------------------------------------------------------------------
// Reading and binding

void RemoteDisplayWidget::set_answer_timeout_ms(int ms)
{
    answer_timer->setInterval(ms);
    owed->set_wait_ms(ms);
}

QString RemoteDisplayWidget::what(RequestsRemoteDisplay request)
{
    switch (request) {
    case RequestsRemoteDisplay::read_id:
        return tr("чтение серийного номера дисплея");
    case RequestsRemoteDisplay::read_server_id:
        return tr("чтение номера привязанного счетчика");
    case RequestsRemoteDisplay::read_server_key:
        return tr("чтение ключа привязанного счетчика");
    case RequestsRemoteDisplay::write_server_id:
        return tr("запись номера счетчика");
    case RequestsRemoteDisplay::write_server_key:
        return tr("запись ключа счетчика");
    default:
        return tr("команда %1").arg(int(request));
    }
}

bool RemoteDisplayWidget::is_write(RequestsRemoteDisplay request)
{
    return request == RequestsRemoteDisplay::write_server_id || request == RequestsRemoteDisplay::write_server_key ||
           request == RequestsRemoteDisplay::reset;
}

void RemoteDisplayWidget::update_buttons()
{
    // While the display is asked or bound, none of the three exchanges can be started again.
    const bool busy = in_flight || !write_queue.empty() || owed->holding();
    btnRead->setEnabled(!busy);
    btnWrite->setEnabled(write_wanted && !busy);
    btnDownloadLicense->setEnabled(online_wanted && !busy);
}

void RemoteDisplayWidget::send(const QByteArray &command, bool answered)
{
    // One command on the link at a time; its answer is known by the display's echo of it.
    sent_echo = command.trimmed();
    in_flight = answered;
    if (answered)
        answer_timer->start();
    emit request_display_data(command);
}

void RemoteDisplayWidget::send_next()
{
    if (in_flight || (write_queue.empty() && read_queue.empty()))
        return;
    if (owed->holding()) {
        update_buttons();
        return;
    }
    // The answer of a command given up may still come; it must not be taken for this one.
    if (owed->hold([this](bool all_in) {
            if (!all_in)
                qCDebug(lcKeys) << "The owed answer did not come; going on";
            send_next();
        })) {
        qCDebug(lcKeys) << "Waiting for the answer owed to an abandoned command";
        update_buttons();
        return;
    }
    send_due();
}

void RemoteDisplayWidget::send_due()
{
    if (!write_queue.empty()) {
        write_display_data();
    } else {
        try {
            current_request = read_queue.front();
            send(umapRequestsDisplay.at(current_request));
        } catch (const std::exception &e) {
            qCWarning(lcKeys) << "Exception in read_display_info()." << e.what()
                              << "request_queue size=" << read_queue.size();
        }
    }
    update_buttons();
}

void RemoteDisplayWidget::answer_timed_out()
{
    if (!in_flight)
        return;
    // An answer kept back as possibly owed: no later one came, so it was this command's own.
    if (const std::optional<QByteArray> parked = owed->take_parked()) {
        take_answer(*parked);
        return;
    }
    in_flight = false;
    owed->owe(sent_echo);
    const RequestsRemoteDisplay request = current_request;
    qCWarning(lcKeys) << "No answer from the display to" << what(request);
    if (is_write(request)) {
        end_binding(tr("Нет ответа от дисплея"),
                    tr("Дисплей не ответил на команду (%1). Дисплей не привязан.").arg(what(request)));
        return;
    }
    read_queue.clear();
    update_buttons();
    MessageBoxes::critical(this, tr("Нет ответа от дисплея"),
                           tr("Дисплей не ответил на команду (%1). Чтение прервано.").arg(what(request)));
    // A binding that waited for this read goes on once the owed answer came or was waited out.
    send_next();
}

void RemoteDisplayWidget::end_binding(const QString &title, const QString &text)
{
    write_queue.clear();
    use_entered_number = false;
    update_buttons();
    MessageBoxes::critical(this, title, text);
}

void RemoteDisplayWidget::btnReadClicked()
{
    read_queue.clear();
    read_queue.push_back(RequestsRemoteDisplay::read_id);
    read_queue.push_back(RequestsRemoteDisplay::read_server_id);
    read_queue.push_back(RequestsRemoteDisplay::read_server_key);
    read_display_info();
}

void RemoteDisplayWidget::read_display_info()
{
    editSerial->setEnabled(true);
    editBoundMeter->setEnabled(true);
    send_next();
}

void RemoteDisplayWidget::display_disconnected()
{
    // A binding cut by the lost link did not happen; nothing is owed by a link that is gone.
    const bool binding = !write_queue.empty();
    const RequestsRemoteDisplay request = current_request;
    answer_timer->stop();
    owed->clear();
    in_flight = false;
    write_queue.clear();
    current_request = RequestsRemoteDisplay::no_request;
    read_queue.clear();
    read_queue.push_back(RequestsRemoteDisplay::read_id);
    read_queue.push_back(RequestsRemoteDisplay::read_server_id);
    read_queue.push_back(RequestsRemoteDisplay::read_server_key);
    clear_find_meter_edit();
    for (QLineEdit *edit : {editSerial, editBoundMeter}) {
        edit->clear();
        edit->setEnabled(false);
    }
    update_buttons();
    if (binding) {
        use_entered_number = false;
        MessageBoxes::critical(this, tr("Ошибка привязки"),
                               tr("Связь с дисплеем потеряна (%1). Дисплей не привязан.").arg(what(request)));
    }
}

void RemoteDisplayWidget::data_from_display_read(const QByteArray &received)
{
    // Lines in front of the echo of the command in flight, or of one given up, are not part of its answer (a line
    // the display's modem adapter sends on its own, "+CREG: 1").
    QByteArray data = received;
    const QList<QByteArray> all_lines = received.split('\n');
    int offset = 0;
    for (const QByteArray &line : all_lines) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty() &&
            ((in_flight && trimmed == sent_echo) || owed->owes(trimmed) || is_error_line(trimmed))) {
            if (offset > 0) {
                qCDebug(lcKeys) << "Lines before the echo of the command dropped:" << shown(received.left(offset));
                data = received.mid(offset);
            }
            break;
        }
        offset += line.size() + 1;
    }
    const QByteArray echo = echo_of(data);
    const bool bare_refusal = is_error_line(echo);
    if (bare_refusal && !in_flight && !owed->empty()) {
        // While an answer is owed and nothing is in flight, an error line alone is that answer.
        qCDebug(lcKeys) << "Late answer to an abandoned command dropped";
        owed->pay_oldest();
        update_buttons();
        return;
    }
    const bool fits = in_flight && current_request != RequestsRemoteDisplay::no_request &&
                      (echo == sent_echo || bare_refusal);
    switch (owed->sort(data, echo, fits)) {
    case OwedAnswers::Verdict::Take:
        take_answer(data);
        return;
    case OwedAnswers::Verdict::Owed:
        qCDebug(lcKeys) << "Late answer to an abandoned command dropped";
        update_buttons();
        return;
    case OwedAnswers::Verdict::Parked:
        return;
    case OwedAnswers::Verdict::Ignore:
        break;
    }
    // The other side links share this signal, and a late answer belongs to its own command.
    if (in_flight)
        qCDebug(lcKeys) << "Answer not for the command in flight ignored:" << shown(echo);
}

void RemoteDisplayWidget::take_answer(const QByteArray &data)
{
    answer_timer->stop();
    in_flight = false;
    if (current_request == RequestsRemoteDisplay::read_server_key)
        qCDebug(lcKeys) << "Recieved data from display: (key answer, not shown)";
    else
        qCDebug(lcKeys) << "Recieved data from display:" << shown(data);

    const QList<QByteArray> lines = data.split('\n');
    if (is_refusal(lines)) {
        qCWarning(lcKeys) << "The display refused" << what(current_request);
        if (is_write(current_request)) {
            end_binding(tr("Ошибка привязки"),
                        tr("Дисплей отклонил команду (%1). Дисплей не привязан.").arg(what(current_request)));
            return;
        }
        // A refused read is not asked again: the display would refuse it for ever.
        read_queue.clear();
        update_buttons();
        MessageBoxes::critical(this, tr("Ошибка"),
                               tr("Дисплей отклонил команду (%1). Чтение прервано.").arg(what(current_request)));
        // A binding that waited for this read goes on.
        send_next();
        update_buttons();
        return;
    }
    switch (current_request) {
    case RequestsRemoteDisplay::read_server_id:
        // An answer without a second line leaves the field as it is.
        if (lines.size() > 1)
            editBoundMeter->setText(QString::number(lines.at(1).trimmed().toUInt()));
        break;
    case RequestsRemoteDisplay::read_server_key:
        // The key the display holds is neither shown nor logged.
        break;
    case RequestsRemoteDisplay::read_id: {
        editSerial->clear();
        bool found = false;
        for (const QByteArray &line : lines) {
            bool ok = false;
            const uint number = line.trimmed().toUInt(&ok);
            if (ok) {
                editSerial->setText(QString::number(number));
                found = true;
                break;
            }
        }
        // Asked again after the other reads; a binding waiting to start empties the reads instead.
        if (!found && write_queue.empty())
            read_queue.push_back(RequestsRemoteDisplay::read_id);
        break;
    }
    default:
        break;
    }

    if (is_write(current_request)) {
        if (!write_queue.empty() && write_queue.front() == current_request)
            write_queue.pop_front();
    } else if (!read_queue.empty() && read_queue.front() == current_request) {
        read_queue.pop_front();
    }
    send_next();
    update_buttons();
}

uint32_t RemoteDisplayWidget::meter_number_to_bind() const
{
    // The online binding binds the meter whose key was asked for, whatever the number field holds by now.
    if (use_entered_number)
        return online_meter;
    const QListWidgetItem *item = meter_list->currentItem();
    return item ? item->text().toUInt() : 0;
}

void RemoteDisplayWidget::btnWriteClicked()
{
    const QListWidgetItem *item = meter_list->currentItem();
    if (!item || !(item->flags() & Qt::ItemIsEnabled)) {
        MessageBoxes::information(this, tr("Не выбран номер счетчика"), tr("Выберите номер счетчика"));
        return;
    }
    write_queue.clear();
    use_entered_number = false;
    online_meter = 0; // a key still on its way from the server is for a binding given up
    const QString number = QString::number(item->text().toUInt());
    // The first file whose document verifies gives the key; a damaged or foreign document in an earlier file must
    // not hide a good one further on. Its error is told only when no file gives a key.
    QString key;
    QString rejected;
    for (const QFileInfo &file : key_folder_files(license_folder)) {
        try {
            key = lic_worker.get_key(number, QFile(file.absoluteFilePath()));
        } catch (const std::exception &e) {
            qCWarning(lcKeys) << "Key file skipped: its document for meter" << number
                              << "does not verify:" << file.fileName() << e.what();
            if (rejected.isEmpty())
                rejected = QString::fromUtf8(e.what());
            continue;
        }
        if (!key.isEmpty())
            break;
    }
    if (key.isEmpty() && !rejected.isEmpty()) {
        MessageBoxes::critical(this, tr("Ошибка"), rejected);
        return;
    }
    key_to_write = key;
    bind_meter();
}

void RemoteDisplayWidget::bind_meter()
{
    if (key_to_write.isEmpty()) {
        MessageBoxes::information(this, tr("Ошибка записи лицензии"),
                                  tr("Не найден ключ для счетчика ") + QString::number(meter_number_to_bind()));
        return;
    }
    // The reads still queued are dropped; a read in flight gets its answer before the meter number leaves.
    read_queue.clear();
    if (in_flight && is_write(current_request)) {
        // A binding replaced half-way: the answer of its command in flight is owed to it.
        answer_timer->stop();
        in_flight = false;
        owed->owe(sent_echo);
    }
    write_queue.clear();
    write_queue.push_back(RequestsRemoteDisplay::write_server_id);
    write_queue.push_back(RequestsRemoteDisplay::write_server_key);
    write_queue.push_back(RequestsRemoteDisplay::reset);
    send_next();
    update_buttons();
}

void RemoteDisplayWidget::write_display_data()
{
    if (write_queue.empty())
        return;
    try {
        current_request = write_queue.front();
        switch (current_request) {
        case RequestsRemoteDisplay::write_server_id:
            send(umapRequestsDisplay.at(current_request) + QByteArray::number(meter_number_to_bind()) + rn);
            break;
        case RequestsRemoteDisplay::write_server_key:
            send(umapRequestsDisplay.at(current_request) + key_to_write.toLatin1() + rn);
            break;
        case RequestsRemoteDisplay::reset:
            // The meter number and the key were both acknowledged; the display restarts instead of answering.
            send(umapRequestsDisplay.at(current_request), false);
            write_queue.clear();
            use_entered_number = false;
            online_meter = 0;
            update_buttons();
            MessageBoxes::information(this, tr("Информация"), tr("Счетчик привязан"));
            QTimer::singleShot(100, this, &RemoteDisplayWidget::btnReadClicked);
            break;
        default:
            write_queue.clear();
            break;
        }
    } catch (const std::exception &e) {
        qCWarning(lcKeys) << "Exception in write_display_data()." << e.what()
                          << "writing_data size=" << write_queue.size();
    }
}

void RemoteDisplayWidget::btnDownloadLicenseClicked()
{
    if (editFindMeter->text().isEmpty() || !license_downloader)
        return;
    online_meter = editFindMeter->text().toUInt();
    license_downloader->get_license_for_meter(online_meter);
}

void RemoteDisplayWidget::license_recieved(const QString &modem_id, const QString &key)
{
    qCDebug(lcKeys) << "RemoteDisplayWidget::license_recieved() meter:" << modem_id;
    if (online_meter == 0) {
        qCDebug(lcKeys) << "Key dropped: no online binding is waiting for it";
        return;
    }
    // The key must be the one of the meter asked for: a key of another modem would bind the display wrongly.
    bool ok = false;
    const uint key_modem = modem_id.toUInt(&ok, 16);
    if (!ok || key_modem != online_meter) {
        qCWarning(lcKeys) << "Key refused: it is for modem" << modem_id << "while meter" << online_meter
                          << "was asked for";
        const uint32_t asked = online_meter;
        online_meter = 0;
        MessageBoxes::critical(this, tr("Ошибка"),
                               tr("Ошибка при привязке онлайн ПУ. Сервер прислал ключ другого ПУ (%1) вместо ключа "
                                  "ПУ %2. Дисплей не привязан.")
                                   .arg(ok ? QString::number(key_modem) : modem_id)
                                   .arg(asked));
        return;
    }
    key_to_write = key;
    use_entered_number = true;
    // A binding left half-way (a display that stopped answering) must not send its leftovers with this one.
    write_queue.clear();
    bind_meter();
}

void RemoteDisplayWidget::error_on_request_license_occured(const QString &text, int)
{
    qCDebug(lcKeys) << "ERR:" << text;
    online_meter = 0;
    MessageBoxes::critical(this, tr("Ошибка"), text);
}

// ---------------------------------------------------------------------------------------------------------------
// Number field and meter list

void RemoteDisplayWidget::set_authorized(bool authorized_)
{
    authorized = authorized_;
    online_wanted = !editFindMeter->text().isEmpty() && authorized;
    update_buttons();
}

void RemoteDisplayWidget::meter_number_changed(const QString &text)
{
    if (text.isEmpty()) {
        online_wanted = false;
        update_buttons();
        return;
    }
    online_wanted = authorized;
    const QList<QListWidgetItem *> found = meter_list->findItems(text, Qt::MatchStartsWith);
    if (!found.isEmpty() && (found.first()->flags() & Qt::ItemIsEnabled)) {
        meter_list->setCurrentItem(found.first());
        write_wanted = true;
    } else {
        meter_list->clearSelection();
        write_wanted = false;
    }
    update_buttons();
}

void RemoteDisplayWidget::current_number_changed(const QString &)
{
    write_wanted = true;
    update_buttons();
}

void RemoteDisplayWidget::lst_clicked()
{
    write_wanted = true;
    update_buttons();
}

void RemoteDisplayWidget::clear_find_meter_edit()
{
    if (editFindMeter->text().isEmpty())
        return;
    editFindMeter->clear();
    meter_list->setCurrentRow(0);
    write_wanted = true;
    update_buttons();
}

// ---------------------------------------------------------------------------------------------------------------
// Key folder

void RemoteDisplayWidget::content_license_folder_changed(const QString &)
{
    license_files->load_files_to_table();
    editFindMeter->clear();
    load_meters_from_licenses_check_duplicates();
}

void RemoteDisplayWidget::set_license_folder(const QString &folder)
{
    license_folder = folder;
    license_files->set_license_folder(QDir(folder));
    load_meters_from_licenses_check_duplicates();
}

void RemoteDisplayWidget::add_list_widget_item(const QString &number)
{
    auto *item = new QListWidgetItem;
    item->setData(Qt::DisplayRole, number);
    meter_list->addItem(item);
}

std::multimap<QString, QFileInfo> RemoteDisplayWidget::fill_map_in_thread(QFileInfo file) noexcept
{
    std::multimap<QString, QFileInfo> entries;
    try {
        for (const QString &number : lic_worker.get_meter_numbers_list(QFile(file.absoluteFilePath())))
            entries.emplace(number, file);
    } catch (...) {
        entries.clear();
    }
    return entries;
}

std::vector<std::pair<QString, bool>>
RemoteDisplayWidget::get_meters_for_add_to_list_widget(const std::multimap<QString, QFileInfo> &entries) noexcept
{
    std::vector<std::pair<QString, bool>> result;
    try {
        result.reserve(100000);
        LIC_Worker worker;
        for (auto it = entries.cbegin(); it != entries.cend();) {
            const auto range = entries.equal_range(it->first);
            if (std::next(range.first) == range.second) {
                result.emplace_back(it->first, true);
            } else {
                // A file whose document is rejected holds no key for the comparison.
                bool same = true;
                bool have_first = false;
                QString first;
                for (auto entry = range.first; entry != range.second; ++entry) {
                    QString key;
                    try {
                        key = worker.get_key(entry->first, QFile(entry->second.absoluteFilePath()));
                    } catch (const std::exception &e) {
                        qCDebug(lcKeys) << "Rejected key document:" << entry->second.fileName() << e.what();
                        continue;
                    }
                    if (!have_first) {
                        first = key;
                        have_first = true;
                    } else if (key != first) {
                        same = false;
                    }
                }
                result.emplace_back(it->first, same);
            }
            it = range.second;
        }
    } catch (...) {
        qCWarning(lcKeys) << "Key-folder scan task failed";
    }
    return result;
}

void RemoteDisplayWidget::load_meters_from_licenses_check_duplicates()
{
    meter_list->clear();
    const QFileInfoList files = key_folder_files(license_folder);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        progress->move(area.width() / 2 - progress->width() / 2, area.height() / 2 - progress->height() / 2);
    }
    progress->set_progress(0);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // Phase 1: the meter numbers of every key file, one task per file.
    std::vector<QFuture<std::multimap<QString, QFileInfo>>> per_file;
    per_file.reserve(size_t(files.size()));
    for (const QFileInfo &file : files)
        per_file.push_back(QtConcurrent::run([this, file] { return fill_map_in_thread(file); }));
    std::multimap<QString, QFileInfo> merged;
    for (auto &future : per_file) {
        for (const auto &entry : future.result())
            merged.insert(entry); // after the entries of the same number already there
    }

    progress->show();
    qCDebug(lcKeys) << "Start handle duplicate...";
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // Phase 2: four parts; the entries of one number always fall into one part.
    const std::vector<std::pair<QString, QFileInfo>> entries(merged.cbegin(), merged.cend());
    const size_t count = entries.size();
    const size_t q = count / 4;
    size_t bounds[5] = {0, q, 2 * q, 3 * q, count};
    for (int i = 1; i < 4; ++i) {
        bounds[i] = std::max(bounds[i], bounds[i - 1]);
        while (bounds[i] > 0 && bounds[i] < count && entries[bounds[i]].first == entries[bounds[i] - 1].first)
            ++bounds[i];
    }
    std::vector<QFuture<std::vector<std::pair<QString, bool>>>> parts;
    for (int i = 0; i < 4; ++i) {
        std::multimap<QString, QFileInfo> part(entries.cbegin() + long(bounds[i]),
                                               entries.cbegin() + long(bounds[i + 1]));
        parts.push_back(QtConcurrent::run([part] { return get_meters_for_add_to_list_widget(part); }));
    }
    std::vector<std::pair<QString, bool>> meters;
    for (auto &future : parts) {
        const auto result = future.result();
        meters.insert(meters.end(), result.cbegin(), result.cend());
        progress->set_progress(progress->get_progress() + 25);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    for (const auto &meter : meters) {
        add_list_widget_item(meter.first);
        if (!meter.second) {
            QListWidgetItem *item = meter_list->item(meter_list->count() - 1);
            item->setForeground(QBrush(Qt::red));
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            item->setToolTip(duplicate_tooltip());
        }
    }
    progress->close();
}
