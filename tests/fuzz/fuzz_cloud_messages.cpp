// Message bodies of the cloud NB-Fi service as the AMQP client reads them (uplinks, downlink statuses, errors),
// and the same JSON as a status of a downlink that is being followed.
#include "connection/dlsend.h"
#include "connection/qnbfi.h"
#include "fuzz_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init_qt();
    qRegisterMetaType<ULReceived>("ULReceived");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    static QNBFi client(QStringLiteral("amqp://guest:guest@127.0.0.1:1/"), QStringLiteral("k"));
    QMetaObject::invokeMethod(&client, "handleMessage", Qt::DirectConnection, Q_ARG(QByteArray, body));

    // The same object as the status of a followed downlink: the first byte chooses whether its tag and modem match.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return 0;
    DLSend dl(QByteArray("\xd3\x7e", 2), 12345);
    QJsonObject o = doc.object();
    if (data[0] & 1)
        o.insert(QStringLiteral("status_id"), dl.dl_tag());
    if (data[0] & 2)
        o.insert(QStringLiteral("modem_id"), 12345);
    QMetaObject::invokeMethod(&dl, "parseStatusUL", Qt::DirectConnection, Q_ARG(QJsonObject, o));
    if (data[0] & 4)
        QMetaObject::invokeMethod(&dl, "parseError", Qt::DirectConnection, Q_ARG(QJsonObject, o));
    return 0;
}
