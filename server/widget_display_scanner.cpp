/*
 * Runs the window that searches for meters through a display, looks up a key for each new one and
 * binds a chosen meter to the display. The scanner reports by signals: a found meter goes through
 * the key files of license_folder into the table, and one without a key there joins a queue whose
 * front is asked for online. Each answer moves the queue on and leaves its result in
 * downloaded_keys, which a binding consults before the files. Port, log and link settings are only
 * stored here and reach a scanner when it is created, so they must be set before a search starts.
 * Table, queue and keys outlive a search and are emptied together by the clear button.
 */
#include "server/widget_display_scanner.h"

#include "core/message_boxes.h"
#include "server/keys_log.h"
#include "server/tmodel_found_meters.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

// The child widgets get this window as parent, so Qt deletes them with it; the scanner is not
// among them and is freed in the destructor.
WidgetDisplayScanner::WidgetDisplayScanner(QWidget *parent)
    : QWidget(parent), btnStartScan(new QPushButton(tr("Начать поиск"), this)),
      btnStopScan(new QPushButton(tr("Остановить поиск"), this)), btnClear(new QPushButton(tr("Очистить"), this)),
      table_meters(new QTableView(this)), model_meters(new TModelFoundMeters(this)), status_bar(new QStatusBar(this)),
      btnBindMeter(new QPushButton(tr("Установить соединение с ПУ"), this))
{
    setObjectName(QStringLiteral("WidgetDisplayScanner"));
    setWindowTitle(tr("Поиск ПУ"));
    setWindowFlags(Qt::CustomizeWindowHint);
    setWindowFlags(Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);

    btnStartScan->setObjectName(QStringLiteral("btnStartScan"));
    btnStopScan->setObjectName(QStringLiteral("btnStopScan"));
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnBindMeter->setObjectName(QStringLiteral("btnBindMeter"));
    QFont font = btnStartScan->font();
    font.setPointSize(10);
    for (QPushButton *button : {btnStartScan, btnStopScan, btnBindMeter, btnClear})
        button->setFont(font);
    connect(btnStartScan, &QPushButton::clicked, this, &WidgetDisplayScanner::btnStartScanClicked);
    connect(btnStopScan, &QPushButton::clicked, this, &WidgetDisplayScanner::btnStopScanClicked);
    connect(btnBindMeter, &QPushButton::clicked, this, &WidgetDisplayScanner::btnBindMeterClicked);
    connect(btnClear, &QPushButton::clicked, this, &WidgetDisplayScanner::btnClearClicked);

    table_meters->setObjectName(QStringLiteral("table_meters"));
    table_meters->setModel(model_meters);
    table_meters->setContextMenuPolicy(Qt::CustomContextMenu);
    // Several cells may be selected for copying, although a binding accepts exactly one.
    table_meters->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_meters->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(table_meters, &QTableView::clicked, this, &WidgetDisplayScanner::cell_clicked);
    connect(table_meters, &QTableView::customContextMenuRequested, this,
            &WidgetDisplayScanner::slotCustomMenuRequested);

    status_bar->setObjectName(QStringLiteral("status_bar"));
    status_bar->showMessage(tr("Поиск остановлен"));

    // This inner layout has no parent until addLayout hands it to the window's layout, which then
    // owns it.
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnStartScan);
    buttons->addWidget(btnStopScan);
    buttons->addWidget(btnClear);
    auto *label = new QLabel(tr("Найденные ПУ"), this);
    QFont label_font = label->font();
    label_font.setPointSize(10);
    label->setFont(label_font);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(label);
    layout->addWidget(table_meters);
    layout->addWidget(btnBindMeter);
    layout->addWidget(status_bar);
    setFixedSize(640, 600);
}

WidgetDisplayScanner::~WidgetDisplayScanner()
{
    // create_scanner makes the scanner without a parent, so it has to be deleted by hand. Before
    // the first search the pointer is null, which delete accepts.
    delete scanner;
}

void WidgetDisplayScanner::set_port_name(const QString &portname)
{
    port_name = portname;
}

void WidgetDisplayScanner::set_license_folder(const QString &folder_path)
{
    // The folder is read anew at every key lookup, so a change counts from the next found meter or
    // binding on. Meters already in the table keep the status they were inserted with.
    license_folder = folder_path;
}

void WidgetDisplayScanner::enable_log_exchange(bool enable)
{
    log_exchange_enabled = enable;
}

void WidgetDisplayScanner::set_authorized(bool authorized_)
{
    // Only opens or closes the gate that the request methods check; nothing is fetched or
    // cancelled here.
    authorized = authorized_;
}

void WidgetDisplayScanner::set_link_periods(int scan_ms, int answer_ms)
{
    link_scan_ms = scan_ms;
    link_answer_ms = answer_ms;
}

void WidgetDisplayScanner::set_license_downloader(std::shared_ptr<MeterLicenseDownloader> downloader)
{
    // Both outcomes have to arrive here, because the queue moves on only in license_recieved and
    // error_on_request_license_occured. With an answer lost, the meters behind the front one would
    // wait.
    MeterLicenseDownloader::attach(license_downloader, std::move(downloader), this,
                                   &WidgetDisplayScanner::license_recieved,
                                   &WidgetDisplayScanner::error_on_request_license_occured);
}

// ---------------------------------------------------------------------------------------------------------------
// Scan

void WidgetDisplayScanner::create_scanner()
{
    // The member points to the new scanner before the old one is deleted, so a slot that runs
    // during the deletion does not meet a dangling pointer.
    DisplayScanner *old = scanner;
    scanner = new DisplayScanner;
    delete old;
    // The stored settings are copied into the scanner here and nowhere else. A setter called later
    // has no effect on this scanner, not even for a binding that reuses it.
    scanner->set_port_name(port_name);
    scanner->enable_log_exchange(log_exchange_enabled);
    scanner->set_link_periods(link_scan_ms, link_answer_ms);
    connect(scanner, &DisplayScanner::sgn_no_data_from_display, this, &WidgetDisplayScanner::no_data_from_display);
    connect(scanner, &DisplayScanner::sgn_scanner_disconnected_on_error, this,
            &WidgetDisplayScanner::meter_scanner_disconnected_on_error);
    connect(scanner, &DisplayScanner::sgn_meter_found, this, &WidgetDisplayScanner::add_found_meter);
    connect(scanner, &DisplayScanner::sgn_display_rebooted_after_bind, this,
            &WidgetDisplayScanner::connect_to_binded_meter);
    connect(scanner, &DisplayScanner::sgn_bind_failed, this, &WidgetDisplayScanner::bind_failed);
}

void WidgetDisplayScanner::btnStartScanClicked()
{
    start_scan();
}

void WidgetDisplayScanner::start_scan()
{
    // Every search gets a new scanner and with it the current settings. Meters found earlier stay
    // in the table and are not inserted twice.
    create_scanner();
    scanner->start_scan();
    btnBindMeter->setEnabled(false);
    btnStopScan->setEnabled(true);
    btnStartScan->setEnabled(false);
    status_bar->showMessage(tr("Идет поиск ПУ..."));
}

void WidgetDisplayScanner::btnStopScanClicked()
{
    stop_scan();
}

void WidgetDisplayScanner::stop_scan()
{
    // The scanner is stopped but not deleted, so a binding that follows uses the same object. It
    // is null when the window closes without a search or binding before.
    if (scanner)
        scanner->stop_scan();
    show_stopped(tr("Поиск остановлен"));
}

void WidgetDisplayScanner::show_stopped(const QString &status)
{
    // The counterpart of the button states set in start_scan. The stop button's state also serves
    // as the sign of a running search, which meter_scanner_disconnected_on_error reads, so these
    // states must change together.
    btnBindMeter->setEnabled(true);
    btnStopScan->setEnabled(false);
    btnStartScan->setEnabled(true);
    status_bar->showMessage(status);
}

void WidgetDisplayScanner::closeEvent(QCloseEvent *event)
{
    // Runs for the user's close and for the close() in connect_to_binded_meter alike, so no search
    // goes on behind a closed window.
    stop_scan();
    event->accept();
}

void WidgetDisplayScanner::add_found_meter(uint32_t meter_number, KestorTypes meter_type)
{
    const auto type = kestorTypesMap.find(meter_type);
    const QString name = type != kestorTypesMap.end() ? type->second : tr("Неизвестно");
    // The scanner may report a meter again; then the result is false and no key is requested for
    // it. A type missing from kestorTypesMap does not keep the meter out, it only gets the name
    // for unknown.
    const bool inserted = add_finded_meter(meter_number, name);
    qCDebug(lcKeys) << "Found meter: number:" << meter_number << "is inserted:" << (inserted ? "true" : "false");
    if (inserted)
        request_online_license();
}

bool WidgetDisplayScanner::add_finded_meter(uint32_t meter_number, const QString &type_name)
{
    if (model_meters->is_meter_in_model(meter_number))
        return false;
    const QStringList keys = find_keys_in_files(meter_number);
    bool conflict = false;
    // Comparing neighbours is enough: if any two keys differ, some neighbouring pair does too.
    // Keys K1, K1, K2 give no conflict at i = 1 and one at i = 2; the same key in several files is
    // no conflict, and with no key or one the loop does not run.
    for (int i = 1; i < keys.size(); ++i)
        conflict = conflict || keys.at(i) != keys.at(i - 1);
    // Only a meter without a key in the files is queued for an online request. This has to precede
    // request_online_license, which add_found_meter calls after the insertion and which looks at
    // the queue's size.
    if (keys.isEmpty())
        queue_download_licenses.push_back(meter_number);
    model_meters->insert_row(meter_number, type_name, !keys.isEmpty(), conflict);
    return true;
}

QStringList WidgetDisplayScanner::find_keys_in_files(uint32_t meter_number) const
{
    QStringList keys;
    // Without this check QDir would take the empty path as the current directory and search
    // unrelated files.
    if (license_folder.isEmpty())
        return keys;
    // The order by name, ignoring case, decides which key comes first, and a binding takes the
    // first one when the files disagree.
    const QFileInfoList files = QDir(license_folder).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        // The try block is inside the loop so that one rejected document does not hide the keys of
        // the files after it.
        try {
            const QString key = lic_worker.get_key(QString::number(meter_number), QFile(file.absoluteFilePath()));
            if (!key.isEmpty())
                keys << key;
        } catch (const std::exception &e) {
            // A rejected document holds no key for the meter.
            qCDebug(lcKeys) << "Rejected key document:" << file.fileName() << e.what();
        }
    }
    return keys;
}

// ---------------------------------------------------------------------------------------------------------------
// Online keys

void WidgetDisplayScanner::request_online_license()
{
    // A request starts here only while the queue holds a single meter; longer queues are moved on
    // by the answers. With meters A and B found in turn, A makes the size 1 and is requested, B
    // makes it 2 and waits until A's answer lets request_next_online_license drop A and ask for B.
    if (queue_download_licenses.size() == 1 && authorized && online_requests_enabled && license_downloader)
        license_downloader->get_license_for_meter(queue_download_licenses.front());
}

void WidgetDisplayScanner::license_recieved(const QString &meter_number, const QString &key_for_meter)
{
    // The number is read as hexadecimal text, so "1A" gives 26; text that is not hexadecimal gives
    // 0.
    const uint32_t number = meter_number.toUInt(nullptr, 16);
    // The assignment replaces an earlier entry for the meter, including the empty one that a 400
    // answer leaves.
    downloaded_keys[number] = key_for_meter;
    model_meters->change_license_status(number, tr("Скачана"));
    request_next_online_license();
}

void WidgetDisplayScanner::error_on_request_license_occured(const QString &error, int http_code)
{
    if (http_code == 403) {
        // Not allowed: nothing more is fetched in this run.
        online_requests_enabled = false;
        // The front meter stays in the queue, but with the flag off neither request method sends
        // anything more. The clear button does not turn the flag on again.
        return;
    }
    if (http_code == 400) {
        // The meter's number is taken from the error text: what follows the first colon, without
        // its last character, split into lines. From "x: 123\n456\n" remains " 123\n456", whose
        // first line gives 123, read as decimal. When no number can be read, no entry is stored
        // and the queue still moves on.
        const int colon = error.indexOf(QLatin1Char(':'));
        QString rest = colon >= 0 ? error.mid(colon + 1) : error;
        rest.chop(1);
        const QStringList pieces = rest.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        bool ok = false;
        const uint32_t number = pieces.isEmpty() ? 0 : pieces.first().trimmed().toUInt(&ok);
        // An empty key marks the meter as answered without a key. A binding finds this entry first
        // and reports a missing key without searching the files.
        if (ok)
            downloaded_keys[number] = QString();
    } else {
        qCDebug(lcKeys) << "Unknown HTTP Code:" << http_code;
    }
    // Any outcome ends the fetch of the front meter, so one lost answer does not stop the others.
    request_next_online_license();
}

void WidgetDisplayScanner::request_next_online_license()
{
    // The empty queue has to be caught before pop_front; it occurs when the table was cleared
    // while an answer was still on its way.
    if ((!authorized && !online_requests_enabled) || queue_download_licenses.empty())
        return;
    // The front is the meter whose fetch has just ended. It leaves the queue before the next front
    // is requested, otherwise the same meter would be asked for again.
    queue_download_licenses.pop_front();
    if (!queue_download_licenses.empty() && authorized && online_requests_enabled && license_downloader)
        license_downloader->get_license_for_meter(queue_download_licenses.front());
}

// ---------------------------------------------------------------------------------------------------------------
// Table and binding

void WidgetDisplayScanner::cell_clicked(const QModelIndex &index)
{
    // Meter numbers are in column 0; a click elsewhere keeps the earlier choice.
    if (index.column() != 0)
        return;
    const QVariant value = index.data(Qt::DisplayRole);
    if (value.isValid())
        selected_meter_number = value.toUInt();
}

void WidgetDisplayScanner::btnBindMeterClicked()
{
    // Cleared first, so that an attempt that ends early does not leave the key of the meter bound
    // before.
    bind_key.clear();
    const QModelIndexList selected = table_meters->selectionModel()->selectedIndexes();
    // Cells are counted, not rows, so two selected cells of one row are refused as well.
    if (selected.size() != 1) {
        MessageBoxes::information(nullptr, tr("Ошибка записи лицензии"), tr("Выберите только один номер ПУ"));
        return;
    }
    // The meter bound is the one selected, however the selection was made (a click, the keyboard).
    const QVariant number = selected.first().data(Qt::DisplayRole);
    if (number.isValid())
        selected_meter_number = number.toUInt();
    // A downloaded entry takes precedence over the files, even when its key is empty. Without an
    // entry the files are read again, so a key document added since the meter was found is used.
    const auto downloaded = downloaded_keys.find(selected_meter_number);
    if (downloaded != downloaded_keys.end()) {
        bind_key = downloaded->second;
    } else {
        const QStringList keys = find_keys_in_files(selected_meter_number);
        if (!keys.isEmpty())
            bind_key = keys.first();
    }
    if (bind_key.isEmpty()) {
        MessageBoxes::information(nullptr, tr("Ошибка записи лицензии"),
                                  tr("Не найден ключ для ПУ ") + QString::number(selected_meter_number));
        return;
    }
    if (!scanner)
        create_scanner();
    // The outcome arrives later by signal: connect_to_binded_meter after the display has rebooted,
    // or bind_failed with the step that failed.
    scanner->bind_meter(selected_meter_number, bind_key);
}

void WidgetDisplayScanner::connect_to_binded_meter()
{
    // The order matters: the scanner is closed and this modal window is gone before the signal
    // goes out, so whoever connects to the meter finds neither in the way.
    if (scanner)
        scanner->close_scanner();
    qCDebug(lcKeys) << "Binded. Connecting to meter...";
    close();
    emit connect_to_license_meter();
}

void WidgetDisplayScanner::bind_failed(DisplayScanner::BindFailure failure, RequestsRemoteDisplay step)
{
    QString text;
    // The texts for a refusal tell three steps apart: number, key and, for any other step, the
    // reboot command. For a missing answer and a lost display only write_server_id is told apart,
    // and every other step gets the text about the key.
    switch (failure) {
    case DisplayScanner::BindFailure::refused:
        text = step == RequestsRemoteDisplay::write_server_id ? tr("Дисплей отклонил запись номера ПУ")
               : step == RequestsRemoteDisplay::write_server_key ? tr("Дисплей отклонил запись ключа ПУ")
                                                                 : tr("Дисплей отклонил команду перезагрузки");
        break;
    case DisplayScanner::BindFailure::no_answer:
        text = step == RequestsRemoteDisplay::write_server_id ? tr("Дисплей не ответил на запись номера ПУ")
                                                              : tr("Дисплей не ответил на запись ключа ПУ");
        break;
    case DisplayScanner::BindFailure::display_lost:
        text = step == RequestsRemoteDisplay::write_server_id
                   ? tr("Связь с дисплеем потеряна при записи номера ПУ. Проверьте подключение к дисплею.")
                   : tr("Связь с дисплеем потеряна при записи ключа ПУ. Проверьте подключение к дисплею.");
        break;
    }
    qCDebug(lcKeys) << "Binding of meter" << selected_meter_number << "failed";
    MessageBoxes::information(nullptr, tr("Ошибка записи лицензии"), text);
}

void WidgetDisplayScanner::no_data_from_display()
{
    // The display does not answer: its link is let go, so that the next search opens it afresh.
    if (scanner)
        scanner->close_scanner();
    show_stopped(tr("Поиск остановлен: нет данных от дисплея"));
    MessageBoxes::information(nullptr, tr("Нет данных от дисплея"), tr("Проверьте подключение к дисплею."));
}

void WidgetDisplayScanner::meter_scanner_disconnected_on_error()
{
    qCDebug(lcKeys) << "Disconnected on serial error";
    // Has to be read before show_stopped, which disables the stop button; afterwards the value
    // would be false and the message about the interrupted search would never appear.
    const bool searching = btnStopScan->isEnabled();
    show_stopped(tr("Поиск остановлен: связь с дисплеем потеряна"));
    // A binding names the lost display in its own message; a search lets the link go, its timers with it.
    if (scanner && scanner->is_binding())
        return;
    if (scanner)
        scanner->close_scanner();
    if (searching)
        MessageBoxes::information(nullptr, tr("Связь с дисплеем потеряна"),
                                  tr("Поиск остановлен. Проверьте подключение к дисплею и начните поиск снова."));
}

void WidgetDisplayScanner::btnClearClicked()
{
    // Once out of the model, a meter counts as new when it is found again: its files are searched
    // once more and it may be queued again. A running search is not stopped.
    model_meters->removeTable();
    selected_meter_number = 0;
    queue_download_licenses.clear();
    // The results of online requests go too, so a binding after this relies on the files until new
    // answers arrive.
    downloaded_keys.clear();
}

void WidgetDisplayScanner::slotCustomMenuRequested(QPoint pos)
{
    const QModelIndex index = table_meters->indexAt(pos);
    // No menu opens beside the cells, without a selection, or on a row that has no meter number in
    // column 0.
    if (!index.isValid() || table_meters->selectionModel()->selectedIndexes().isEmpty() ||
        !model_meters->index(index.row(), 0).data(Qt::DisplayRole).isValid())
        return;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("menuFoundMeters"));
    // popup returns at once, so the menu cannot be deleted here. Without this attribute each right
    // click would leave one more menu alive until the window is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = menu->addAction(tr("Копировать"));
    connect(copy, &QAction::triggered, this, &WidgetDisplayScanner::copy_meters_to_clipboard);
    // A table reports the position in the coordinates of its viewport; mapping it from the table
    // itself would shift the menu by the size of the headers.
    menu->popup(table_meters->viewport()->mapToGlobal(pos));
}

void WidgetDisplayScanner::copy_meters_to_clipboard()
{
    QString text;
    // Each selected cell becomes a line, in the order of the selection. Cells 101 and 102 give
    // "101\n102\n", and trimmed() removes the last line break.
    for (const QModelIndex &index : table_meters->selectionModel()->selectedIndexes())
        text += index.data(Qt::DisplayRole).toString() + QLatin1Char('\n');
    // With nothing selected the clipboard keeps what it held.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text.trimmed());
}
