#pragma once
// Reads the meter's current high access password and writes new low and high access passwords, either by the
// vendor commands EF 22 / EF 23 or by DLMS (SET of the low association's secret, method 2 of the high association).
// One request at a time: answers and acknowledgements are taken only while a request of the controller is in flight.
// An exchange also ends on "Стоп", on a lost link and after its own answer time; the answer of a request it gave up
// is owed and dropped when it comes, so it never counts for a later request of this or another reader.

#include "core/common_functions.h"
#include "core/common_types.h"
#include "core/owed_answers.h"
#include "dlms/info_requesting_data.h"
#include "reading/request_queue.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>


class MeterPasswordController : public QObject
{
    Q_OBJECT
public:
    // Longest password the meter keeps, in encoded bytes.
    static constexpr int max_password_bytes = 16;

    explicit MeterPasswordController(QObject *parent = nullptr);

    // Answer time of one exchange in milliseconds; 0 takes the walkers' answer time for the link in use.
    int answer_time_ms = 0;
    int answer_time() const;
    // A request of the controller is in flight (or waits for an answer owed to one it gave up).
    bool busy() const { return queue.in_flight(); }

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
    // "Стоп": the exchange under way ends; its answer, should it still come, is dropped.
    void slot_stop_reading();
    // The link is gone: the exchange under way ends, nothing of the old link is awaited any more.
    void slot_disconnect();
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
    // Clears the queue for a new exchange; the answer of a request still in flight becomes owed.
    void begin();
    void send_head();
    void dlms_ack(bool ok);
    // Ends a write that failed: the tabs are given back and the reason reported.
    void fail(const QString &reason);
    // Ends the exchange in flight with `reason`; `owe` keeps its answer owed.
    void abandon(const QString &reason, bool owe);
    // Drops the request in flight and the queue, giving the keep-alive back after a vendor command; true when a
    // write was in progress.
    bool end_exchange();
    void answer_time_out();
    void dispatch();
    // The answer of the vendor command in flight, and the acknowledgement of the DLMS write in flight.
    void take_vendor_answer(const QByteArray &answer);
    void take_ack(bool ok);

    // The request in flight is its front; the queue's in-flight flag says an answer is awaited.
    RequestQueue queue;
    bool writing = false;
    bool optimize_exchange = false;
    Version_Communication_Soft version;
    PasswordType level = PASSWORD_LOW;
    QTimer answer_timer;
    // Answers owed to requests given up (a value to a vendor command, an acknowledgement to a DLMS write): each is
    // dropped when it comes, and the next request waits for them at most its answer time.
    OwedAnswers owed;
};
