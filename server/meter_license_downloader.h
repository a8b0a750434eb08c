#pragma once

#include <QByteArray>
#include <QObject>

// Downloads device keys for given modem ids from the maker's device-key server.
class MeterLicenseDownloader : public QObject
{
    Q_OBJECT
public:
    explicit MeterLicenseDownloader(QObject *parent = nullptr) : QObject(parent) {}

public slots:
    void set_use_https(bool) {}
    void set_jwt(const QByteArray &) {}
};
