#include "programmer/sim/device/image_data.h"

#include "programmer/platform/boot_heap.h"
#include "programmer/platform/boot_log.h"
#include "programmer/platform/boot_services.h"
#include "programmer/platform/clock/clock.h"
#include "programmer/platform/framework/kiv.h"
#include "programmer/platform/framework/props.h"
#include "programmer/platform/main_ctl.h"
#include "programmer/platform/mmu/mmu.h"
#include "programmer/platform/pmic/pmic.h"
#include "programmer/platform/sbl1.h"
#include "programmer/platform/smem/smem.h"
#include "programmer/platform/spmi/spmi.h"

namespace sim {

void reload_platform_data() {
    main_ctl = main_ctl_defaults();
    boot_err = boot_error_state_defaults();
    boot_log = boot_log_state_defaults();
    boot_heap = boot_heap_state_defaults();
    boot_svc = boot_services_state{};
    sbl1 = sbl1_state{};
    pm_drv = pm_state_defaults();
    spmi_drv = spmi_state{};
    mmu_pool = mmu_pool_state{};
    clock_drv = clock_state{};
    smem_drv = smem_state{};
    drv_fw = drv_framework_state{};
    drv_props_use(nullptr, 0);
    drv_props_use_structs(nullptr, 0);
}

}  // namespace sim
