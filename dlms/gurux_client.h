#pragma once
// The engine's client as the DLMS client presets it for every association: logical-name referencing, client 16,
// server 1, no authentication, no password, HDLC, no ciphering.

#include "cosem/client.h"

#include <string>

class GuruxClient : public cosem::Client
{
public:
    GuruxClient();

    // Appends the bytes to the password buffer; a new client is made for every association, so the buffer then
    // holds exactly this password.
    void set_password(const std::string &password);
};
