#pragma once
// Saved signatures and recent stamps are kept the same way: one key-value
// entry holding a JSON array of {"name", "type", "createTime"} records, newest
// first. A damaged record drops out alone; the others stay.

#include "AppFrame/KVPool/DXKVPool.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dximagerecords {

template <class Record>
std::vector<std::shared_ptr<Record>> load(const std::string& key) {
    std::vector<std::shared_ptr<Record>> list;
    auto data = DXKVPool::shared().dataForKey(key, pf::Data{});
    std::string text(data.bytes.begin(), data.bytes.end());
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_array()) return list;
    for (const auto& e : j) {
        if (!e.is_object()) continue;
        auto name = e.find("name");
        auto type = e.find("type");
        auto time = e.find("createTime");
        if (name == e.end() || !name->is_string() || type == e.end() || !type->is_string() || time == e.end() ||
            !time->is_number_integer())
            continue;
        auto record = std::make_shared<Record>();
        record->name = name->template get<std::string>();
        record->type = type->template get<std::string>();
        record->createTime = time->template get<std::int64_t>();
        list.push_back(record);
    }
    return list;
}

template <class Record>
void save(const std::vector<std::shared_ptr<Record>>& list, const std::string& key) {
    auto array = nlohmann::ordered_json::array();
    for (const auto& r : list) {
        nlohmann::ordered_json o;
        o["name"] = r->name;
        o["type"] = r->type;
        o["createTime"] = r->createTime;
        array.push_back(o);
    }
    std::string text;
    try {
        text = array.dump();
    } catch (const std::exception&) {
        return;  // a name that is not valid UTF-8
    }
    DXKVPool::shared().setData(pf::Data{std::vector<std::uint8_t>(text.begin(), text.end())}, key);
}

}  // namespace dximagerecords
