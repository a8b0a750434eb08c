#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <vector>

// One row of the table "firmwares" of the firmware database.
struct DB_FW_Data
{
    QByteArray sw_ver_old;
    QByteArray sw_ver_new;
    QByteArray fw_old;
    QByteArray fw_new;
    QString desc;
    int active = 0;
};

// The firmware database "updates.db3" in the update folder: finds the images of a newer communication firmware for
// the version the connected meter reports and writes them to the folder "updates" there. The database is opened
// read-only for each check and never created or changed.
class DB_FW_Controller : public QObject
{
    Q_OBJECT
public:
    explicit DB_FW_Controller(QObject *parent = nullptr);
    ~DB_FW_Controller() override;

    // 0: the meter runs the chosen row's old version exactly and the new one is newer: old and new image written
    // (differential update); 1: the meter is newer than the row's old version and older than its new one: only the
    // new image written; 2: nothing to offer, or no database.
    int check_for_new_fw();
    QString get_saved_file_name_old() const { return saved_old; }
    QString get_saved_file_name_new() const { return saved_new; }
    // Rows of the table; 0 when the database cannot be read.
    unsigned get_fw_count();

    // Name of the database connection the controller opens and removes again for each check.
    static const QString connection_name;

public slots:
    void set_version_communication_soft_raw(const QByteArray &version);

private:
    bool open_db();
    void close_db();
    int find_firmware_in_db();
    std::vector<DB_FW_Data> query_rows(const QByteArray &pattern, bool *ok);
    bool save_fw_to_file(const QByteArray &image, const QString &path);
    void save_old_fw_file_from_db(const QByteArray &image, const QByteArray &version);
    void save_new_fw_file_from_db(const QByteArray &image, const QByteArray &version);
    QString image_path(const QByteArray &version, const QString &suffix) const;

    QByteArray version_raw;
    QString saved_old;
    QString saved_new;
};
