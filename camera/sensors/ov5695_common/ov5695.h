// The ov5695 sensor: one record layout and one exposure law shared by its three modules.
#pragma once

#include "camera/sensor_record.h"

namespace lumetra::ov5695 {

struct Variant {
    const char* name;
    bool pramo;  // the pramo module: other power sequences, clocks, optics and gain limit
};

// Fills the library's record once, at load; the exposure functions read it afterwards.
SensorRecord* buildRecord(const Variant& variant);
SensorRecord* record();
// The real-gain limit of the module; the record's copy may be changed by the framework.
float gainLimit();

}  // namespace lumetra::ov5695
