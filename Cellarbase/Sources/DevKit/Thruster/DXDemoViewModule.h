#pragma once
// A self-contained demonstration of the observable values (boxes, view
// states, bindings) and of control events: test() registers observers,
// writes through boxes and key-path views, binds states and updates them,
// showing the results in a label. It checks and reports nothing.

#include "Cellarbase/Sources/DevKit/Binding/ViewState.h"
#include "Cellarbase/Sources/DevKit/Event/ViewEvent.h"
#include "Cellarbase/Sources/DevKit/ValueBox/DataBox.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UI/Label.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A plain reference type.
class DemoValue2 {
public:
    std::string name;
    std::optional<std::int64_t> age;
    std::int64_t count = 0;
};

// An object type holding a DemoValue2.
class DemoValue {
public:
    std::string name;
    std::optional<std::int64_t> age;
    std::int64_t count = 0;
    std::shared_ptr<DemoValue2> demo = std::make_shared<DemoValue2>();
};

// A value type.
struct DemoValue3 {
    std::string name;
    std::optional<std::int64_t> age;
    std::int64_t count = 0;
    bool operator==(const DemoValue3&) const = default;
};

class DXDemoViewModule : public std::enable_shared_from_this<DXDemoViewModule> {
public:
    static const std::shared_ptr<DXDemoViewModule>& shared();
    DXDemoViewModule();

    const std::shared_ptr<DataBox<std::shared_ptr<DemoValue>>>& classData() const { return classData_; }
    void setClassData(std::shared_ptr<DataBox<std::shared_ptr<DemoValue>>> box) { classData_ = std::move(box); }

    virtual void test();
    virtual ~DXDemoViewModule() = default;

    const std::shared_ptr<DataBox<pf::Value>> intData;
    const std::shared_ptr<DataBox<std::shared_ptr<DemoValue>>> nilData;
    const std::shared_ptr<DataBox<std::vector<std::int64_t>>> listData;
    const std::shared_ptr<DataBox<DemoValue3>> structData;
    const std::shared_ptr<pf::Label> text;
    const std::shared_ptr<ViewEvent<EventVoid, EventVoid>> check;
    const std::shared_ptr<ViewEvent<std::int64_t, EventVoid>> checkInt;
    const std::shared_ptr<ViewState<std::shared_ptr<DemoValue2>>> checkState2;
    const std::shared_ptr<ViewState<DemoValue3>> checkState3;
    const std::shared_ptr<ViewState<std::int64_t>> checkStateInt;

private:
    std::shared_ptr<DataBox<std::shared_ptr<DemoValue>>> classData_;
    bool testing_ = false;
};
