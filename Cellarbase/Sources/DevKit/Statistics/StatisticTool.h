#pragma once
// The support kit's own entry point for analytics events, error reports, log
// lines, an A/B-test switch and typed remote-configuration values. It does
// none of this itself: everything goes to a delegate the host app may
// install, and without one the answers are neutral. The locale's country
// code and the first-launch mark need no delegate.

#include "Cellarbase/Sources/DevKit/Serialization/Coding.h"
#include "Cellarbase/Sources/DevKit/Serialization/JSONTool.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

class StatisticToolDelegate {
public:
    virtual ~StatisticToolDelegate() = default;
    virtual void trackEvent(const std::string& name, const std::map<std::string, std::string>& properties) = 0;
    virtual void reportError(const pf::Error& error) = 0;
    virtual void logInfo(const std::string& text) = 0;
    // A value for the key: the requested type itself, JSON bytes (pf::Data
    // or a byte vector), a text, or nothing (an empty std::any).
    virtual std::any configValue(const std::string& key, const std::type_info& type) = 0;
    virtual bool isAbtestValid() = 0;
};

class StatisticTool {
public:
    // Set during start-up, before the first report; only read afterwards.
    static const std::shared_ptr<StatisticToolDelegate>& delegate();
    static void setDelegate(std::shared_ptr<StatisticToolDelegate> delegate);

    static void trackEvent(const std::string& name, const std::map<std::string, std::string>& properties);
    static void trackEvent(const std::string& name);
    static void reportError(const pf::Error& error);
    static void logInfo(const std::string& text);
    static bool isAbtestValid();
    // The current locale's country code, or the empty text.
    static std::string currentCountryCode();
    // True exactly in the process that first asked on this install; the
    // mark is the user default "statistic_launch_mark".
    static bool isFirstLaunch();
    // Forgets this process's answer, as a new process would start (tests).
    static void resetFirstLaunchAnswer();

    // The delegate's value as T: taken as is when it already has that type,
    // else decoded as JSON from bytes or a text; nothing otherwise.
    template <class T>
    static std::optional<T> configValue(const std::string& key) {
        std::any raw = askDelegate(key, typeid(T));
        if (!raw.has_value()) return std::nullopt;
        if (const T* ready = std::any_cast<T>(&raw)) return *ready;
        if (auto bytes = bytesOf(raw)) {
            if (auto v = decodeJson<T>(*bytes)) return v;
            if constexpr (std::is_same_v<T, std::string>) {
                // Plain, unquoted text in the bytes.
                if (JSONTool::isValidUTF8(*bytes)) return *bytes;
            }
            if constexpr (std::is_same_v<T, bool>) {
                if (auto n = decodeJson<std::int64_t>(*bytes)) return *n != 0;
            }
            return std::nullopt;
        }
        if (const auto* text = std::any_cast<std::string>(&raw)) return decodeJson<T>(*text);
        return std::nullopt;
    }

    // A JSON list (or object) in the delegate's bytes or text whose elements
    // (values) all have the requested type; a ready-made list is not taken.
    template <class E>
    static std::optional<std::vector<E>> configList(const std::string& key) {
        auto json = jsonContainer(key, typeid(std::vector<E>));
        if (!json || !json->is_array()) return std::nullopt;
        return decodeAll<std::vector<E>>(*json);
    }
    template <class V>
    static std::optional<std::map<std::string, V>> configDict(const std::string& key) {
        auto json = jsonContainer(key, typeid(std::map<std::string, V>));
        if (!json || !json->is_object()) return std::nullopt;
        return decodeAll<std::map<std::string, V>>(*json);
    }

protected:
    static std::any askDelegate(const std::string& key, const std::type_info& type);
    static std::optional<std::string> bytesOf(const std::any& raw);
    // The delegate's bytes or text parsed as a JSON list or object.
    static std::optional<nlohmann::json> jsonContainer(const std::string& key, const std::type_info& type);

    template <class T>
    static std::optional<T> decodeJson(const std::string& text) {
        try {
            return Coding<T>::decode(nlohmann::json::parse(text));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    template <class C>
    static std::optional<C> decodeAll(const nlohmann::json& json) {
        try {
            C out;
            if constexpr (requires { out.push_back(std::declval<typename C::value_type>()); }) {
                for (const auto& e : json) out.push_back(Coding<typename C::value_type>::decode(e));
            } else {
                for (const auto& [k, v] : json.items()) out.emplace(k, Coding<typename C::mapped_type>::decode(v));
            }
            return out;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
};

// Typed getters with defaults, each taking the key first.
class StatisticToolObjc : public StatisticTool {
public:
    static std::string stringValue(const std::string& key, const std::string& defaultValue = "");
    static std::int64_t intValue(const std::string& key, std::int64_t defaultValue = 0);
    static float floatValue(const std::string& key, float defaultValue = 0);
    static double doubleValue(const std::string& key, double defaultValue = 0);
    static bool boolValue(const std::string& key, bool defaultValue = false);
    static pf::Array listValue(const std::string& key, const pf::Array& defaultValue = {});
    static pf::Dictionary dictValue(const std::string& key, const pf::Dictionary& defaultValue = {});
};
