#pragma once
// Hardware type table: the id a device of the maker reports (vendor command EF 44) to its board name.

#include <QMap>
#include <QString>

#include <cstdint>

extern const QMap<uint16_t, QString> mapHardwareType_Ids;
