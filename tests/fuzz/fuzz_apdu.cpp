// Arbitrary APDUs through every parser of the engine and through the client's reply assembly.
#include "cosem/cosem.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const cosem::Bytes apdu(data, data + size);
    cosem::AssociationRequest aarq;
    cosem::parseAarq(apdu, aarq);
    cosem::AssociationResponse aare;
    if (cosem::parseAare(apdu, aare) == cosem::Ok)
        cosem::associationError(aare);
    bool isResponse;
    uint8_t reason;
    cosem::parseRelease(apdu, isResponse, reason);
    cosem::GetRequestData gq;
    cosem::parseGetRequest(apdu, gq);
    cosem::GetResponseData gr;
    cosem::parseGetResponse(apdu, gr);
    cosem::SetRequestData sq;
    cosem::parseSetRequest(apdu, sq);
    cosem::SetResponseData sr;
    cosem::parseSetResponse(apdu, sr);
    cosem::ActionRequestData aq;
    cosem::parseActionRequest(apdu, aq);
    cosem::ActionResponseData ar;
    cosem::parseActionResponse(apdu, ar);
    cosem::HdlcParameters params;
    cosem::parseHdlcParameters(apdu, params);

    // The same bytes as a meter answer, cut into segments, into a client that then stores the value.
    cosem::Client client;
    cosem::HdlcStation meter(cosem::HdlcAddress{1, 1}, cosem::HdlcAddress{16, 1}, true);
    meter.setMaxInfoTransmit(64);
    cosem::Reply reply;
    for (const cosem::Bytes &frame : meter.informationFrames(apdu))
        client.getData(frame, reply);
    if (reply.isComplete()) {
        client.parseAareResponse(reply);
        client.parseApplicationAssociationResponse(reply);
        if (reply.hasValue()) {
            cosem::Obis ln{1, 0, 99, 1, 0, 255};
            for (uint16_t classId : {1, 3, 7, 8, 11, 15, 20, 21, 23, 40, 64, 70, 71}) {
                auto object = cosem::createObject(classId, ln);
                for (int attribute = 1; attribute <= 10; ++attribute) {
                    client.updateValue(*object, attribute, reply.value());
                    cosem::Value v;
                    object->attribute(attribute, v);
                }
                object->attributeTexts();
            }
        }
    }
    return 0;
}
