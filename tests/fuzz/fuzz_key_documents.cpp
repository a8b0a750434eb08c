// The device-key documents: the fuzz input is a document body that the harness signs with its own RSA pair (the
// one the program is told to trust), so that the reader goes past the signature into the body of every version;
// the raw input is also read as a whole document, signature included.
#include "fuzz_support.h"
#include "server/lic_helper.h"
#include "server/lic_worker.h"
#include "support/key_documents/key_documents.h"

#include <exception>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init_qt();
    return 0;
}

namespace {

KeyDocuments &documents()
{
    static KeyDocuments *docs = new KeyDocuments();
    return *docs;
}

void read(const QByteArray &document)
{
    try {
        lic_helper(document, documents().public_pem()).read_lic();
    } catch (const std::exception &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    read(bytes);
    read(documents().signed_document(bytes));
    lic_helper::AES_dec(bytes, bytes.left(32), bytes.left(16));
    return 0;
}
