#pragma once

#include <cstddef>

#include <hwbinder/Parcel.h>
#include <utils/Errors.h>

namespace android {
namespace test {

// Makes a child read of one parcel fail, to show that a reader stops at the first failure. A
// child read is a read of an embedded buffer or native handle; top-level reads are not counted.
class ParcelFaults {
  public:
    // From now on, the child read number nth (0 for the next one) fails with err, leaving the
    // parcel as it was; the reads before it and after it go on as usual. A later call, or
    // freeData, replaces or ends the fault.
    static void failChildRead(const hardware::Parcel& parcel, size_t nth, status_t err) {
        parcel.failChildRead(nth, err);
    }
    // The child reads tried since failChildRead, the failed one included.
    static size_t childReads(const hardware::Parcel& parcel) {
        return parcel.childReadsSinceFault();
    }
};

}  // namespace test
}  // namespace android
