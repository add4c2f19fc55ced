# Freestanding 32-bit ARM: there is no C runtime, so CMake's compiler probe must not try to link.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
set(CMAKE_OBJCOPY arm-none-eabi-objcopy)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

set(VENDOR_IMAGE_FLAGS "-mcpu=cortex-a53 -marm -mfloat-abi=soft -mno-unaligned-access -ffreestanding -nostdlib -ffunction-sections -fdata-sections -fstack-protector-strong")
set(CMAKE_C_FLAGS_INIT "${VENDOR_IMAGE_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${VENDOR_IMAGE_FLAGS} -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit")
set(CMAKE_ASM_FLAGS_INIT "-mcpu=cortex-a53 -marm -mfloat-abi=soft")
