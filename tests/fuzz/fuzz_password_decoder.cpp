// The decoder of the passwords stored in the settings, fed arbitrary stored text; what it encodes decodes back.
#include "core/userloginparamscoder.h"
#include "fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const UserLoginParamsCoder coder(UserLoginParamsCoder::default_key_phrase(),
                                            UserLoginParamsCoder::default_iv_phrase());
    const QByteArray stored(reinterpret_cast<const char *>(data), int(size));
    const QString text = coder.decode(stored);
    if (coder.decode(coder.encode(text)) != text)
        std::abort();
    return 0;
}
