#pragma once
// Descriptions of well-known captured objects of the profiles, by OBIS text ("\n" breaks the header lines).

#include <QHash>
#include <QString>

extern const QHash<QString, QString> umapNamesOBIS;
