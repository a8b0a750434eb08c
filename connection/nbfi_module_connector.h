#pragma once

#include "connection/qnbfi_connector.h"

// Transport to an NB-Fi module on a meter's RS-485 line through the cloud NB-Fi service: the module's command bytes
// go down and its answers come up unchanged.
class NBFiModuleConnector : public QNBFiConnector
{
    Q_OBJECT
public:
    NBFiModuleConnector(const QString &conn_path, const QString &api_key, QObject *parent = nullptr);

public slots:
    void connect_to_device() override;
    void send_data(const QByteArray &data) override;
    void server_NBFi_data_recieved(QByteArray data) override;

signals:
    void module_connected();
};
