#pragma once
// Stand-in for the DLMS client in page tests: answers each request with the next scripted outcome for its id (a
// value, an error, no answer at all, an empty vendor answer, or the acknowledgement of a set or method), always on
// a later turn of the event loop, and records what was asked. An outcome scripted as held() waits until the test
// calls release_held(), so a test can deliver an answer late: after the page gave its request up, or after it sent
// the next one. Unscripted reads answer 0, unscripted vendor
// commands answer empty, unscripted sets and methods are acknowledged. Its signals and slots carry the DLMS
// client's names, so a page is wired to it as the main window wires it to the real one (wire_page, page_rig.h).

#include "core/common_types.h"
#include "dlms/dlms_error_code.h"
#include "dlms/info_requesting_data.h"
#include "support/pages/request_names.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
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
        bool held = false; // delivered only by release_held()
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

    ScriptedDlmsClient()
    {
        // As the real client: its errors may be delivered queued.
        qRegisterMetaType<DLMS_ERROR_CODE>("DLMS_ERROR_CODE");
        qRegisterMetaType<std::string>("std::string");
    }

    static Outcome value(const QVariant &v) { return Outcome{Outcome::Value, v, cosem::Ok, true, false}; }
    // An octet string as the DLMS client hands it on: text of hex digit pairs.
    static Outcome octets(const QByteArray &bytes) { return value(QString::fromLatin1(bytes.toHex())); }
    static Outcome vendor(const QByteArray &bytes) { return value(bytes); }
    static Outcome error(DLMS_ERROR_CODE code) { return Outcome{Outcome::Error, QVariant(), code, true, false}; }
    static Outcome missing() { return Outcome{Outcome::Missing, QVariant(), cosem::Ok, true, false}; }
    static Outcome empty_vendor() { return Outcome{Outcome::EmptyVendor, QVariant(), cosem::Ok, true, false}; }
    // Acknowledgement of a set or a method (set_request_done / method_request_done by the request's kind).
    static Outcome ack(bool ok = true) { return Outcome{Outcome::Ack, QVariant(), cosem::Ok, ok, false}; }
    // The outcome, held back until release_held().
    static Outcome held(Outcome outcome)
    {
        outcome.held = true;
        return outcome;
    }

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

    // Held outcomes not delivered yet.
    int held_count() const { return int(held_outcomes.size()); }
    // Delivers every held outcome in the order their requests came, each on a later turn of the event loop.
    void release_held()
    {
        const QList<Pending> pending = held_outcomes;
        held_outcomes.clear();
        for (const Pending &p : pending)
            deliver(p.outcome, p.type);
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
        if (o.held)
            held_outcomes.append(Pending{o, type});
        else
            deliver(o, type);
    }

    void deliver(const Outcome &o, Request_Types type)
    {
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

    struct Pending
    {
        Outcome outcome;
        Request_Types type;
    };

    QHash<int, QList<Outcome>> scripts;
    QList<Pending> held_outcomes;
};
