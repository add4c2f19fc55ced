/*
 * Gates trace sections on a shared word of tag bits: begin and end test their tag and call the
 * out-of-line bodies only if its bit is set. Queries run setup until the ready flag is set.
 */
#pragma once

#include <atomic>
#include <cstdint>

// Trace tags: bits of the enabled-tags word.
#define ATRACE_TAG_NEVER 0
#define ATRACE_TAG_ALWAYS (1 << 0)
#define ATRACE_TAG_GRAPHICS (1 << 1)
#define ATRACE_TAG_INPUT (1 << 2)
#define ATRACE_TAG_VIEW (1 << 3)
#define ATRACE_TAG_WEBVIEW (1 << 4)
#define ATRACE_TAG_WINDOW_MANAGER (1 << 5)
#define ATRACE_TAG_ACTIVITY_MANAGER (1 << 6)
#define ATRACE_TAG_SYNC_MANAGER (1 << 7)
#define ATRACE_TAG_AUDIO (1 << 8)
#define ATRACE_TAG_VIDEO (1 << 9)
#define ATRACE_TAG_CAMERA (1 << 10)
#define ATRACE_TAG_HAL (1 << 11)
#define ATRACE_TAG_APP (1 << 12)
#define ATRACE_TAG_RESOURCES (1 << 13)

// The property atrace_setup reads the enabled tags from.
#define ATRACE_ENABLE_PROPERTY "debug.atrace.tags.enableflags"

extern "C++" {
extern std::atomic<bool> atrace_is_ready;
extern std::atomic<uint64_t> atrace_enabled_tags;
}

extern "C" {
// Reads the enabled tags from ATRACE_ENABLE_PROPERTY and marks tracing ready.
void atrace_setup();
void atrace_begin_body(const char* name);
void atrace_end_body();
}

static inline uint64_t atrace_get_enabled_tags() {
    // Acquire pairs with a release store of the flag, making earlier writes visible, so the tags
    // load can be relaxed. Several threads may enter setup together.
    if (!atrace_is_ready.load(std::memory_order_acquire))
        atrace_setup();
    return atrace_enabled_tags.load(std::memory_order_relaxed);
}

// Gives the masked bits, not 1: enabled 0x1002 with ATRACE_TAG_APP gives 0x1000. ATRACE_TAG_NEVER
// always gives 0.
static inline uint64_t atrace_is_tag_enabled(uint64_t tag) {
    return atrace_get_enabled_tags() & tag;
}

static inline void atrace_begin(uint64_t tag, const char* name) {
    if (atrace_is_tag_enabled(tag))
        atrace_begin_body(name);
}

// Tests the tag afresh, so pass the one given to atrace_begin.
static inline void atrace_end(uint64_t tag) {
    if (atrace_is_tag_enabled(tag))
        atrace_end_body();
}

#ifdef ATRACE_TAG
#define ATRACE_BEGIN(name) atrace_begin(ATRACE_TAG, name)
#define ATRACE_END() atrace_end(ATRACE_TAG)
#endif
