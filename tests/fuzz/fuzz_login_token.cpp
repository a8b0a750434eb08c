// The login-token parser: a refused token carries no field; an accepted one carries its connection URL.
#include "fuzz_support.h"
#include "server/jwt_parser.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray token(reinterpret_cast<const char *>(data), int(size));
    const rabbit_connection_params p = JWT_Parser::parse_jwt_token(token, QStringLiteral("https://127.0.0.1:8443"));
    if (!p.ok() && (!p.url.isEmpty() || !p.api_keys.isEmpty() || !p.api_keys_joined.isEmpty()))
        std::abort();
    return 0;
}
