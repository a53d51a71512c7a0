#pragma once
// The phone system's major version that version-dependent behaviour follows
// (detection thresholds, the upright-correction path). The host or a test
// sets it; FOLIOWRIGHT_SYSTEM_VERSION is read once otherwise; the default is
// kDefaultSystemMajorVersion.

namespace pf {

inline constexpr int kDefaultSystemMajorVersion = 17;

int systemMajorVersion();
void setSystemMajorVersion(int major);

}  // namespace pf
