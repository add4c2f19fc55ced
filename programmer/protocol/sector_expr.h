// Numbers and sector expressions of command attributes. Host files give positions relative to
// the end of the disk ("NUM_DISK_SECTORS-33."), evaluated against the selected partition.
#pragma once

#include <cstddef>
#include <cstdint>

// Leading white space, one sign, "0x" hexadecimal, leading 0 octal, else decimal. ok is false
// for an empty text, trailing characters or a value beyond 64 bits.
uint64_t parse_number(const char* text, bool* ok);

// Replaces every occurrence in place; refuses (false, text untouched) a longer replacement.
bool text_replace_all(char* text, const char* word, const char* replacement);

// Limits of the evaluator's tables; an expression beyond them is a parse failure.
constexpr int kSectorExprMaxNumbers = 7;
constexpr int kSectorExprMaxOperators = 17;
constexpr int kSectorExprMaxPostfix = 32;
constexpr int kSectorExprMaxDigits = 15;

// Evaluates the arithmetic alone (no dots, no NUM_DISK_SECTORS, no size check). Operators of one
// kind group from the right and "-" < "+" < "*" < "/" in precedence; an expression whose value
// under that grouping differs from its value under ordinary arithmetic is refused, as are
// division by zero and unbalanced parentheses.
bool sector_expr_evaluate(const char* text, uint64_t* value);

// The whole evaluation against the current partition; the text (of `size` bytes) is modified.
bool parse_sector_expression(char* text, size_t size, uint64_t* value);
