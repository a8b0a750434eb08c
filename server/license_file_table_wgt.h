#pragma once

// The key file manager of the remote-display tab: lists the key files (".db") of the device-key folder with their
// meter counts and dates, copies a chosen key file into the folder and deletes key files. It does not reload after
// its own changes: the folder watcher reports them and the tab reloads it.
// The rows (names and dates) are there at once; the meter counts, which mean opening every key file, are made on a
// worker thread and written into the rows as they come, so a folder of thousands of files never holds up the window.
// Sorting and the column sizes are applied once, when the last count is in.

#include "server/lic_worker.h"

#include <QDateTime>
#include <QDir>
#include <QFutureWatcher>
#include <QStringView>
#include <QTableWidgetItem>
#include <QWidget>

class QPushButton;
class QTableWidget;

class MetersCountTableWidgetItem : public QTableWidgetItem
{
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem &other) const override;
};

class FileDateTableWidgetItem : public QTableWidgetItem
{
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem &other) const override;
};

class LicenseFileTableWgt : public QWidget
{
    Q_OBJECT
public:
    explicit LicenseFileTableWgt(QWidget *parent = nullptr);
    ~LicenseFileTableWgt() override;

    void set_license_folder(const QDir &folder);
    QTableWidget *table() const { return tableWidget; }
    // True while the meter counts of the last listing are still being made.
    bool counting() const;

signals:
    // Every row of the last listing has its meter count; the table is sorted and sized.
    void counts_ready();

public slots:
    void load_files_to_table();

private slots:
    void btnAddClicked();
    void btnRemoveClicked();
    void tableWidget_customContextMenuRequested(const QPoint &pos);

private:
    // Fills the row (sorting must be off while the rows go in).
    void set_row(int row, QStringView name, const QDateTime &time);
    void show_counts(int begin, int end);
    void finish_listing();
    void stop_counting();
    void remove_file(const QString &name);

    QTableWidget *tableWidget;
    QPushButton *btnAdd;
    QPushButton *btnRemove;
    QDir folder;
    // Counts of the listing in the table; a new listing stops the old one and its late results are never shown.
    QFutureWatcher<int> counts;
};
