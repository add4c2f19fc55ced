#include "programmer/security/der.h"

namespace {

int read_tag(uint8_t id, uint32_t* tag) {
    if ((id & 0x1F) == 0x1F) {
        return 3;  // high-tag-number form
    }
    switch (id >> 6) {
        case 0:
            *tag = id & 0x1F;
            break;
        case 2:
            *tag = id;
            break;
        default:
            *tag = 0;
            break;
    }
    return 0;
}

}  // namespace

void der_init(der_cursor* c, const uint8_t* data, uint32_t len) {
    c->pos = data;
    c->end = data + len;
    c->remaining = len;
}

int der_peek_tag(const der_cursor* c, uint32_t* tag) {
    if (c->remaining == 0) {
        return 3;
    }
    return read_tag(c->pos[0], tag);
}

int der_next(der_cursor* c, uint32_t* tag, der_cursor* content, const uint8_t** start) {
    if (c->remaining < 2) {
        return 3;
    }
    const uint8_t* p = c->pos;
    if (read_tag(p[0], tag) != 0) {
        return 3;
    }
    uint32_t left = c->remaining - 2;
    uint32_t header = 2;
    uint32_t len = p[1];
    if (len & 0x80) {
        uint32_t n = len & 0x7F;
        // Indefinite lengths have no place in DER; more than four length bytes is never sane.
        if (n == 0 || n > 4 || n > left) {
            return 3;
        }
        len = 0;
        for (uint32_t i = 0; i < n; ++i) {
            len = (len << 8) | p[2 + i];
        }
        header += n;
        left -= n;
        if (len > der_max_length) {
            return 3;
        }
    }
    if (len > left) {
        return 3;
    }
    if (start != nullptr) {
        *start = p;
    }
    der_init(content, p + header, len);
    c->pos = p + header + len;
    c->remaining = left - len;
    return 0;
}

int der_skip(der_cursor* c, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t tag;
        der_cursor inner;
        if (der_next(c, &tag, &inner) != 0) {
            return 3;
        }
    }
    return 0;
}
