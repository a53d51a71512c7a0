/*
 * Turns raw numbers and remote texts into filter types and settles the default for new pages. A
 * valid stored value wins; otherwise the remote text is parsed and the outcome written back. The
 * fallback 1 is stored too, so later calls return it without asking the remote configuration.
 */
#include "DXPhotoEngine/DXFilterType.h"

#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Statistic/DXStatisticTool.h"

#include <charconv>
#include <cstdint>

std::optional<DXFilterType> DXFilterTypeFromRaw(long raw) {
    if (raw < 0 || raw > 8) return std::nullopt;
    return static_cast<DXFilterType>(raw);
}

long defaultFilterTypeFromRemote(const std::optional<std::string>& remote) {
    if (!remote || remote->empty()) return 1;
    // A whole decimal integer: optional sign, digits only, no blanks.
    const std::string& s = *remote;
    std::size_t start = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (start == s.size()) return 1;
    for (std::size_t i = start; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return 1;
    long long value = 0;
    // from_chars accepts a minus sign but no plus, so a plus is skipped: "+7" gives 7.
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size()) return 1;
    // Taken as unsigned, so negative values are never below 9.
    return static_cast<unsigned long long>(value) < 9 ? long(value) : 1;
}

long loadDefaultFilterType() {
    auto& pool = DXKVPool::shared();
    std::int32_t stored = pool.int32ForKey(kScanFilterDefaultTypeKey, -1);
    // The unsigned cast turns the −1 of a missing key into 4294967295, so one comparison rejects
    // both ends.
    if (static_cast<std::uint32_t>(stored) < 9) return stored;
    long result = defaultFilterTypeFromRemote(DXStatisticTool::getConfigStrWithKey(kScanFilterDefaultTypeKey));
    pool.setInt(result, kScanFilterDefaultTypeKey);
    return result;
}
