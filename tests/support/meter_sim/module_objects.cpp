#include "meter_sim/module_objects.h"

#include "cosem/errors.h"

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace metersim {

namespace {

Bytes refusal(const Bytes &c)
{
    return Bytes{0xF5, c.size() > 1 ? c[1] : uint8_t(0)};
}

Bytes with_text(Bytes head, const std::string &text, bool zero)
{
    head.insert(head.end(), text.begin(), text.end());
    if (zero)
        head.push_back(0);
    return head;
}

// A key text as the module takes it: each of the keys once, every item "key=value;", no zero byte; a value is empty
// only behind a key of `mayBeEmpty`.
bool valid_key_text(const std::string &text, const std::vector<std::string> &keys,
                    const std::vector<std::string> &mayBeEmpty = {})
{
    if (text.empty() || text.back() != ';' || text.find('\0') != std::string::npos)
        return false;
    std::set<std::string> seen;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ';')) {
        const auto eq = item.find('=');
        if (eq == std::string::npos)
            return false;
        const std::string key = item.substr(0, eq + 1);
        if (std::find(keys.begin(), keys.end(), key) == keys.end() || !seen.insert(key).second)
            return false;
        if (eq + 1 == item.size() && std::find(mayBeEmpty.begin(), mayBeEmpty.end(), key) == mayBeEmpty.end())
            return false;
    }
    return seen.size() == keys.size();
}

// The Ethernet settings text: the seven keys, every value hex.
bool valid_ethernet_text(const std::string &text)
{
    return valid_key_text(text, {"msk=", "gt=", "li=", "di=", "lp=", "dp=", "hbp="});
}

// The Wi-Fi settings text without its zero byte. As nine fields: local address, gateway and mask in hex without
// leading zeros (empty when not set), network name, password, server, then server port, local port and heartbeat
// minutes in hex without leading zeros, no final ';'. Otherwise the Ethernet text followed by "sd=" network name
// and "ps=" password (which may be empty).
bool valid_wifi_text(const std::string &text, bool fields)
{
    if (!fields)
        return valid_key_text(text, {"msk=", "gt=", "li=", "di=", "lp=", "dp=", "hbp=", "sd=", "ps="}, {"ps="});
    static const std::string address = "([1-9a-f][0-9a-f]{0,7})?";
    static const std::string number = "(0|[1-9a-f][0-9a-f]{0,3})";
    static const std::regex form(address + ";" + address + ";" + address + ";[^;\\n]+;[^;\\n]*;[^;\\n]*;" + number +
                                 ";" + number + ";" + number);
    return std::regex_match(text, form);
}

// A cellular settings text as the module of its kind takes it, the zero byte after it removed: quoted texts hold no
// quote, comma or line feed, numbers are decimal, and the parts follow the kind's layout exactly.
bool valid_cellular_text(uint8_t kind, const std::string &text)
{
    static const std::string q = "\"[^\",\n]*\""; // a quoted text
    static const std::string t = "[^\",\n]*";     // a text without quotes
    static const std::string n = "[0-9]{1,5}";    // a decimal number
    static const std::map<uint8_t, std::regex> forms = {
        {2, std::regex(q + "," + q + "," + q)},
        {3, std::regex(q + "," + q + "," + q + "\n" + q + "," + n + "(\n\"nbfi_mode=" + n + "\")?")},
        {4, std::regex(n + "," + q + "\nnbfi_mode=" + n)},
        {5, std::regex(q + "\n" + q + "," + q + "\n(" + q + "," + n + "\n" + n + "\n)?")},
        {6, std::regex(q + "\n" + q + "," + q + "\n" + q + "," + n + "\nnbfi_mode=" + n + "(\n" + n + "\n)?")},
        {7, std::regex(q + "\n" + q + "," + q + "\n" + q + "," + n + "\n" + n + "\n")},
        {10, std::regex(n + "," + t + "," + t + "," + t + "," + t + "," + n + "," + n + "," + n)},
    };
    const auto form = forms.find(kind);
    return form != forms.end() && std::regex_match(text, form->second);
}

// The text of a fixed display number as the meter keeps it: "0" (none) or a whole number from 1 to 2147483647
// without sign or leading zero.
bool valid_display_number(const Bytes &b)
{
    if (b == Bytes{'0'})
        return true;
    if (b.empty() || b.size() > 10 || b[0] == '0')
        return false;
    uint64_t n = 0;
    for (uint8_t c : b) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + uint64_t(c - '0');
    }
    return n <= 2147483647u;
}

// The modem's reply lines: address, ICCID, own number, signal, IMEI and operator.
const char *const cellularState = "+IPADDR: 10.1.2.3\n+ICCID: 8970101234567890123\n+CNUM: \"\",\"+79001234567\",145\n"
                                  "+CSQ: 20,0\n+SIMEI: 861234567890123\n+COPS: 0,0,\"mts rus\",0";

} // namespace

bool moduleSample(uint8_t kind, bool wifiFields, ModuleSample &out)
{
    // Kinds 2 to 7 and 10 connect to 10.0.0.1 port 5000 with APN "internet"; Ethernet and Wi-Fi have the address
    // 192.168.1.10/24 behind the gateway 192.168.1.1 and work as TCP clients of 10.0.0.1 port 80, listening on 502,
    // with a heartbeat every 5 minutes.
    switch (kind) {
    case 0:
    case 1:
        out = {kind, "", 0x00, 0, ""};
        return true;
    case 2:
        out = {kind, "\"internet\",\"user\",\"secret\"", 0x02, 6, cellularState};
        return true;
    case 3:
        out = {kind, "\"internet\",\"user\",\"secret\"\n\"10.0.0.1\",5000", 0x02, 6, cellularState};
        return true;
    case 4:
        out = {kind, "5000,\"10.0.0.1\"\nnbfi_mode=0", 0x02, 6, cellularState};
        return true;
    case 5:
    case 7:
        out = {kind, "\"internet\"\n\"secret\",\"user\"\n\"10.0.0.1\",5000\n15\n", 0x02, 6, cellularState};
        return true;
    case 6:
        out = {kind, "\"internet\"\n\"secret\",\"user\"\n\"10.0.0.1\",5000\nnbfi_mode=0\n15\n", 0x02, 6, cellularState};
        return true;
    case 8:
        out = {kind, "msk=00ffffff;gt=0101a8c0;li=0a01a8c0;di=0100000a;lp=01f6;dp=0050;hbp=300;", 0x02, 10,
               "li=0a01a8c0;msk=00ffffff;gt=0101a8c0;cf=00000001;"};
        return true;
    case 9:
        // The flag byte: TCP client, no DHCP. The state items are dotted, as the Wi-Fi module reports them.
        out = {kind,
               wifiFields ? "c0a8010a;c0a80101;ffffff00;kestor;secret;10.0.0.1;50;1f6;5"
                          : "msk=00ffffff;gt=0101a8c0;li=0a01a8c0;di=0100000a;lp=01f6;dp=0050;hbp=300;sd=kestor;"
                            "ps=secret;",
               0x20, 10, "li=192.168.1.10;msk=255.255.255.0;gt=192.168.1.1;"};
        return true;
    case 10:
        out = {kind, "4001,internet,user,secret,10.0.0.1,5000,15,0", 0x02, 7,
               "0,1,0,7,MTS RUS,-71 dBm,10.1.2.3,861234567890123,8970101234567890123"};
        return true;
    default:
        return false;
    }
}

void ModuleCommands::useSample(const ModuleSample &sample)
{
    kind = sample.kind;
    settingsText = sample.settings;
    flags = sample.flags;
    state = sample.state;
    stateText = sample.stateText;
    if (kind != 0 && std::find(supportedKinds.begin(), supportedKinds.end(), kind) == supportedKinds.end())
        supportedKinds.push_back(kind);
}

const char *const ModuleCommands::FixedDisplayObject = "0.0.96.1.5.255";

void ModuleCommands::install(MeterSimulator &sim)
{
    sim.addVendorHandler([this](const Bytes &c, Bytes &a) { return answer(c, a); });
    const Bytes number(fixedDisplayNumber.begin(), fixedDisplayNumber.end());
    sim.setValue(1, FixedDisplayObject, 2, Value::octetString(number));
    sim.setWriteCheck(FixedDisplayObject, 2, [](const Value &v) {
        if (v.type() != cosem::DataType::OctetString)
            return uint8_t(cosem::TypeUnmatched);
        return valid_display_number(v.bytes()) ? uint8_t(0) : uint8_t(cosem::OtherReason);
    });
}

bool ModuleCommands::answer(const Bytes &c, Bytes &out)
{
    Bytes reply;
    const bool mine = moduleAnswer(c, reply) || radioAnswer(c, reply);
    if (!mine)
        return false;
    if (refuse_ > 0) {
        --refuse_;
        out = refusal(c);
        return true;
    }
    if (empty_ > 0) {
        --empty_;
        out.clear();
        return true;
    }
    out = reply;
    return true;
}

bool ModuleCommands::moduleAnswer(const Bytes &c, Bytes &out)
{
    if (c.size() == 1 && c[0] == 0xB7) {
        out = with_text(Bytes{0xB7}, firmware, true);
        return true;
    }
    if (c.size() < 2 || c[0] != 0xEF)
        return false;
    switch (c[1]) {
    case 0x4C:
        out = c.size() == 2 ? Bytes{0xEF, 0x4C} : refusal(c);
        if (c.size() == 2)
            out.insert(out.end(), supportedKinds.begin(), supportedKinds.end());
        return true;
    case 0x46: {
        if (c.size() > 2) {
            const uint8_t k = c[2];
            const bool known = k <= 1 || std::find(supportedKinds.begin(), supportedKinds.end(), k) != supportedKinds.end();
            std::string text(c.begin() + 3, c.end());
            bool ok = known;
            if (ok && k == 8)
                ok = valid_ethernet_text(text);
            else if (ok && k <= 1)
                ok = c.size() == 5;
            else if (ok) {
                // One zero byte ends the text, and only there.
                ok = !text.empty() && text.find('\0') == text.size() - 1;
                if (ok && k == 9)
                    ok = valid_wifi_text(text.substr(0, text.size() - 1), wifiFields);
                else if (ok)
                    ok = valid_cellular_text(k, text.substr(0, text.size() - 1));
            }
            if (!ok) {
                out = refusal(c);
                return true;
            }
            kind = k;
            if (k > 1) {
                if (text.back() == '\0')
                    text.pop_back();
                settingsText = text;
            } else {
                settingsText.clear();
            }
        }
        // The Ethernet module reports its DHCP state and its connection besides what was written.
        const std::string ethernet = settingsText + "dhcp=" + ((flags & 0x10) ? "1" : "0") + ";cs=1;";
        out = with_text(Bytes{0xEF, 0x46, kind}, kind == 8 ? ethernet : settingsText, kind != 8);
        return true;
    }
    case 0x47:
        out = c.size() == 2 ? with_text(Bytes{0xEF, 0x47, state}, stateText, true) : refusal(c);
        return true;
    case 0x48:
        if (c.size() == 6 && c[2] == 0x80 && c[3] == 0 && c[4] == 0)
            flags = c[5];
        else if (c.size() != 2) {
            out = refusal(c);
            return true;
        }
        out = Bytes{0xEF, 0x48, 0x80, 0x00, 0x00, flags};
        return true;
    case 0x56:
        if (c.size() == 7) {
            relayRate = c[2];
            relayFrequency = uint32_t(c[3]) << 24 | uint32_t(c[4]) << 16 | uint32_t(c[5]) << 8 | c[6];
        } else if (c.size() != 2) {
            out = refusal(c);
            return true;
        }
        out = Bytes{0xEF, 0x56, relayRate, uint8_t(relayFrequency >> 24), uint8_t(relayFrequency >> 16),
                    uint8_t(relayFrequency >> 8), uint8_t(relayFrequency)};
        return true;
    default:
        return false;
    }
}

bool ModuleCommands::radioAnswer(const Bytes &c, Bytes &out)
{
    if (c.size() < 2 || c[0] != 0xEF)
        return false;
    if (c[1] == 0x41) {
        if (c.size() == 6) {
            const uint16_t p = uint16_t(c[2] | c[3] << 8);
            const uint16_t twice = uint16_t(c[4] | c[5] << 8);
            if (twice != uint16_t(2u * p)) {
                out = refusal(c);
                return true;
            }
            nearPeriod = p;
        } else if (c.size() != 2) {
            out = refusal(c);
            return true;
        }
        const uint16_t twice = uint16_t(2u * nearPeriod);
        out = Bytes{0xEF, 0x41, uint8_t(nearPeriod), uint8_t(nearPeriod >> 8), uint8_t(twice), uint8_t(twice >> 8)};
        return true;
    }
    if (c[1] != 0x44)
        return false;
    // The external display's frequency goes in eight bytes, every other radio command in nine.
    const bool display = c.size() > 2 && (c[2] == 0x11 || c[2] == 0xD1);
    if (c.size() != (display ? 8u : 9u)) {
        out = refusal(c);
        return true;
    }
    if (display) {
        const uint16_t value = uint16_t(c[3] << 8 | c[4]);
        const bool zeros = c[5] == 0 && c[6] == 0 && c[7] == 0;
        if (c[2] == 0x11 && value == 0 && zeros) {
            out = Bytes{0xEF, 0x44, 0x91, uint8_t(externalDisplayFrequency >> 8), uint8_t(externalDisplayFrequency),
                        0x00, 0x00, 0x00};
        } else if (c[2] == 0xD1 && (value == 0 || value == 0xCF5E) && zeros) {
            radioWrites.push_back(c);
            externalDisplayFrequency = value;
            out.clear();
        } else {
            out = refusal(c);
        }
        return true;
    }
    switch (c[2]) {
    case 0x00:
        out = Bytes{0xEF, 0x44, 0x80};
        out.insert(out.end(), radioState.begin(), radioState.end());
        return true;
    case 0x03:
        out = Bytes{0xEF, 0x44, 0x83, uint8_t(gateFrequency >> 24), uint8_t(gateFrequency >> 16),
                    uint8_t(gateFrequency >> 8), uint8_t(gateFrequency), 0xFF, 0xFF};
        return true;
    case 0x05:
        out = Bytes{0xEF, 0x44, 0x85, 0xFF, antenna, antenna, 0x00, 0x00, 0x00};
        return true;
    case 0x0B:
        out = Bytes{0xEF, 0x44, 0x8B, uint8_t(radioFlags >> 8), uint8_t(radioFlags), 0xFF, 0xFF, 0xFF, 0xFF};
        return true;
    case 0x80:
    case 0xC0:
    case 0xC3:
    case 0xC5:
    case 0xCB:
    case 0xD3:
    case 0xD4:
    case 0xD5:
        // A write is kept and acknowledged with an empty answer.
        radioWrites.push_back(c);
        if (c[2] == 0xCB)
            radioFlags = uint16_t(c[3] << 8 | c[4]);
        if (c[2] == 0xC5)
            antenna = c[4];
        if (c[2] == 0xC0) {
            // FF leaves a byte of the state as it is.
            for (size_t i = 0; i < radioState.size(); ++i)
                if (c[3 + i] != 0xFF)
                    radioState[i] = c[3 + i];
        }
        if (c[2] == 0xC3)
            gateFrequency = uint32_t(c[3]) << 24 | uint32_t(c[4]) << 16 | uint32_t(c[5]) << 8 | c[6];
        out.clear();
        return true;
    default:
        out = refusal(c);
        return true;
    }
}

} // namespace metersim
