// EEPROM library of the gc5025a module: decodes the calibration kept in the sensor's own
// one-time-programmable memory into the control record and into sensor register writes.
#include <cstdio>
#include <cstring>

#include "camera/calibration_math.h"
#include "camera/camera_log.h"
#include "camera/eeprom_support.h"
#include "camera/eeprom_table.h"
#include "camera/eeprom_util.h"
#include "camera/focus_calibration.h"

using namespace lumetra;

namespace {

// Positions in the raw buffer.
constexpr size_t kWbStart = 1;
// A block's checksum byte directly follows its data: white balance covers bytes 1 to 26 with the
// checksum at 27, lens shading ends at 1818 before 1819, and focus ends at 1828 before 1829.
// Changing a start or length means moving the checksum position too.
constexpr size_t kWbLength = 26;
constexpr size_t kWbChecksum = 27;
constexpr size_t kWbRg = 7;
constexpr size_t kWbBg = 9;
constexpr size_t kWbGrGb = 11;
constexpr size_t kLscStart = 51;
constexpr size_t kLscLength = 1768;
constexpr size_t kLscChecksum = 1819;
constexpr size_t kAfStart = 1825;
constexpr size_t kAfLength = 4;
constexpr size_t kAfChecksum = 1829;
constexpr size_t kDefectFlag = 1830;
constexpr size_t kDefectCountLow = 1831;
constexpr size_t kDefectCountHigh = 1832;
// The first block holds 31 entries of four bytes and ends at 1956, right before kChipRegFlag,
// which is why the list has to continue elsewhere.
constexpr size_t kDefectEntries = 1833;      // entries 0-30
constexpr size_t kDefectEntriesMore = 1999;  // entries 31 on
constexpr size_t kDefectFirstBlockEntries = 31;
constexpr size_t kChipRegFlag = 1957;
constexpr size_t kRevision = 1997;
constexpr size_t kDefectChecksum = 2055;
constexpr size_t kChipRegPairs = 2056;
constexpr size_t kChipRegPairCount = 10;
constexpr size_t kDefectEntrySize = 4;
// The second entry block ends where the defect checksum starts.
constexpr size_t kMaxDefectEntries =
    kDefectFirstBlockEntries + (kDefectChecksum - kDefectEntriesMore) / kDefectEntrySize;
static_assert(kMaxDefectEntries == 45);

constexpr size_t kRegArrayEntries = 384;
// Large enough for the worst case: 45 entries that each expand to four rows give 180 pixels.
constexpr size_t kPixelListEntries = 200;
constexpr size_t kDefectFramingWrites = 7;
constexpr size_t kWritesPerPixel = 5;
constexpr size_t kChipRegWrites = 1 + kChipRegPairCount;
// The defect and chip register writes share one array, so the pixel limit reserves room for both
// fixed parts: 384 - 11 - 7 leaves 366, and at five writes per pixel that is 73 pixels.
constexpr size_t kMaxWrittenPixels =
    (kRegArrayEntries - kChipRegWrites - kDefectFramingWrites) / kWritesPerPixel;
static_assert(kMaxWrittenPixels == 73);

constexpr double kWbUnit = 1023.0;
constexpr int kSensorWidthMirror = 2608;
constexpr int kSensorHeightMirror = 1949;

// Coordinates are already mirrored when a pixel is stored here, and type is never 3 or 4 because
// those entries are split into single pixels first.
struct DefectPixel {
    int x;
    int y;
    int type;
};

// Exported as otp_data, so its layout is visible outside the library; the size assertion below
// catches added fields or padding. The format step zeroes it before decoding, so a zero field can
// mean that its block was rejected.
struct Gc5025aOtpData {
    uint16_t rgRatio;
    uint16_t bgRatio;
    uint16_t grGbRatio;
    uint16_t macro;
    uint16_t infinity;
    uint16_t defectCount;
    uint8_t sensorRevision;
    uint8_t chipRegsValid;
};
static_assert(sizeof(Gc5025aOtpData) == 14);

}  // namespace

extern "C" {
LUMETRA_EXPORT RegisterWrite g_reg_array[kRegArrayEntries];
LUMETRA_EXPORT RegisterSetting g_reg_setting;
LUMETRA_EXPORT Gc5025aOtpData otp_data;
}

namespace {

// Appends to the shared setting, so the order of calls is the order of the writes in the list.
void add(uint16_t addr, uint16_t data) {
    appendSetting(g_reg_setting, kRegArrayEntries, addr, data);
}

// Bridges the gap between the two blocks: entry 30 lies at 1953, but entry 31 lies at 1999.
size_t defectEntryPosition(size_t k) {
    return k < kDefectFirstBlockEntries
               ? kDefectEntries + k * kDefectEntrySize
               : kDefectEntriesMore + (k - kDefectFirstBlockEntries) * kDefectEntrySize;
}

void addPixel(DefectPixel* pixels, size_t& count, int x, int y, int type) {
    if (count < kPixelListEntries) {
        pixels[count++] = DefectPixel{x, y, type};
    }
}

// The sensor reads out mirrored in both directions; the column origin shifts with the type.
int mirroredColumn(int x, int type) {
    // For x = 100 the result is 2509 for type 0, 2507 for type 1 and 2508 for the rest. A large x
    // gives a negative column, which the caller has to reject.
    const int mirror = type == 0   ? kSensorWidthMirror + 1
                       : type == 1 ? kSensorWidthMirror - 1
                                   : kSensorWidthMirror;
    return mirror - x;
}

// Works in stages: check the count and checksum, unpack and mirror the entries, sort the resulting
// pixels, then queue them as register writes. An unset flag ends it before anything is queued.
void decodeDefects(const uint8_t* raw) {
    if (!flagBitsSet(raw[kDefectFlag], 0)) {
        CAM_ERR("gc5025a otp dd is Empty/Invalid!");
        return;
    }
    size_t n = raw[kDefectCountLow] + raw[kDefectCountHigh];
    CAM_ERR("gc5025a otp dd total_number: %d", static_cast<int>(n));
    // Two count bytes can add up to 510, far beyond the 45 entries stored. Without this cap the
    // loops below would read past the second block into the checksum and chip register bytes.
    if (n > kMaxDefectEntries) {
        CAM_ERR("gc5025a otp dd: count %d exceeds the %d entries the memory holds",
                static_cast<int>(n), static_cast<int>(kMaxDefectEntries));
        n = kMaxDefectEntries;
    }
    otp_data.defectCount = static_cast<uint16_t>(n);
    uint32_t check = static_cast<uint32_t>(n);
    for (size_t k = 0; k < n; ++k) {
        const uint8_t* e = raw + defectEntryPosition(k);
        check += e[0] + e[1] + e[2] + e[3];
    }
    const uint32_t stored = raw[kDefectChecksum];
    const uint32_t sum1 = check % 255 + 1;
    const uint32_t sum2 = (check - n) % 256;
    // Three forms of the sum are accepted, with and without the count. One entry with bytes 10,
    // 20, 30 and 16 gives check = 77, so 78, 76 or 77 would match. A mismatch is logged and
    // decoding goes on.
    if (stored != sum1 && stored != sum2 && stored != (check - n) % 255 + 1) {
        CAM_ERR("gc5025a otp dd checksum error: check sum1 0x%x, check sum2 0x%x, buffer 0x%x",
                sum1, sum2, stored);
    }

    DefectPixel pixels[kPixelListEntries];
    size_t count = 0;
    for (size_t k = 0; k < n; ++k) {
        const uint8_t* e = raw + defectEntryPosition(k);
        // Bit 4 of the last byte marks a usable entry, and the low four bits carry the type. A bad
        // entry is skipped alone and the later ones are still decoded.
        if ((e[3] & 0x10) == 0) {
            CAM_ERR("gc5025a defective pixel: check_id[%d] = %x,checkid error!!\n",
                    static_cast<int>(k), e[3]);
            continue;
        }
        // Two 12-bit coordinates share three bytes. Bytes 0x34, 0x52, 0x10 give x = 0x234 = 564
        // and y = 0x105 = 261; with type 2 the pixel mirrors to column 2044, row 1688.
        const int x = e[0] | ((e[1] & 0x0f) << 8);
        const int y = (e[1] >> 4) | (e[2] << 4);
        const int type = e[3] & 0x0f;
        // Type 3 covers four rows and type 4 two, each pixel recorded as type 2.
        const int rows = type == 3 ? 4 : type == 4 ? 2 : 1;
        // The replacement type has to be settled before mirroring, because the column origin
        // depends on it: entries of type 3 and 4 use the origin of type 2.
        const int pixelType = rows > 1 ? 2 : type;
        const int column = mirroredColumn(x, pixelType);
        // Rows mirror downwards: the entry's last row lands on the smallest one.
        const int lastRow = kSensorHeightMirror - (y + rows - 1);
        // Testing the smallest row once covers the whole entry, so a multi-row entry is either
        // recorded completely or skipped completely.
        if (column < 0 || lastRow < 0) {
            // A corrupt entry: its pixels lie outside the sensor and would program garbage.
            CAM_ERR(
                "gc5025a defective pixel: check_id[%d] mirrors outside the sensor, skipped "
                "(x %d, y %d, type %d)",
                static_cast<int>(k), x, y, type);
            continue;
        }
        for (int row = 0; row < rows; ++row) {
            CAM_ERR("gc5025a defective pixel: HV mirror !\n");
            addPixel(pixels, count, column, kSensorHeightMirror - (y + row), pixelType);
        }
    }
    // Stable insertion sort in readout order.
    for (size_t i = 1; i < count; ++i) {
        const DefectPixel p = pixels[i];
        // The key orders pixels by row first and by column within a row. The strict comparison
        // below leaves pixels with equal keys in their stored order.
        const int key = p.x + kSensorWidthMirror * p.y;
        size_t j = i;
        while (j > 0 && pixels[j - 1].x + kSensorWidthMirror * pixels[j - 1].y > key) {
            pixels[j] = pixels[j - 1];
            --j;
        }
        pixels[j] = p;
    }
    // The cut comes after the sort, so the pixels dropped are the last ones in readout order.
    if (count > kMaxWrittenPixels) {
        CAM_ERR("gc5025a otp dd: %d defective pixels, only %d fit", static_cast<int>(count),
                static_cast<int>(kMaxWrittenPixels));
        count = kMaxWrittenPixels;
    }
    // These five writes and the two after the loop are the seven counted in kDefectFramingWrites;
    // adding or removing one means updating that constant. They are queued even when no pixel
    // survived.
    add(0xfe, 0x01);
    add(0xa8, 0x00);
    add(0x9d, 0x04);
    add(0xbe, 0x00);
    add(0xa9, 0x01);
    for (size_t k = 0; k < count; ++k) {
        const DefectPixel& p = pixels[k];
        // Each pixel takes its index and then four writes to the same address, so their order
        // carries the meaning. The coordinates are packed as in memory: column 2044 (0x7fc) and
        // row 1688 (0x698) become 0xfc, 0x87, 0x69, followed by the type.
        add(0xaa, static_cast<uint16_t>(k));
        add(0xac, static_cast<uint16_t>(p.x & 0xff));
        add(0xac, static_cast<uint16_t>(((p.x >> 8) & 0x0f) | ((p.y << 4) & 0xf0)));
        add(0xac, static_cast<uint16_t>((p.y >> 4) & 0xff));
        add(0xac, static_cast<uint16_t>(p.type));
    }
    add(0xbe, 0x01);
    add(0xfe, 0x00);
}

void decodeWhiteBalance(EepromControl* ctrl, const uint8_t* raw) {
    const uint32_t computed = otpChecksum(raw + kWbStart, kWbLength);
    CAM_ERR("Read checksum = 0x%x", computed);
    CAM_ERR("AWB_CHECKSUM = 0x%x", raw[kWbChecksum]);
    // On a mismatch the control record is not touched here and the ratios in otp_data stay zero
    // from the format step.
    if (computed != raw[kWbChecksum]) {
        CAM_ERR("WB data checksum failed!");
        CAM_ERR("read wbdata failed");
        return;
    }
    for (size_t i = kWbRg; i < kWbGrGb + 2; ++i) {
        CAM_ERR("wb byte[%d] = 0x%x", static_cast<int>(i), raw[i]);
    }
    otp_data.rgRatio = be16(raw + kWbRg);
    otp_data.bgRatio = be16(raw + kWbBg);
    otp_data.grGbRatio = be16(raw + kWbGrGb);
    // Half a step is subtracted before scaling, so a stored 512 becomes 511.5 / 1023 = 0.5. The
    // third ratio is already Gr over Gb and needs no inversion.
    storeRatios(ctrl, static_cast<float>((otp_data.rgRatio - 0.5) / kWbUnit),
                static_cast<float>((otp_data.bgRatio - 0.5) / kWbUnit),
                static_cast<float>((otp_data.grGbRatio - 0.5) / kWbUnit));
}

void decodeFocus(EepromControl* ctrl, const uint8_t* raw) {
    if (otpChecksum(raw + kAfStart, kAfLength) != raw[kAfChecksum]) {
        CAM_ERR("AF data checksum failed!");
        return;
    }
    // The macro position comes first in this memory and infinity second.
    otp_data.macro = be16(raw + kAfStart);
    otp_data.infinity = be16(raw + kAfStart + 2);
    storeFocus(ctrl, otp_data.macro, otp_data.infinity);
    CAM_ERR("AF : macro %d infinity %d (no starting DAC set to infinity)", ctrl->macroDac,
            ctrl->infinityDac);
}

void logMesh(const char* channel, const float* mesh) {
    for (size_t row = 0; row < kMeshRows; ++row) {
        char line[kMeshColumns * 8 + 1] = {};
        size_t used = 0;
        for (size_t col = 0; col < kMeshColumns && used < sizeof line; ++col) {
            const int n = std::snprintf(line + used, sizeof line - used, " %.0f",
                                        mesh[row * kMeshColumns + col]);
            // snprintf returns the length it wanted to write, so used can pass the end of the
            // buffer after a cut. The loop condition then stops before the remaining size could
            // wrap around; a negative result adds nothing.
            used += n > 0 ? static_cast<size_t>(n) : 0;
        }
        CAM_ERR("%s[%d]:%s", channel, static_cast<int>(row), line);
    }
}

void decodeLensShading(EepromControl* ctrl, const uint8_t* raw) {
    // Called ahead of the checksum test, so it also takes effect when the mesh is rejected.
    setMeshSizes(ctrl);
    if (otpChecksum(raw + kLscStart, kLscLength) != raw[kLscChecksum]) {
        CAM_ERR("LSC data checksum failed!");
        return;
    }
    storeMesh(ctrl, raw + kLscStart);
    logMesh("R", ctrl->lsc[0].r);
    logMesh("Gr", ctrl->lsc[0].gr);
    logMesh("Gb", ctrl->lsc[0].gb);
    logMesh("B", ctrl->lsc[0].b);
}

void decodeRevision(EepromControl* ctrl, const uint8_t* raw) {
    const uint8_t bit = raw[kRevision] & 0x1;
    if (bit == 0) {
        CAM_ERR("this module is gc5025 sensor! \n");
    }
    otp_data.sensorRevision = bit;
    ctrl->sensorRevision = bit;
}

// Queues one leading write and then ten address and data pairs, read from bytes 2056 to 2075. That
// makes the 11 writes kept free by kChipRegWrites.
void decodeChipRegisters(const uint8_t* raw) {
    if (!flagBitsSet(raw[kChipRegFlag], 4)) {
        CAM_ERR("bex orn gc5025a chip regs data is Empty/Invalid!");
        return;
    }
    otp_data.chipRegsValid = 1;
    add(0xfe, 0x00);
    for (size_t i = 0; i < kChipRegPairCount; ++i) {
        add(raw[kChipRegPairs + 2 * i], raw[kChipRegPairs + 2 * i + 1]);
    }
}

}  // namespace

extern "C" {

// The flags are fixed and do not depend on how decoding went; a rejected block still counts as
// present here. Fields not assigned keep the caller's values.
void gc5025a_get_calibration_items(EepromControl* ctrl) {
    if (ctrl == nullptr) {
        CAM_ERR("null pointer exception");
        return;
    }
    ctrl->isInsensor = 1;
    ctrl->isAfc = 1;
    ctrl->isWbc = 1;
    ctrl->isLsc = 1;
}

// Blocks are decoded independently, so one failed checksum does not stop the rest. Defects must
// come before chip registers because both append to the same list; the steps between them queue
// nothing.
void gc5025a_format_calibration_data(EepromControl* ctrl) {
    resetSetting(g_reg_setting, g_reg_array, kByteWidth, kByteWidth);
    if (ctrl == nullptr || ctrl->rawData == nullptr) {
        CAM_ERR("null pointer exception");
        return;
    }
    const uint8_t* raw = ctrl->rawData;
    std::memset(&otp_data, 0, sizeof otp_data);
    decodeDefects(raw);
    decodeWhiteBalance(ctrl, raw);
    decodeFocus(ctrl, raw);
    decodeLensShading(ctrl, raw);
    decodeRevision(ctrl, raw);
    decodeChipRegisters(raw);
}

// Needs the tuning data as well as the control record, and returns 1 when either is null.
int gc5025a_eeprom_autofocus_calibration(EepromControl* ctrl) {
    if (ctrl == nullptr || ctrl->afTuning == nullptr) {
        CAM_ERR("failed NULL pointer detected");
        return 1;
    }
    return calibrateFocus(ctrl, {0.45, 1.65, 0.0, "morvik gc5025a Invalid total_steps count = 0"})
        .done;
}

// Hands out a copy of the setting, but the writes stay in g_reg_array, so the next format call
// changes what an earlier copy refers to.
int gc5025a_get_raw_data(EepromControl* ctrl, RegisterSetting* data) {
    if (ctrl == nullptr || data == nullptr) {
        CAM_ERR("failed Null pointer");
        return -1;
    }
    *data = g_reg_setting;
    CAM_ERR("%s:%d,raw_data_size= %d\n", __func__, __LINE__, g_reg_setting.size);
    return 0;
}

}  // extern "C"

namespace {

CalibrationFunctionTable g_table{
    .calibrationItems = gc5025a_get_calibration_items,
    .formatCalibrationData = gc5025a_format_calibration_data,
    .focusCalibration = gc5025a_eeprom_autofocus_calibration,
    .whiteBalanceCalibration = eeprom_whitebalance_calibration,
    .lensShadingCalibration = eeprom_lensshading_calibration,
    .rawData = gc5025a_get_raw_data,
    .powerUp = powerSequence({{kPowerGpio, 1, kGpioLow, 1},
                              {kPowerGpio, 0, kGpioLow, 5},
                              {kPowerRegulator, 1, 0, 1},
                              {kPowerRegulator, 0, 0, 5},
                              {kPowerRegulator, 2, 0, 1},
                              {kPowerGpio, 1, kGpioHigh, 5},
                              {kPowerGpio, 0, kGpioHigh, 10},
                              {kPowerClock, 0, kMclkRate, 10}}),
    .powerDown = powerSequence({{kPowerClock, 0, kClockOff, 1},
                                {kPowerGpio, 0, kGpioLow, 1},
                                {kPowerGpio, 1, kGpioLow, 1},
                                {kPowerRegulator, 0, 0, 0},
                                {kPowerRegulator, 2, 0, 0},
                                {kPowerRegulator, 1, 0, 0}}),
    .word = 1,
    .slaveAddr = 0x6e,
    .memoryMap = memoryMapOf({{0xfe, kByteWidth, 0x01, kByteWidth, kMemWrite, 1},
                              {0xfe, kByteWidth, 0x01, kByteWidth, kMemWrite, 1},
                              {0xfe, kByteWidth, 0x01, kByteWidth, kMemWrite, 1},
                              {0xf7, kByteWidth, 0x01, kByteWidth, kMemWrite, 1},
                              {0xf8, kByteWidth, 0x11, kByteWidth, kMemWrite, 1},
                              {0xf9, kByteWidth, 0x00, kByteWidth, kMemWrite, 1},
                              {0xfa, kByteWidth, 0xb0, kByteWidth, kMemWrite, 1},
                              {0xfc, kByteWidth, 0x2e, kByteWidth, kMemWrite, 1},
                              {0xd4, kByteWidth, 0x80, kByteWidth, kMemWrite, 1},
                              {0x000, kWordWidth, 0x80, kByteWidth, kMemReadBlock, 1},
                              {0x400, kWordWidth, 0x80, kByteWidth, kMemReadBlock, 1}}),
};

}  // namespace

// The result is untyped, so the caller must cast it to CalibrationFunctionTable. It points to a
// global and must not be freed.
extern "C" LUMETRA_EXPORT void* gc5025a_eeprom_open_lib() {
    return &g_table;
}
