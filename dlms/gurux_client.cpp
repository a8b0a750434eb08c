#include "dlms/gurux_client.h"

#include <algorithm>

namespace {
cosem::ClientSettings preset()
{
    cosem::ClientSettings s;
    s.clientAddress = 16;
    s.serverAddress = cosem::HdlcAddress{1, 1};
    s.authentication = cosem::Authentication::None;
    return s;
}
} // namespace

GuruxClient::GuruxClient() : cosem::Client(preset())
{
    setServerAddress(cosem::HdlcAddress{1, 1});
    // Every request its own invoke id: an answer to an earlier request is told apart from the one awaited.
    setAutoIncreaseInvokeId(true);
}

void GuruxClient::set_password(const std::string &password)
{
    cosem::Bytes p = settings().password;
    p.insert(p.end(), password.begin(), password.end());
    setPassword(p);
    // The copy that carried the old and new bytes is wiped before it is freed.
    std::fill(p.begin(), p.end(), uint8_t(0));
}
