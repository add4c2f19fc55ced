// Sensor library of the ov5695_ccbfl05006 module: its description record and nothing else is
// exported.
#include "../ov5695_common/ov5695.h"

namespace {

const lumetra::ov5695::Variant kVariant{"ov5695_ccbfl05006", false};
lumetra::SensorRecord* const g_record = lumetra::ov5695::buildRecord(kVariant);

}  // namespace

extern "C" __attribute__((visibility("default"))) void* sensor_open_lib() {
    return g_record;
}
