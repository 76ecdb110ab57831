/*
 * Reads the host's memory size, kernel release and CPU features straight from the system at each
 * call, with nothing cached; when a call fails, the answer is zero, false or a version without
 * release numbers instead of an error.
 */
#include "SystemFacts.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace tourview {

std::uint64_t HostSystemFacts::TotalPhysicalMemory() {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) return 0;
    // totalram counts blocks of mem_unit bytes, and widening before the multiplication keeps the
    // product from wrapping where unsigned long has 32 bits.
    return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

void ParseKernelRelease(const std::string& release, int& major, int& minor) {
    major = 0;
    minor = 0;
    const char* p = release.c_str();
    char* end = nullptr;
    long value = std::strtol(p, &end, 10);
    // strtol leaves end at p when it finds no digits, so both numbers stay 0.
    if (end == p) return;
    major = static_cast<int>(value);
    if (*end != '.') return;
    p = end + 1;
    value = std::strtol(p, &end, 10);
    if (end != p) minor = static_cast<int>(value);
}

OsVersion HostSystemFacts::Version() {
    OsVersion version;
#if defined(__linux__)
    version.family = OsFamily::Linux;
#endif
    struct utsname names {};
    if (::uname(&names) == 0) {
        version.release = names.release;
        ParseKernelRelease(version.release, version.major, version.minor);
    }
    return version;
}

bool HostSystemFacts::HasVectorUnit() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (edx & (1u << 26)) != 0;  // SSE2
#elif defined(__aarch64__) || defined(__ARM_NEON)
    return true;
#else
    return false;
#endif
}

}  // namespace tourview
