#pragma once

#include "core/common_functions.h"
#include "dlms/info_requesting_data.h"
#include "core/common_types.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

// Reads and changes the meter's low and high access passwords.
class MeterPasswordController : public QObject
{
    Q_OBJECT
public:
    explicit MeterPasswordController(QObject *parent = nullptr) : QObject(parent) {}

public slots:
    void set_OptimizeExchange(bool) {}
    void data_from_meter_recieved(const QVariant &) {}
    void set_request_spodes_done(bool) {}
    void method_request_spodes_done(bool) {}
    void set_version_communication_soft(Version_Communication_Soft) {}
    void request_high_password() {}
    void set_new_low_password(const QByteArray &) {}
    void set_new_high_password(const QByteArray &) {}

signals:
    void signal_write_data_via_PDU(Info_Requesting_Data id, Request_Types type, const QVariant &value, int method);
    void signal_write_data_via_tervo5(Info_Requesting_Data id, const QVariant &command);
    void password_recieved(const QByteArray &password, PasswordType type);
    void password_changed(PasswordType type);
    void error_on_set_password(const QString &reason);
    void stop_keep_alive();
    void start_keep_alive();
    void signal_disable_tab_kn(bool lock, int tab);
};
