#pragma once
// Stand-in for the DLMS client in page tests: answers each request with the next scripted outcome for its id (a
// value, an error, no answer at all, an empty vendor answer, or the acknowledgement of a set or method), always on
// a later turn of the event loop, and records what was asked. Unscripted reads answer 0, unscripted vendor
// commands answer empty, unscripted sets and methods are acknowledged. Its signals and slots carry the DLMS
// client's names, so a page is wired to it as the main window wires it to the real one (wire_page, page_rig.h).

#include "core/common_types.h"
#include "dlms/dlms_error_code.h"
#include "dlms/info_requesting_data.h"
#include "support/pages/request_names.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include <string>

class ScriptedDlmsClient : public QObject
{
    Q_OBJECT
public:
    struct Outcome
    {
        enum Kind
        {
            Value,
            Error,
            Missing,
            EmptyVendor,
            Ack
        } kind = Value;
        QVariant value;
        DLMS_ERROR_CODE code = cosem::Ok;
        bool ok = true; // Ack: the set or method succeeded
    };
    struct Request
    {
        int id;
        bool vendor;
        QByteArray command;
        Request_Types type = REQUEST_READ;
        QVariant value; // the value written or the method parameter
        int method = 0; // method index
    };

    static Outcome value(const QVariant &v) { return Outcome{Outcome::Value, v, cosem::Ok, true}; }
    // An octet string as the DLMS client hands it on: text of hex digit pairs.
    static Outcome octets(const QByteArray &bytes) { return value(QString::fromLatin1(bytes.toHex())); }
    static Outcome vendor(const QByteArray &bytes) { return value(bytes); }
    static Outcome error(DLMS_ERROR_CODE code) { return Outcome{Outcome::Error, QVariant(), code, true}; }
    static Outcome missing() { return Outcome{Outcome::Missing, QVariant(), cosem::Ok, true}; }
    static Outcome empty_vendor() { return Outcome{Outcome::EmptyVendor, QVariant(), cosem::Ok, true}; }
    // Acknowledgement of a set or a method (set_request_done / method_request_done by the request's kind).
    static Outcome ack(bool ok = true) { return Outcome{Outcome::Ack, QVariant(), cosem::Ok, ok}; }

    // Outcomes for one id, used in order; when they run out the default one answers.
    void script(Info_Requesting_Data id, const QList<Outcome> &outcomes) { scripts[id] += outcomes; }
    void script(Info_Requesting_Data id, const Outcome &outcome) { scripts[id].append(outcome); }

    QList<Request> requests;

    QList<int> request_ids() const
    {
        QList<int> ids;
        for (const Request &r : requests)
            ids.append(r.id);
        return ids;
    }
    // The requests asked for, by enumerator name: compare with request_names({meter_type, ...}).
    QStringList request_names() const
    {
        QList<Info_Requesting_Data> ids;
        for (const Request &r : requests)
            ids.append(Info_Requesting_Data(r.id));
        return ::request_names(ids);
    }
    int vendor_count() const
    {
        int n = 0;
        for (const Request &r : requests)
            n += r.vendor ? 1 : 0;
        return n;
    }

public slots:
    void request_object(Info_Requesting_Data id, Request_Types type, const QVariant &value, int method)
    {
        requests.append(Request{id, false, QByteArray(), type, value, method});
        answer(id, false, type);
    }
    void slot_tervo5_to_device(Info_Requesting_Data id, const QVariant &command)
    {
        requests.append(Request{id, true, command.toByteArray(), REQUEST_READ, QVariant(), 0});
        answer(id, true, REQUEST_READ);
    }

signals:
    void signal_data_from_device(const QVariant &value);
    void error_request(const std::string &logical_name, DLMS_ERROR_CODE code, const std::string &text);
    void no_answer_from_meter();
    void signal_tervo5_from_device_empty_arr();
    void set_request_done(bool result);
    void method_request_done(bool result);

private:
    void answer(int id, bool is_vendor, Request_Types type)
    {
        Outcome o;
        if (!scripts.value(id).isEmpty())
            o = scripts[id].takeFirst();
        else if (is_vendor)
            o = empty_vendor();
        else if (type != REQUEST_READ)
            o = ack(true);
        else
            o = value(QVariant(0));
        QTimer::singleShot(0, this, [this, o, type]() {
            switch (o.kind) {
            case Outcome::Value:
                emit signal_data_from_device(o.value);
                break;
            case Outcome::Error:
                emit error_request("0.0.96.1.0.255", o.code, "scripted error");
                break;
            case Outcome::Missing:
                emit no_answer_from_meter();
                break;
            case Outcome::EmptyVendor:
                emit signal_tervo5_from_device_empty_arr();
                break;
            case Outcome::Ack:
                if (type == REQUEST_METHOD)
                    emit method_request_done(o.ok);
                else
                    emit set_request_done(o.ok);
                break;
            }
        });
    }

    QHash<int, QList<Outcome>> scripts;
};
