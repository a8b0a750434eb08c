/*
 * Runs a Python script on a workbook and parses the JSON it prints, from which a sheet can be
 * picked by name.
 */
#include "xlsx_reader.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

QJsonObject read_xlsx(const QString &file)
{
    // KESTOR_SOURCE_DIR must name the source tree for the script to be found.
    const QString script = qEnvironmentVariable("KESTOR_SOURCE_DIR") + QStringLiteral("/tests/reading/read_xlsx.py");
    QProcess p;
    p.start(QStringLiteral("python3"), {script, file});
    // A timeout or failed exit yields an empty object.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return QJsonObject();
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QJsonObject xlsx_sheet(const QJsonObject &workbook, const QString &name)
{
    for (const QJsonValue &s : workbook.value(QStringLiteral("book")).toArray())
        if (s.toObject().value(QStringLiteral("name")).toString() == name)
            return s.toObject();
    return QJsonObject();
}
