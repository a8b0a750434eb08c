#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

class QDir;

// Self-updater: fetches the application's files from the maker's update server.
class update_http : public QObject
{
    Q_OBJECT
public:
    enum state : int
    {
        nothing_to_update = 0,
        download_started = 1,
        all_downloaded = 2,
        failed = 3,
    };

    explicit update_http(QObject *parent = nullptr) : QObject(parent) {}

    // Deletes what an earlier self-update of the program named app_file_name left in dir: the downloaded program
    // that was never installed (app_file_name + ".tmp") and the replaced old program (app_file_name + ".tmp.tmp").
    // Nothing else is touched. Returns the names of the files deleted.
    static QStringList remove_tmp_files(const QDir &dir, const QString &app_file_name);

    void set_soft_folder(QStringView) {}
    void check_and_update(QString, std::function<void(QString, update_http::state)>) {}
};
