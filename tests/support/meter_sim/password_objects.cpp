/*
 * Lets a client change the meter's passwords by a method call or by vendor commands, both writing
 * the secrets in the simulator's configuration. The installer adds the two association objects and
 * registers both handlers. A vendor command is then checked for its mark, for the client in
 * association and for its length before a secret is read or replaced.
 */
#include "meter_sim/password_objects.h"

namespace metersim {

namespace {

constexpr uint8_t VendorMark = 0xEF;
constexpr uint8_t LowCommand = 0x22;
constexpr uint8_t HighCommand = 0x23;
constexpr size_t PasswordField = 16;
constexpr uint32_t LowClient = 32;
constexpr uint32_t HighClient = 48;
constexpr uint8_t ActionSuccess = 0;
constexpr uint8_t ActionTypeUnmatched = 12;

} // namespace

void installPasswordObjects(MeterSimulator &sim)
{
    sim.model().add(15, obis("0.0.40.0.2.255")).attributes[7] = Value::octetString({});
    sim.model().add(15, obis("0.0.40.0.3.255")).attributes[7] = Value::octetString({});
    MeterSimulator *meter = &sim;
    sim.setMethodHandler(15, "0.0.40.0.3.255", 2, [meter](const Value *parameter, Value &) -> uint8_t {
        if (!parameter || parameter->type() != cosem::DataType::OctetString || parameter->bytes().empty())
            return ActionTypeUnmatched;
        meter->config().clients[HighClient].secret = parameter->bytes();
        return ActionSuccess;
    });
    sim.addVendorHandler(
        [meter](const Bytes &command, Bytes &answer) { return handlePasswordCommand(*meter, command, answer); });
}

bool handlePasswordCommand(MeterSimulator &sim, const Bytes &command, Bytes &answer)
{
    if (command.size() < 2 || command[0] != VendorMark ||
        (command[1] != LowCommand && command[1] != HighCommand))
        return false;
    if (sim.associatedClient() != HighClient)
        return false;
    const uint32_t client = command[1] == LowCommand ? LowClient : HighClient;
    Bytes &secret = sim.config().clients[client].secret;
    if (command.size() == 2) {
        if (client != HighClient)
            return false;
        answer = {VendorMark, HighCommand};
        answer.insert(answer.end(), secret.begin(), secret.end());
        // The field is 16 bytes whatever the secret's length: 8 bytes gain 8 zeros, and a 20-byte
        // secret set through the method shows its first 16.
        answer.resize(2 + PasswordField, 0);
        return true;
    }
    if (command.size() != 2 + PasswordField)
        return false;
    Bytes password(command.begin() + 2, command.end());
    // Zeros at the end are padding, so a 4-byte password sent with 12 zeros is stored as 4 bytes;
    // a field of zeros alone returns false and the old secret stays.
    while (!password.empty() && password.back() == 0)
        password.pop_back();
    if (password.empty())
        return false;
    secret = password;
    answer = {VendorMark, command[1]};
    return true;
}

} // namespace metersim
