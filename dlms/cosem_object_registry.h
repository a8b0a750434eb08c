#pragma once
// The COSEM objects the DLMS client registers in its engine at every connect, in registration order: 97 objects
// of 13 interface classes. Only class and logical name are known here; everything else (scalers, capture
// objects, capture periods) is read from the meter during the association. Every request of the request table
// finds its object here by class and logical name. Plain data, no engine and no Qt.

#include "dlms/dlms_object_type.h"

#include <cstddef>
#include <string>
#include <vector>

struct CosemObjectEntry
{
    DLMS_OBJECT_TYPE object_type;
    std::string logical_name;
    const char *adder; // the GuruxController adder that registers the object
};

// The registry rows in registration order.
const std::vector<CosemObjectEntry> &cosem_object_registry();

// The first registered object with this class and logical name (both must match), or nullptr.
const CosemObjectEntry *find_cosem_object(DLMS_OBJECT_TYPE object_type, const std::string &logical_name);
