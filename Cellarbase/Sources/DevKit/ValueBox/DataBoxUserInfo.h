#pragma once
// The description that can accompany an update of a DataBox, so that
// observers know what kind of change they are seeing.

#include <any>
#include <cstdint>
#include <optional>
#include <string>

struct DataBoxUserInfo {
    enum class OperationType { change = 0, insert = 1, remove = 2, update = 3, reorder = 4 };

    // The case with that raw value; nothing for any other value.
    static std::optional<OperationType> operationType(int rawValue) {
        if (rawValue < 0 || rawValue > 4) return std::nullopt;
        return static_cast<OperationType>(rawValue);
    }

    DataBoxUserInfo(OperationType type, std::any data = {}) : type(type), data(std::move(data)) {}

    OperationType type;
    std::any data;  // the payload of the change; empty for none

    // Typed reads: nothing when `data` is empty or holds another type.
    template <class X>
    std::optional<X> dataAs() const {
        if (const X* p = std::any_cast<X>(&data)) return *p;
        return std::nullopt;
    }
    std::optional<std::string> dataString() const { return dataAs<std::string>(); }
    std::optional<std::int64_t> dataInt() const {
        if (auto v = dataAs<std::int64_t>()) return v;
        if (auto v = dataAs<int>()) return *v;
        return std::nullopt;
    }
    std::optional<double> dataDouble() const { return dataAs<double>(); }
};

// Sits beside the box for debugging aids; the box never refers to it.
class DataBoxDebugInfo {};
