#pragma once
// Meta-types that several tests of one program use in their data tables: declared once here.
#include <QMetaType>

#include <cstdint>
#include <vector>

Q_DECLARE_METATYPE(std::vector<uint32_t>)
