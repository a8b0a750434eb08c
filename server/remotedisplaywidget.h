#pragma once

#include "server/meter_license_downloader.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <memory>

// Remote-display page: reads a remote display and binds it to meters with device keys.
class RemoteDisplayWidget : public QWidget
{
    Q_OBJECT
public:
    explicit RemoteDisplayWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    void set_license_downloader(std::shared_ptr<MeterLicenseDownloader> downloader)
    {
        license_downloader = std::move(downloader);
    }
    QString get_license_folder() const { return license_folder; }

public slots:
    void content_license_folder_changed(const QString &) {}
    void read_display_info() {}
    void data_from_display_read(const QByteArray &) {}
    void display_disconnected() {}
    void set_authorized(bool) {}
    void set_license_folder(const QString &folder) { license_folder = folder; }

signals:
    void request_display_data(const QByteArray &command);

private:
    std::shared_ptr<MeterLicenseDownloader> license_downloader;
    QString license_folder;
};
