// The platform's kernel-log writer, which the health service provides to its board hooks.
#pragma once

#define KLOG_ERROR_LEVEL 3
#define KLOG_WARNING_LEVEL 4
#define KLOG_NOTICE_LEVEL 5
#define KLOG_INFO_LEVEL 6
#define KLOG_DEBUG_LEVEL 7

extern "C" void klog_write(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
