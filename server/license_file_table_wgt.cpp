#include "server/license_file_table_wgt.h"

#include "core/message_boxes.h"
#include "core/save_file.h"
#include "server/keys_log.h"
#include "server/sqlite_helper.h"

#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <atomic>
#include <memory>

namespace {
const QString date_format = QStringLiteral("dd.MM.yyyy hh:mm:ss");

// The counts are made on a few threads of their own, so they never wait behind other work of the program's pool. A
// single one when SQLite's allocations are serialised over the process (more would only queue behind each other).
QThreadPool &counting_pool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(database::prepare_for_threads() ? qBound(1, QThread::idealThreadCount(), 4) : 1);
        return p;
    }();
    return *pool;
}

// Runs on a worker thread: it touches nothing of the widget, so a listing stopped with the widget gone is harmless.
int meter_count(const QString &path)
{
    return LIC_Worker().get_meter_numbers_list(QFile(path)).size();
}

// Counts the files of `paths` in batches taken in turn by every thread of the pool; each batch is reported as one
// result range under the files' indexes. The job ends when the last thread is through (or it was cancelled).
void count_meters(QFutureInterface<int> job, const QStringList &paths)
{
    constexpr int batch = 32;
    struct Shared {
        std::atomic<int> next{0};
        std::atomic<int> running{0};
    };
    auto shared = std::make_shared<Shared>();
    QThreadPool &pool = counting_pool();
    const int threads = qMax(1, qMin(pool.maxThreadCount(), (paths.size() + batch - 1) / batch));
    shared->running = threads;
    for (int t = 0; t < threads; ++t) {
        QtConcurrent::run(&pool, [job, paths, shared]() mutable {
            for (;;) {
                const int begin = shared->next.fetch_add(batch);
                if (begin >= paths.size() || job.isCanceled())
                    break;
                const int end = qMin(begin + batch, paths.size());
                QVector<int> counts;
                counts.reserve(end - begin);
                for (int i = begin; i < end; ++i)
                    counts.append(meter_count(paths.at(i)));
                job.reportResults(counts, begin, end - begin);
            }
            if (--shared->running == 0)
                job.reportFinished();
        });
    }
}
} // namespace

bool MetersCountTableWidgetItem::operator<(const QTableWidgetItem &other) const
{
    return text().toInt() < other.text().toInt();
}

bool FileDateTableWidgetItem::operator<(const QTableWidgetItem &other) const
{
    return QDateTime::fromString(text(), date_format) < QDateTime::fromString(other.text(), date_format);
}

LicenseFileTableWgt::LicenseFileTableWgt(QWidget *parent)
    : QWidget(parent), tableWidget(new QTableWidget(0, 3, this)),
      btnAdd(new QPushButton(tr("Добавить файл лицензии"), this)),
      btnRemove(new QPushButton(tr("Удалить файл лицензии"), this))
{
    tableWidget->setObjectName(QStringLiteral("tableLicenseFiles"));
    btnAdd->setObjectName(QStringLiteral("btnAddLicenseFile"));
    btnRemove->setObjectName(QStringLiteral("btnRemoveLicenseFile"));
    tableWidget->setHorizontalHeaderLabels({tr("Файлы лицензий"), tr("Кол-во ПУ"), tr("Дата")});
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    tableWidget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    tableWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tableWidget->setFixedSize(tableWidget->horizontalHeader()->length() + tableWidget->verticalHeader()->width(),
                              tableWidget->verticalHeader()->length() + tableWidget->horizontalHeader()->height());

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnRemove);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(tableWidget);
    layout->addLayout(buttons);

    connect(btnAdd, &QPushButton::clicked, this, &LicenseFileTableWgt::btnAddClicked);
    connect(btnRemove, &QPushButton::clicked, this, &LicenseFileTableWgt::btnRemoveClicked);
    connect(tableWidget, &QTableWidget::customContextMenuRequested, this,
            &LicenseFileTableWgt::tableWidget_customContextMenuRequested);
}

LicenseFileTableWgt::~LicenseFileTableWgt()
{
    stop_counting();
}

void LicenseFileTableWgt::set_license_folder(const QDir &folder_)
{
    folder = folder_;
    load_files_to_table();
}

bool LicenseFileTableWgt::counting() const
{
    return counts.isRunning();
}

void LicenseFileTableWgt::stop_counting()
{
    disconnect(&counts, nullptr, this, nullptr);
    counts.cancel();
    counts.waitForFinished();
}

void LicenseFileTableWgt::load_files_to_table()
{
    stop_counting();
    // The rows go in with sorting off and the table not drawn; the sort and the sizes are applied once, when the
    // counts are in, so a folder of thousands of files costs time in proportion to its files.
    tableWidget->setSortingEnabled(false);
    tableWidget->setUpdatesEnabled(false);
    tableWidget->setRowCount(0);
    QStringList paths;
    if (!folder.path().isEmpty() && folder.exists()) {
        const QFileInfoList files =
            folder.entryInfoList({QStringLiteral("*.db")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        tableWidget->setRowCount(files.size());
        paths.reserve(files.size());
        for (int row = 0; row < files.size(); ++row) {
            const QFileInfo &file = files.at(row);
            set_row(row, file.fileName(), file.lastModified());
            paths.append(file.absoluteFilePath());
        }
    }
    // The header sizes its columns to their contents; while the counts come in, that would measure the rows again
    // for every count. The sizes wait for the last one.
    tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    tableWidget->setUpdatesEnabled(true);
    if (paths.isEmpty()) {
        finish_listing();
        return;
    }
    // Rows stay where they are until the last count is in (sorting is off), so result i belongs to row i.
    connect(&counts, &QFutureWatcher<int>::resultsReadyAt, this, &LicenseFileTableWgt::show_counts);
    connect(&counts, &QFutureWatcher<int>::finished, this, &LicenseFileTableWgt::finish_listing);
    QFutureInterface<int> job;
    job.reportStarted();
    counts.setFuture(job.future());
    count_meters(job, paths);
}

void LicenseFileTableWgt::show_counts(int begin, int end)
{
    for (int row = begin; row < end && row < tableWidget->rowCount(); ++row) {
        if (QTableWidgetItem *item = tableWidget->item(row, 1))
            item->setText(QString::number(counts.resultAt(row)));
    }
}

void LicenseFileTableWgt::finish_listing()
{
    disconnect(&counts, nullptr, this, nullptr);
    tableWidget->setSortingEnabled(true);
    tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    if (tableWidget->rowCount() > 0)
        tableWidget->setFixedSize(
            tableWidget->horizontalHeader()->length() + tableWidget->verticalHeader()->width() + 12, 350);
    emit counts_ready();
}

void LicenseFileTableWgt::set_row(int row, QStringView name, const QDateTime &time)
{
    tableWidget->setItem(row, 0, new QTableWidgetItem(name.toString()));
    tableWidget->setItem(row, 1, new MetersCountTableWidgetItem);
    tableWidget->setItem(row, 2, new FileDateTableWidgetItem(time.toLocalTime().toString(date_format)));
}

void LicenseFileTableWgt::btnAddClicked()
{
    const QString chosen =
        MessageBoxes::open_file_name(this, tr("Выберите файл лицензии"), QString(), QStringLiteral("*.db"));
    if (chosen.isEmpty())
        return;
    const QFileInfo source(chosen);
    // Canonical paths, so that a link or a "..", or a name that differs only by its way there, is still the folder.
    const QString source_folder = source.absoluteDir().canonicalPath();
    if (!source_folder.isEmpty() && source_folder == QDir(folder.absolutePath()).canonicalPath()) {
        qCDebug(lcKeys) << "Error! Try to add lic file from lic-folder! Return...";
        return;
    }
    const QString destination = folder.absolutePath() + QDir::separator() + source.fileName();
    // Written to a temporary file and renamed over the old one only when complete: a failed copy loses nothing.
    // Unbuffered, each write checked: commit() would not notice a buffered rest that a full disk refused.
    QFile in(chosen);
    QSaveFile out(destination);
    bool read_ok = in.open(QIODevice::ReadOnly);
    bool ok = read_ok && out.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        read_ok = !chunk.isEmpty();
        ok = read_ok && save_file::write_all(out, chunk.constData(), chunk.size());
    }
    read_ok = read_ok && in.error() == QFileDevice::NoError;
    ok = ok && read_ok && out.commit();
    if (!ok) {
        const QString reason = read_ok ? out.errorString() : in.errorString();
        out.cancelWriting();
        qCDebug(lcKeys) << "Can't copy lic file to lic-folder! File:" << destination << reason;
        MessageBoxes::critical(this, tr("Ошибка"),
                               tr("Не удалось скопировать файл лицензии %1: %2").arg(destination, reason));
    }
}

void LicenseFileTableWgt::btnRemoveClicked()
{
    const int row = tableWidget->currentRow();
    if (row < 0 || !tableWidget->item(row, 0))
        return;
    remove_file(tableWidget->item(row, 0)->text());
}

void LicenseFileTableWgt::remove_file(const QString &name)
{
    const QString path = folder.absolutePath() + QDir::separator() + name;
    if (QFile::exists(path))
        QFile::remove(path);
}

void LicenseFileTableWgt::tableWidget_customContextMenuRequested(const QPoint &pos)
{
    QTableWidgetItem *item = tableWidget->itemAt(pos);
    const QString name = item ? tableWidget->item(item->row(), 0)->text() : QString();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("menuLicenseFile"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *remove = menu->addAction(tr("Удалить файл лицензии"));
    remove->setEnabled(item != nullptr);
    connect(remove, &QAction::triggered, this, [this, name] { remove_file(name); });
    menu->popup(QCursor::pos());
}
