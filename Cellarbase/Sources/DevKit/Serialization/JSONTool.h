#pragma once
// Any serialisable value to compact JSON text and back. Failures never pass
// on: they give a console line and an empty answer.

#include "Cellarbase/Sources/DevKit/Serialization/Coding.h"
#include "Platform/Foundation/Console.h"

#include <optional>
#include <string>

class JSONTool {
public:
    JSONTool() = delete;

    template <class T>
    static std::optional<std::string> toJson(const T& value) {
        try {
            nlohmann::json j;
            Coding<T>::encode(j, value);
            return j.dump();
        } catch (const std::exception& e) {
            pf::consoleLine(std::string("toJson:") + e.what());
            return std::nullopt;
        }
    }

    template <class T>
    static std::optional<T> fromJson(const std::string& text) {
        if (!isValidUTF8(text)) {
            pf::consoleLine("fromJson: string2data failed");
            return std::nullopt;
        }
        try {
            return Coding<T>::decode(nlohmann::json::parse(text));
        } catch (const std::exception& e) {
            pf::consoleLine(e.what());
            return std::nullopt;
        }
    }

    static bool isValidUTF8(const std::string& text);
};
