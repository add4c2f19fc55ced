#include "programmer/protocol/xml_reader.h"

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Marks survive re-attaching, so a span may be stale for the current buffer: never read past it.
bool span_valid(const xml_reader* r, uint64_t start, uint64_t end) {
    return r->buffer != nullptr && start <= end && end <= r->length;
}

int copy_span(const xml_reader* r, uint64_t start, uint64_t end, char* out, size_t size) {
    if (!span_valid(r, start, end)) {
        return 0;
    }
    const uint64_t n = end - start;
    if (out == nullptr || n + 1 > size) {
        return 0;
    }
    for (uint64_t i = 0; i < n; ++i) {
        out[i] = r->buffer[start + i];
    }
    out[n] = '\0';
    return 1;
}

bool span_is(const xml_reader* r, uint64_t start, uint64_t end, const char* name) {
    if (!span_valid(r, start, end) || name == nullptr) {
        return false;
    }
    uint64_t i = 0;
    for (; i < end - start; ++i) {
        if (name[i] == '\0' || fold(r->buffer[start + i]) != fold(name[i])) {
            return false;
        }
    }
    return name[i] == '\0';
}

}  // namespace

void xml_reader_init(xml_reader* reader, const char* buffer, uint64_t length) {
    reader->buffer = buffer;
    reader->length = buffer == nullptr ? 0 : length;
    reader->position = 0;
    reader->state = 0;
    reader->depth = 0;
}

int xml_next_token(xml_reader* r) {
    while (r->buffer != nullptr && r->position < r->length) {
        const uint64_t at = r->position;
        const char c = r->buffer[at];
        const bool next_is = at + 1 < r->length;
        int token = XML_TOKEN_NONE;
        bool error = false;
        uint64_t advance = 1;

        switch (r->state) {
            case 0:
                if (c == '<') {
                    r->state = r->depth > 0 ? 5 : 1;
                } else if (!is_space(c)) {
                    error = true;
                }
                break;
            case 1:
                if (is_letter(c) || c == '?') {
                    r->tag_name_start = at;
                    r->state = 2;
                } else if (c == '!') {
                    r->state = 14;
                } else {
                    error = true;
                }
                break;
            case 2:
                if (c == '>' || is_space(c) || c == '/') {
                    r->tag_name_end = at;
                    r->depth += 1;
                    r->state = c == '>' ? 3 : (c == '/' ? 8 : 9);
                    token = XML_TOKEN_START_TAG;
                } else if (!is_letter(c) && !is_digit(c)) {
                    error = true;
                }
                break;
            case 3:
                if (is_letter(c)) {
                    r->text_start = at;
                    r->state = 4;
                } else if (c == '<') {
                    r->state = 5;
                }
                break;
            case 4:
                if (c == '<') {
                    r->state = 5;
                    token = XML_TOKEN_TEXT;
                }
                break;
            case 5:
                if (c == '/') {
                    r->state = 6;
                } else if (is_letter(c)) {
                    r->tag_name_start = at;
                    r->state = 2;
                } else if (c == '!') {
                    r->state = 14;
                }
                break;
            case 6:
                if (is_letter(c)) {
                    r->tag_name_start = at;
                    r->state = 7;
                }
                break;
            case 7:
                if (c == '>') {
                    r->tag_name_end = at;
                    r->depth -= 1;
                    r->state = 0;
                    token = XML_TOKEN_END;
                }
                break;
            case 8:
                if (c == '>') {
                    r->depth -= 1;
                    r->state = 0;
                    token = XML_TOKEN_END;
                }
                break;
            case 9:
                if (c == '/' || c == '?') {
                    r->state = 8;
                } else if (is_letter(c)) {
                    r->attr_name_start = at;
                    r->state = 10;
                } else if (!is_space(c)) {
                    error = true;
                }
                break;
            case 10:
                if (c == '=') {
                    r->attr_name_end = at;
                    r->state = 11;
                }
                break;
            case 11:
                if (c == '"') {
                    r->state = 12;
                }
                break;
            case 12:
                r->attr_value_start = at;
                if (c == '"') {
                    r->attr_value_end = at;
                    r->state = 9;
                    token = XML_TOKEN_ATTRIBUTE;
                } else {
                    r->state = 13;
                }
                break;
            case 13:
                if (c == '"') {
                    r->attr_value_end = at;
                    r->state = 9;
                    token = XML_TOKEN_ATTRIBUTE;
                }
                break;
            case 14:
                if (c == '-' && next_is && r->buffer[at + 1] == '-') {
                    advance = 2;
                    r->state = 15;
                }
                break;
            case 15:
                r->comment_start = at;
                r->state = 16;
                break;
            case 16:
                if (c == '-') {
                    r->comment_end = at;
                    r->state = 17;
                }
                break;
            case 17:
                if (c == '-' && next_is && r->buffer[at + 1] == '>') {
                    advance = 2;
                    r->state = 0;
                    token = XML_TOKEN_COMMENT;
                } else {
                    r->state = 16;
                }
                break;
            default:
                error = true;
                break;
        }

        r->position = at + advance;
        if (error) {
            return XML_TOKEN_NONE;
        }
        if (token != XML_TOKEN_NONE) {
            return token;
        }
    }
    return XML_TOKEN_NONE;
}

int xml_get_tag_name(const xml_reader* r, char* out, size_t size) {
    return copy_span(r, r->tag_name_start, r->tag_name_end, out, size);
}
int xml_get_attr_name(const xml_reader* r, char* out, size_t size) {
    return copy_span(r, r->attr_name_start, r->attr_name_end, out, size);
}
int xml_get_attr_value(const xml_reader* r, char* out, size_t size) {
    return copy_span(r, r->attr_value_start, r->attr_value_end, out, size);
}

bool xml_tag_name_is(const xml_reader* r, const char* name) {
    return span_is(r, r->tag_name_start, r->tag_name_end, name);
}
bool xml_attr_name_is(const xml_reader* r, const char* name) {
    return span_is(r, r->attr_name_start, r->attr_name_end, name);
}

int strncasecmp_ascii(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const int fa = static_cast<unsigned char>(fold(a[i]));
        const int fb = static_cast<unsigned char>(fold(b[i]));
        if (fa != fb) {
            return fa - fb;
        }
        if (fa == 0) {
            return 0;
        }
    }
    return 0;
}
