// Power-on reasons: the eight reason registers of every present PMIC, and their log.
#include <cstdio>

#include "programmer/platform/boot_log.h"
#include "programmer/platform/boot_string.h"
#include "programmer/platform/pmic/pmic.h"
#include "programmer/platform/pmic/pmic_regs.h"

namespace {

// In the order their bytes stand in a slot's 64-bit reason word, lowest first.
constexpr uint16_t reason_regs[8] = {
    PM_PON_REASON1,        PM_PON_REASON2,        PM_POFF_REASON1,       PM_POFF_REASON2,
    PM_WARM_RESET_REASON1, PM_WARM_RESET_REASON2, PM_SOFT_RESET_REASON1, PM_SOFT_RESET_REASON2};

constexpr const char* pon1_names[8] = {"KPDPWR_N", "CBLPWR_N", "PON1", "USB_CHG",
                                       "DC_CHG",   "RTC",      "SMPL", "HARD_RESET"};
constexpr const char* poff1_names[8] = {"RESIN_N", "KPDPWR_AND_RESIN", "GP2",  "GP1",
                                        "PMIC_WD", "PS_HOLD",          "SOFT", "KPDPWR_N"};
constexpr const char* poff2_names[8] = {"STAGE3",  "OTST3", "UVLO",  "TFT",
                                        "CHARGER", nullptr, nullptr, nullptr};
constexpr const char* no_names[8] = {};

struct reason_reg {
    const char* header;
    const char* const* names;
};
constexpr reason_reg decoding[8] = {
    {"PON RESEN1 STATUS: 0x%lx", pon1_names},
    {"PON RESEN2 STATUS: 0x%lx", no_names},
    {"POFF RESEN1 STATUS: 0x%lx", poff1_names},
    {"POFF RESEN2 STATUS: 0x%lx", poff2_names},
    {"WARM RESET RESEN1 STATUS: 0x%lx", poff1_names},
    {"WARM RESET RESEN2 STATUS: 0x%lx", poff2_names},
    {"SOFT RESET RESEN1 STATUS: 0x%lx", poff1_names},
    {"SOFT RESET RESEN2 STATUS: 0x%lx", poff2_names},
};

void log_decoded(uint64_t word) {
    char line[64];
    for (uint32_t r = 0; r < 8; ++r) {
        const uint32_t byte = static_cast<uint32_t>(word >> (8 * r)) & 0xff;
        snprintf(line, sizeof line, decoding[r].header, static_cast<unsigned long>(byte));
        boot_log_message(line);
        for (uint32_t b = 0; b < 8; ++b) {
            if ((byte & (1u << b)) != 0 && decoding[r].names[b] != nullptr) {
                snprintf(line, sizeof line, "    %s", decoding[r].names[b]);
                boot_log_message(line);
            }
        }
    }
}

}  // namespace

uint32_t pm_pon_capture() {
    if (pm_drv.pon_captured) {
        return 0;
    }
    uint32_t result = 0;
    for (uint32_t slot = 0; slot < PM_MAX_SLOTS; ++slot) {
        if (!pm_slot_present(slot)) {
            continue;
        }
        uint64_t word = 0;
        uint32_t r = 0;
        for (uint32_t i = 0; i < 8; ++i) {
            uint8_t b = 0;
            r |= pm_read_byte(2 * slot, reason_regs[i], &b, 0);
            word |= uint64_t{b} << (8 * i);
        }
        result |= r;
        if (r == 0) {
            pm_drv.pon_reasons[slot] = word;
            pm_drv.pon_read[slot] = 1;
        }
    }
    pm_drv.pon_captured = 1;
    return result;
}

void pm_log_pon_reasons(uint32_t verbose) {
    char line[PM_PON_LINE_SIZE];
    if (verbose) {
        boot_log_message("BEGIN PON REASENS LOG -------------------------");
        for (uint32_t slot = 0; slot < PM_MAX_SLOTS; ++slot) {
            if (!pm_slot_present(slot) || !pm_drv.pon_read[slot]) {
                continue;
            }
            snprintf(line, sizeof line, "PON REASON for PMIC# %d: 0x%llx ", static_cast<int>(slot),
                     static_cast<unsigned long long>(pm_drv.pon_reasons[slot]));
            boot_log_message(line);
            log_decoded(pm_drv.pon_reasons[slot]);
        }
        boot_log_message("END PON REASENS LOG -------------------------");
        return;
    }
    char pieces[PM_PON_LINE_SIZE] = "";
    for (uint32_t slot = 0; slot < PM_MAX_SLOTS; ++slot) {
        if (!pm_slot_present(slot) || !pm_drv.pon_read[slot]) {
            continue;
        }
        char piece[32];
        snprintf(piece, sizeof piece, "PM%d:0x%llx ", static_cast<int>(slot),
                 static_cast<unsigned long long>(pm_drv.pon_reasons[slot]));
        boot_strlcat(pieces, piece, sizeof pieces);
    }
    snprintf(line, sizeof line, "PON REASON:%s", pieces);
    boot_log_message(line);
}
