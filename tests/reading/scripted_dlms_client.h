#pragma once
// Stand-in for the DLMS client in reader tests: answers each request with the next scripted outcome for its id
// (a value, an error, no answer at all, or an empty vendor answer), always on a later turn of the event loop, and
// records what was asked.

#include "core/common_types.h"
#include "dlms/info_requesting_data.h"
#include "reading/dlms_error_code.h"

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
            EmptyVendor
        } kind = Value;
        QVariant value;
        DLMS_ERROR_CODE code = DLMS_ERROR_CODE_OK;
    };
    struct Request
    {
        int id;
        bool vendor;
        QByteArray command;
    };

    static Outcome value(const QVariant &v) { return Outcome{Outcome::Value, v, DLMS_ERROR_CODE_OK}; }
    // An octet string as the DLMS client hands it on: text of hex digit pairs.
    static Outcome octets(const QByteArray &bytes) { return value(QString::fromLatin1(bytes.toHex())); }
    static Outcome vendor(const QByteArray &bytes) { return value(bytes); }
    static Outcome error(DLMS_ERROR_CODE code) { return Outcome{Outcome::Error, QVariant(), code}; }
    static Outcome missing() { return Outcome{Outcome::Missing, QVariant(), DLMS_ERROR_CODE_OK}; }
    static Outcome empty_vendor() { return Outcome{Outcome::EmptyVendor, QVariant(), DLMS_ERROR_CODE_OK}; }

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
    int vendor_count() const
    {
        int n = 0;
        for (const Request &r : requests)
            n += r.vendor ? 1 : 0;
        return n;
    }

public slots:
    void request_object(Info_Requesting_Data id, Request_Types, const QVariant &, int)
    {
        requests.append(Request{id, false, QByteArray()});
        answer(id, false);
    }
    void slot_tervo5_to_device(Info_Requesting_Data id, const QVariant &command)
    {
        requests.append(Request{id, true, command.toByteArray()});
        answer(id, true);
    }

signals:
    void signal_data_from_device(const QVariant &value);
    void error_request(const std::string &logical_name, DLMS_ERROR_CODE code, const std::string &text);
    void no_answer_from_meter();
    void signal_tervo5_from_device_empty_arr();

private:
    void answer(int id, bool is_vendor)
    {
        Outcome o;
        if (!scripts.value(id).isEmpty())
            o = scripts[id].takeFirst();
        else if (is_vendor)
            o = empty_vendor();
        else
            o = value(QVariant(0));
        QTimer::singleShot(0, this, [this, o]() {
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
            }
        });
    }

    QHash<int, QList<Outcome>> scripts;
};
