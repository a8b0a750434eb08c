#pragma once
// Reader of one DLMS data value in its A-XDR encoding (type tag, then content) into a DlmsTypedValue.

#include "core/common_types.h"

#include <QByteArray>
#include <QVariant>

#include <utility>

// Decodes the value that starts at the first byte of `data`. Returns the number of bytes the value occupies (from the
// tag) and the value: a DlmsTypedValue, or an invalid QVariant for a tag that is not read (which occupies the tag
// byte only). Empty data gives (0, invalid). Data that ends inside a value gives an invalid value occupying the rest
// of the data; an array or structure whose data ends early keeps its element count, the missing elements invalid.
std::pair<int, QVariant> pdu_data_reader(const QByteArray &data);
