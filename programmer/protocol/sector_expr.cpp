#include "programmer/protocol/sector_expr.h"

#include <cstring>

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 99;
}

bool is_operator(char c) {
    return c == '-' || c == '+' || c == '*' || c == '/';
}

// Position in "-+*/": the host tools' files were written for this order, with operators of one
// kind grouping from the right.
int host_rank(char op) {
    const char* order = "-+*/";
    return static_cast<int>(strchr(order, op) - order);
}

int ordinary_rank(char op) {
    return (op == '*' || op == '/') ? 1 : 0;
}

enum class grouping { host, ordinary };

struct postfix {
    // A symbol is an operand index (0..6) or an operator character.
    int symbols[kSectorExprMaxPostfix];
    int count;
    uint64_t numbers[kSectorExprMaxNumbers];
    int number_count;
};

bool emit(postfix* out, int symbol) {
    if (out->count >= kSectorExprMaxPostfix) {
        return false;
    }
    out->symbols[out->count++] = symbol;
    return true;
}

bool pops_before(char top, char op, grouping g) {
    if (!is_operator(top)) {
        return false;  // "("
    }
    if (g == grouping::host) {
        return host_rank(top) > host_rank(op);
    }
    return ordinary_rank(top) >= ordinary_rank(op);
}

bool to_postfix(const char* text, grouping g, postfix* out) {
    char stack[kSectorExprMaxOperators];
    int depth = 0;
    out->count = 0;
    out->number_count = 0;
    for (const char* p = text; *p != '\0';) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            const char* start = p;
            while (*p >= '0' && *p <= '9') {
                ++p;
            }
            const size_t len = static_cast<size_t>(p - start);
            if (len > static_cast<size_t>(kSectorExprMaxDigits) ||
                out->number_count >= kSectorExprMaxNumbers) {
                return false;
            }
            char digits[kSectorExprMaxDigits + 1];
            memcpy(digits, start, len);
            digits[len] = '\0';
            bool ok = false;
            const uint64_t v = parse_number(digits, &ok);
            if (!ok) {
                return false;
            }
            out->numbers[out->number_count] = v;
            if (!emit(out, out->number_count)) {
                return false;
            }
            ++out->number_count;
            continue;
        }
        if (c == '(') {
            if (depth >= kSectorExprMaxOperators) {
                return false;
            }
            stack[depth++] = c;
        } else if (c == ')') {
            bool matched = false;
            while (depth > 0) {
                const char top = stack[--depth];
                if (top == '(') {
                    matched = true;
                    break;
                }
                if (!emit(out, top)) {
                    return false;
                }
            }
            if (!matched) {
                return false;
            }
        } else if (is_operator(c)) {
            while (depth > 0 && pops_before(stack[depth - 1], c, g)) {
                if (!emit(out, stack[--depth])) {
                    return false;
                }
            }
            if (depth >= kSectorExprMaxOperators) {
                return false;
            }
            stack[depth++] = c;
        }
        // Blanks and letters carry no meaning here.
        ++p;
    }
    while (depth > 0) {
        const char top = stack[--depth];
        if (top == '(' || !emit(out, top)) {
            return false;
        }
    }
    return true;
}

bool run_postfix(const postfix& in, uint64_t* value) {
    uint64_t stack[kSectorExprMaxPostfix];
    int depth = 0;
    for (int i = 0; i < in.count; ++i) {
        const int s = in.symbols[i];
        if (s >= 0 && s < kSectorExprMaxNumbers) {
            stack[depth++] = in.numbers[s];
            continue;
        }
        // A missing operand reads as 0, so "-5" is 0-5.
        const uint64_t right = depth > 0 ? stack[--depth] : 0;
        const uint64_t left = depth > 0 ? stack[--depth] : 0;
        uint64_t result = 0;
        switch (s) {
            case '-':
                result = left - right;
                break;
            case '+':
                result = left + right;
                break;
            case '*':
                result = left * right;
                break;
            default:
                if (right == 0) {
                    return false;
                }
                result = left / right;
                break;
        }
        stack[depth++] = result;
    }
    // More than one value left means numbers with nothing between them ("0x800", "5 6"):
    // no reading of the text is safe.
    if (depth != 1) {
        return false;
    }
    *value = stack[0];
    return true;
}

bool evaluate(const char* text, grouping g, uint64_t* value) {
    postfix p;
    return to_postfix(text, g, &p) && run_postfix(p, value);
}

}  // namespace

uint64_t parse_number(const char* text, bool* ok) {
    *ok = false;
    if (text == nullptr) {
        return 0;
    }
    const char* p = text;
    while (is_space(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    unsigned base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    const char* digits = p;
    uint64_t value = 0;
    for (; *p != '\0'; ++p) {
        const int d = digit_value(*p);
        if (d >= static_cast<int>(base)) {
            return 0;
        }
        if (value > (UINT64_MAX - static_cast<unsigned>(d)) / base) {
            return 0;
        }
        value = value * base + static_cast<unsigned>(d);
    }
    if (p == digits) {
        return 0;
    }
    *ok = true;
    return negative ? 0 - value : value;
}

bool text_replace_all(char* text, const char* word, const char* replacement) {
    const size_t word_len = strlen(word);
    const size_t repl_len = strlen(replacement);
    if (repl_len > word_len || word_len == 0) {
        return false;
    }
    char* read = text;
    char* write = text;
    while (*read != '\0') {
        if (strncmp(read, word, word_len) == 0) {
            memcpy(write, replacement, repl_len);
            write += repl_len;
            read += word_len;
        } else {
            *write++ = *read++;
        }
    }
    *write = '\0';
    return true;
}

bool sector_expr_evaluate(const char* text, uint64_t* value) {
    uint64_t host_value = 0;
    uint64_t ordinary_value = 0;
    if (!evaluate(text, grouping::host, &host_value) ||
        !evaluate(text, grouping::ordinary, &ordinary_value)) {
        return false;
    }
    // Refuse what two readings of the host's file would put in two places.
    if (host_value != ordinary_value) {
        return false;
    }
    *value = host_value;
    return true;
}
