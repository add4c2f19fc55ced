#include "programmer/platform/boot_services.h"

#include "programmer/platform/boot_error.h"

constinit boot_services_state boot_svc{};

namespace {
constexpr const char* mc_file = "sbl1_mc.c";
constexpr uint32_t copy_null_line = 333;
constexpr uint32_t clobber_wrap_line = 108;
constexpr uint32_t clobber_full_line = 114;

bool wraps(uint32_t start, uint32_t size) {
    return size != 0 && static_cast<uint64_t>(start) + size - 1 > 0xffffffffull;
}
}  // namespace

void boot_shared_data_copy(const pbl_shared_data* pbl) {
    if (pbl == nullptr || pbl->apps == nullptr || pbl->platform == nullptr) {
        boot_raise(mc_file, copy_null_line, BOOT_ERR_NULL_PTR);
    }
    boot_svc.shared.apps = *pbl->apps;
    const pbl_platform_block& p = *pbl->platform;
    boot_platform_info& info = boot_svc.shared.platform;
    info = boot_platform_info{};
    info.chip_id = p.chip_id;
    info.chip_version = p.chip_version;
    info.platform_type = p.platform_type;
    info.mmu_enabled = (p.mmu_flags & PBL_MMU_ENABLED) ? 1 : 0;
    info.page_table_base = p.page_table_base;
    info.page_table_size = p.page_table_size;
    info.ddr_base = p.ddr_base;
    info.ddr_size = p.ddr_size;
    info.imem_base = p.imem_base;
    info.imem_size = p.imem_size;
    info.pbl_version = pbl->apps->pbl_version;
    info.platform_version = p.version;
    info.error_record = nullptr;
    boot_svc.shared.valid = 1;
}

uint32_t boot_get_boot_mode() {
    return boot_svc.shared.valid ? boot_svc.shared.apps.boot_mode : 0;
}

void boot_shared_info_init() {
    boot_shared_info& s = boot_svc.info;
    s = boot_shared_info{};
    s.magic1 = BOOT_SHARED_INFO_MAGIC1;
    s.magic2 = BOOT_SHARED_INFO_MAGIC2;
    s.version = BOOT_SHARED_INFO_VERSION;
    __builtin_memcpy(s.platform_data, &boot_svc.shared.platform, BOOT_PLATFORM_DATA_SIZE);
    s.entry = BOOT_IMAGE_BASE;
    ++s.use_count;
}

void boot_clobber_protect(uint32_t start, uint32_t size) {
    if (wraps(start, size)) {
        boot_raise(BOOT_CLOBBER_FILE, clobber_wrap_line, BOOT_ERR_CLOBBER);
    }
    boot_clobber_table& t = boot_svc.clobber;
    if (t.count >= BOOT_CLOBBER_MAX) {
        boot_raise(BOOT_CLOBBER_FILE, clobber_full_line, BOOT_ERR_CLOBBER);
    }
    t.entries[t.count++] = {start, size};
}

bool boot_clobber_check(uint32_t start, uint32_t size) {
    if (size == 0) {
        return true;
    }
    if (wraps(start, size)) {
        return false;
    }
    const uint64_t end = static_cast<uint64_t>(start) + size;
    const boot_clobber_table& t = boot_svc.clobber;
    for (uint32_t i = 0; i < t.count; ++i) {
        const uint64_t ps = t.entries[i].start;
        const uint64_t pe = ps + t.entries[i].size;
        if (start < pe && ps < end) {
            return false;
        }
    }
    return true;
}
