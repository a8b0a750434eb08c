/*
 * Supplies the translated SIM names and the refused-file message of the LX520 adapter.
 */
#include "firmware/lx520_definitions.h"

#include <QCoreApplication>

const QMap<int, QString> &map_ZEP_SIMs()
{
    // Translated once, on the first call, so a later language change does not reach these names.
    static const QMap<int, QString> names = {
        {0, QCoreApplication::translate("LX520", "SIM1 (боковой слот)")},
        {1, QCoreApplication::translate("LX520", "SIM2")},
    };
    return names;
}

QString file_refused_text(const QString &path)
{
    return QCoreApplication::translate("LX520", "Файл прошивки пуст, не читается или слишком велик: ") + path;
}
