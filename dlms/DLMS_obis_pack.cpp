/*
 * Packs OBIS codes into the shortest of three forms and reads them back. The first byte's top bits
 * name the form: 1x for two bytes, 01 for four, 00 for six. The writer accepts a short form only
 * if unpacking it returns the same code, so no field is lost; the reader goes by those bits alone.
 * Both return the number of bytes used, 0 meaning failure.
 */
#include "dlms/DLMS_obis_pack.h"

// b and f are not stored and oversized fields are cut, so the result needs checking by unpacking.
// 1.0.1.8.0.255 gives 0x80 | 0x01 | 0x800 | 0x8000 = 0x8881.
uint16_t OBIS_p16(const OBIS *o)
{
    if (!o)
        return 0;
    return static_cast<uint16_t>(0x80u | o->c | ((o->e & 0x07u) << 8) | ((o->a & 0x01u) << 11) |
                                 ((o->d & 0x0Fu) << 12));
}

// 1.0.1.8.10.255, whose e of 10 exceeds the three bits of the short form, gives 0x0A080148.
uint32_t OBIS_p32(const OBIS *o)
{
    if (!o)
        return 0;
    return 0x40u | ((o->a & 0x07u) << 3) | (o->b & 0x07u) | (uint32_t(o->c) << 8) | (uint32_t(o->d) << 16) |
           (uint32_t(o->e) << 24);
}

OBIS OBIS_up16(uint16_t v)
{
    OBIS o;
    if (!(v & 0x80u))
        return o;
    o.a = static_cast<uint8_t>((v >> 11) & 0x01u);
    o.b = 0;
    o.c = static_cast<uint8_t>(v & 0x7Fu);
    o.d = static_cast<uint8_t>((v >> 12) & 0x0Fu);
    o.e = static_cast<uint8_t>((v >> 8) & 0x07u);
    o.f = 255;
    return o;
}

OBIS OBIS_up32(uint32_t v)
{
    OBIS o;
    if ((v & 0xC0u) != 0x40u)
        return o;
    o.a = static_cast<uint8_t>((v >> 3) & 0x07u);
    o.b = static_cast<uint8_t>(v & 0x07u);
    o.c = static_cast<uint8_t>((v >> 8) & 0xFFu);
    o.d = static_cast<uint8_t>((v >> 16) & 0xFFu);
    o.e = static_cast<uint8_t>((v >> 24) & 0xFFu);
    o.f = 255;
    return o;
}

bool cmp_OBIS_obj(const OBIS *l, const OBIS *r)
{
    if (!l || !r)
        return false;
    return l->a == r->a && l->b == r->b && l->c == r->c && l->d == r->d && l->e == r->e;
}

bool cmp_full_OBIS_obj(const OBIS *l, const OBIS *r)
{
    return cmp_OBIS_obj(l, r) && l->f == r->f;
}

int TervoAdd_OBIS(uint8_t *out, size_t capacity, const OBIS *obis)
{
    if (!out || !obis)
        return 0;
    const uint16_t p16 = OBIS_p16(obis);
    const OBIS back16 = OBIS_up16(p16);
    // Fails when a > 1, b is not 0, c > 127, d > 15, e > 7 or f is not 255.
    if (cmp_full_OBIS_obj(&back16, obis)) {
        if (capacity < 2)
            return 0;
        out[0] = static_cast<uint8_t>(p16 & 0xFF);
        out[1] = static_cast<uint8_t>(p16 >> 8);
        return 2;
    }
    const uint32_t p32 = OBIS_p32(obis);
    const OBIS back32 = OBIS_up32(p32);
    if (cmp_full_OBIS_obj(&back32, obis)) {
        if (capacity < 4)
            return 0;
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<uint8_t>((p32 >> (8 * i)) & 0xFF);
        return 4;
    }
    // In the full form byte 0 carries A in six bits; a larger A would read back as another form.
    if (obis->a >= 64 || capacity < 6)
        return 0;
    out[0] = obis->a;
    out[1] = obis->b;
    out[2] = obis->c;
    out[3] = obis->d;
    out[4] = obis->e;
    out[5] = obis->f;
    return 6;
}

int TervoGet_OBIS(const uint8_t *in, size_t length, OBIS *out)
{
    // Reset before the length checks, so a failed read leaves a default code, not the caller's old
    // one.
    if (!out)
        return 0;
    *out = OBIS();
    if (!in || length < 1)
        return 0;
    if (in[0] & 0x80u) {
        if (length < 2)
            return 0;
        *out = OBIS_up16(static_cast<uint16_t>(in[0] | (in[1] << 8)));
        return 2;
    }
    if ((in[0] & 0xC0u) == 0x40u) {
        if (length < 4)
            return 0;
        *out = OBIS_up32(uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 24));
        return 4;
    }
    if (length < 6)
        return 0;
    out->a = static_cast<uint8_t>(in[0] & 0x3Fu);
    out->b = in[1];
    out->c = in[2];
    out->d = in[3];
    out->e = in[4];
    out->f = in[5];
    return 6;
}
