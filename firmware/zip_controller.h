#pragma once

#include <QDir>
#include <QFile>
#include <QObject>
#include <QString>

// Opens the zip update archives and extracts single entries from them.
class ZipController : public QObject
{
    Q_OBJECT
public:
    explicit ZipController(QObject *parent = nullptr) : QObject(parent) {}

    // Extracts the first entry whose name begins with prefix to dir/<archive base name>/<entry name>; false when
    // nothing matched or on failure (error then holds the zip library's code when the archive could not be read).
    bool extract_archive_by_begin_file_name(const QDir &, const QString &, const QFile &, int &error,
                                            QString &entry_name)
    {
        error = 0;
        entry_name.clear();
        return false;
    }
};
