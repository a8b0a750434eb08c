#include "server/update_http.h"

#include "server/server_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QStringList update_http::remove_tmp_files(const QDir &dir, const QString &app_file_name)
{
    QStringList removed;
    // Only a plain file name: a name with a path separator or a bare suffix would reach other files.
    if (app_file_name.isEmpty() || app_file_name.contains(QLatin1Char('/')) || app_file_name.startsWith('.'))
        return removed;
    const QString tmp = app_file_name + QStringLiteral(".tmp");
    for (const QString &name : {tmp, tmp + QStringLiteral(".tmp")}) {
        const QFileInfo info(dir.filePath(name));
        if (!info.exists() || info.isDir())
            continue;
        if (QFile::remove(info.filePath())) {
            removed << name;
            qCInfo(lcServer) << "Removed file left by the self-update:" << info.filePath();
        } else {
            qCWarning(lcServer) << "Could not remove file left by the self-update:" << info.filePath();
        }
    }
    return removed;
}
