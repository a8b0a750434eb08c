#pragma once
// The engine's client as the DLMS client presets it for every association: logical-name referencing, client 16,
// server 1, no authentication, no password, HDLC, no ciphering.

#include "cosem/client.h"

#include <map>
#include <string>
#include <utility>

class GuruxClient : public cosem::Client
{
public:
    GuruxClient();

    // Appends the bytes to the password buffer; a new client is made for every association, so the buffer then
    // holds exactly this password.
    void set_password(const std::string &password);

    // The meter's own types of an attribute read on this association: a write of it goes in the same types.
    void remember_read_types(const cosem::Obis &ln, int attribute, const cosem::Value &value);
    // The value in the types read for the attribute; as given when the attribute was not read.
    cosem::Value in_read_types(const cosem::Obis &ln, int attribute, const cosem::Value &value) const;
    // `value` in the types of `read`, element by element: a number of another integer type takes the type read
    // when it fits it; anything else stays as it is.
    static cosem::Value in_types_of(const cosem::Value &read, const cosem::Value &value);

private:
    std::map<std::pair<cosem::Obis, int>, cosem::Value> read_types;
};
