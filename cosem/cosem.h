#pragma once

// The DLMS/COSEM engine: HDLC framing, association (AARQ/AARE with low and high authentication), get/set/action
// requests with block transfer and selective access, A-XDR data and the COSEM interface classes the service tool
// uses. Plain C++17, no Qt, no I/O: the engine makes whole frames and consumes received bytes; sockets, timers
// and resends belong to the caller. No exceptions escape; every call returns an ErrorCode (errors.h, Ok = 0).
//
// Client, step by step (cosem::Client, client.h):
//   Client c;                                  // logical names, client 16, server 1, no authentication
//   c.setClientAddress(32); c.setAuthentication(Authentication::Low); c.setPassword(bytes);
//   c.setServerAddress(1, physical);           // 1-byte, 2-byte or 4-byte server address field
//   Frames out; c.snrmRequest(out);            // write out[0]
//   Reply reply; rc = c.getData(received, reply);
//     rc == FrameIncomplete -> keep the bytes, append the next ones and call again
//     rc == Ok && reply.isMoreData() -> c.receiverReady(reply, out) gives the RR (missing segment) or the
//                                       get-request-next (missing block); write it and keep `reply`
//     rc == Ok && reply.isComplete() -> the answer is whole: reply.command(), reply.value(), reply.apdu()
//     any other rc -> an error code: dropped frame, REJ/RNR (-2), FRMR (-3), DM, or the meter's
//                     data-access/action result (reply.result())
//   c.parseUaResponse(reply)                   // after the UA; the information field is then 110 bytes
//   c.aarqRequest(out) ... c.parseAareResponse(reply)
//   high level only: c.applicationAssociationRequest(out) ... c.parseApplicationAssociationResponse(reply)
//   c.objects().add(classId, ln) fills the object list; c.objects().findByLn(classId, ln) finds an object;
//   c.read(obj, attr, out), c.readRowsByRange(profile, from, to, out), c.readRowsByEntry(profile, from, n, out),
//   c.readAllRows(profile, out) (the plain attribute, without an access selector),
//   c.write(obj, attr, value, out) and c.method(obj, index, &param, out) build requests; a write or method whose
//   APDU needs several frames is sent one frame at a time, each after the answer to the one before.
//   Once an answer to a read is complete: c.updateValue(obj, attr, reply.value()) stores it in the object
//   (register scalers, profile capture objects and buffers, clock time, ...).
//   c.keepAlive(out) reads attribute 1 of the current association; c.releaseRequest / c.disconnectRequest end.
//
// Server side (a meter simulator) uses the same codecs: HdlcReceiver splits the stream into frames;
// HdlcStation(own, peer, /*server*/ true) answers SNRM/DISC with unnumbered(hdlc::UA, encodeHdlcParameters(..))
// (resetSequence() on SNRM), joins the client's I-frames with collect() (FrameIncomplete: answer receiverReady()),
// and cuts answers into segments with informationFrames() (send one segment per RR of the client);
// parseAarq/encodeAare, parseGetRequest/encodeGetResponse*, parseSetRequest/encodeSetResponse,
// parseActionRequest/encodeActionResponse, encodeRlre handle the APDUs; encodeValue/decodeValue the A-XDR data.

#include "cosem/apdu.h"
#include "cosem/bytes.h"
#include "cosem/client.h"
#include "cosem/errors.h"
#include "cosem/hdlc.h"
#include "cosem/objects.h"
#include "cosem/security.h"
#include "cosem/value.h"
