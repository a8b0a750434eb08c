#pragma once
// Reads the meter's current high access password and writes new low and high access passwords, either by the
// vendor commands EF 22 / EF 23 or by DLMS (SET of the low association's secret, method 2 of the high association).
// One request at a time: answers and acknowledgements are taken only while a request of the controller is in flight.

#include "core/common_functions.h"
#include "core/common_types.h"
#include "dlms/info_requesting_data.h"
#include "reading/request_queue.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

class MeterPasswordController : public QObject
{
    Q_OBJECT
public:
    // Longest password the meter keeps, in encoded bytes.
    static constexpr int max_password_bytes = 16;

    explicit MeterPasswordController(QObject *parent = nullptr);

    // The route a write takes now: DLMS when OptimizeExchange is off and the meter is at 7.6 or later.
    bool writes_by_dlms() const;
    // The vendor command that writes `password` (already checked) at `level`: head, password, 00 bytes; 18 bytes.
    static QByteArray tervo5_write_command(const QByteArray &password, PasswordType level);
    // The vendor command head of a level (EF 22 low, EF 23 high).
    static QByteArray tervo5_head(PasswordType level);

public slots:
    void request_high_password();
    void set_new_low_password(const QByteArray &password);
    void set_new_high_password(const QByteArray &password);
    void data_from_meter_recieved(const QVariant &value);
    void set_request_spodes_done(bool ok);
    void method_request_spodes_done(bool ok);
    // A request error, a missing answer or an empty vendor answer of the DLMS client.
    void request_failed();
    void set_OptimizeExchange(bool on);
    void set_version_communication_soft(Version_Communication_Soft version);

signals:
    void signal_write_data_via_PDU(Info_Requesting_Data id, Request_Types type, const QVariant &value = QVariant(),
                                   int method = 0);
    void signal_write_data_via_tervo5(Info_Requesting_Data id, const QVariant &command);
    void password_recieved(const QByteArray &password, PasswordType type);
    void password_changed(PasswordType type);
    void error_on_set_password(const QString &reason);
    void stop_keep_alive();
    void start_keep_alive();
    void signal_disable_tab_kn(bool lock, int tab);

private:
    void set_password(const QByteArray &password, PasswordType level);
    void setPasswdSPODES(const QByteArray &password, PasswordType level);
    void setPasswdTervo5(const QByteArray &password, PasswordType level);
    void read_data_tervo5(const QByteArray &answer);
    void write_next_spodes_packet();
    void send_head();
    void dlms_ack(bool ok);
    // Ends a write that failed: the tabs are given back and the reason reported.
    void fail(const QString &reason);

    // The request in flight is its front; the queue's in-flight flag says an answer is awaited.
    RequestQueue queue;
    bool writing = false;
    bool optimize_exchange = false;
    Version_Communication_Soft version;
    PasswordType level = PASSWORD_LOW;
};
