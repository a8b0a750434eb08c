#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The firmware database "updates.db3": finds firmware images for the connected meter's version.
class DB_FW_Controller : public QObject
{
    Q_OBJECT
public:
    explicit DB_FW_Controller(QObject *parent = nullptr) : QObject(parent) {}

    // 0: an old and a new image were saved, 1: only a new image, 2: nothing found or no database.
    int check_for_new_fw() { return 2; }
    QString get_saved_file_name_old() const { return QString(); }
    QString get_saved_file_name_new() const { return QString(); }

public slots:
    void set_version_communication_soft_raw(const QByteArray &) {}
};
