#pragma once

// The key file manager of the remote-display tab: lists the key files (".db") of the device-key folder with their
// meter counts and dates, copies a chosen key file into the folder and deletes key files. It does not reload after
// its own changes: the folder watcher reports them and the tab reloads it.

#include "server/lic_worker.h"

#include <QDateTime>
#include <QDir>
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

    void set_license_folder(const QDir &folder);
    QTableWidget *table() const { return tableWidget; }

public slots:
    void load_files_to_table();

private slots:
    void btnAddClicked();
    void btnRemoveClicked();
    void tableWidget_customContextMenuRequested(const QPoint &pos);

private:
    // Fills the row (sorting must be off while the rows go in).
    void set_row(int row, QStringView name, int count, const QDateTime &time);
    void remove_file(const QString &name);

    QTableWidget *tableWidget;
    QPushButton *btnAdd;
    QPushButton *btnRemove;
    QDir folder;
    LIC_Worker lic_worker;
};
