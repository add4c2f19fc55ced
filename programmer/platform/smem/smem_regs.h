// Where shared memory is found and locked. The boot-information pointer and the record's magic
// are the chip's; the hardware mutex block and its protocol are this board's own.
#pragma once

#include <cstdint>

inline constexpr uint32_t SMEM_INFO_PTR_LO = 0x193d000;
inline constexpr uint32_t SMEM_INFO_PTR_HI = 0x193d004;
inline constexpr uint32_t SMEM_INFO_MAGIC = 0x49494953;  // "SIII"
inline constexpr uint32_t SMEM_DEFAULT_BASE = 0x86300000;
inline constexpr uint32_t SMEM_DEFAULT_SIZE = 0x100000;

// Hardware mutex: one word per lock. Writing this processor's id takes a free lock (the word
// then reads back the id); writing 0 frees it; a lock held by another processor reads its id.
inline constexpr uint32_t SMEM_MUTEX_BASE = 0x1905000;
inline constexpr uint32_t SMEM_MUTEX_SIZE = 0x1000;
inline constexpr uint32_t SMEM_MUTEX_LOCKS = 32;
inline constexpr uint32_t SMEM_MUTEX_STRIDE = 0x4;
inline constexpr uint32_t SMEM_MUTEX_PROC_ID = 1;  // the applications processor
