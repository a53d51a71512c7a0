/*
 * Builds a set of boxes, events and states and plays them against each other in test(). Observers
 * are registered first, then values are written, then the check event is bound and fired, and last
 * the states are bound and updated. The module is passed along as the owner of its registrations,
 * so it must be held by a shared_ptr. Each full run adds another pair of console hooks to check.
 */
#include "Cellarbase/Sources/DevKit/Thruster/DXDemoViewModule.h"

#include "Platform/Foundation/Console.h"

const std::shared_ptr<DXDemoViewModule>& DXDemoViewModule::shared() {
    static const std::shared_ptr<DXDemoViewModule> module = std::make_shared<DXDemoViewModule>();
    return module;
}

// nilData starts as a null pointer, but classData_ and checkState2 start with an object, because
// test() reaches into their members by key path.
DXDemoViewModule::DXDemoViewModule()
    : intData(std::make_shared<DataBox<pf::Value>>(pf::Value(0))),
      nilData(std::make_shared<DataBox<std::shared_ptr<DemoValue>>>(nullptr)),
      listData(std::make_shared<DataBox<std::vector<std::int64_t>>>(std::vector<std::int64_t>{})),
      structData(std::make_shared<DataBox<DemoValue3>>(DemoValue3{})),
      text(pf::makeView<pf::Label>()),
      check(std::make_shared<ViewEvent<EventVoid, EventVoid>>()),
      checkInt(std::make_shared<ViewEvent<std::int64_t, EventVoid>>()),
      checkState2(std::make_shared<ViewState<std::shared_ptr<DemoValue2>>>(std::make_shared<DemoValue2>())),
      checkState3(std::make_shared<ViewState<DemoValue3>>(DemoValue3{})),
      checkStateInt(std::make_shared<ViewState<std::int64_t>>(0)),
      classData_(std::make_shared<DataBox<std::shared_ptr<DemoValue>>>(std::make_shared<DemoValue>())) {}

void DXDemoViewModule::test() {
    // `check` runs test() and test() fires `check`: without this guard the
    // two would call each other until the stack ran out.
    if (testing_) return;
    // The guard object below clears this on return and on an exception alike, so a failed run does
    // not block later ones.
    testing_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{testing_};

    // Throws std::bad_weak_ptr if no shared_ptr owns the module.
    auto self = shared_from_this();
    using Module = DXDemoViewModule;
    nilData->observe<Module>(self, [](Module& m, const std::shared_ptr<DemoValue>& v) {
        m.text->setText(v ? v->name : std::string());
    });
    classData_->observe<Module>(self, [](Module& m, const std::shared_ptr<DemoValue>& v) {
        m.text->setText(v ? v->name : std::string());
    });
    (*classData_)[&DemoValue::name]->observe<Module>(self,
                                                     [](Module& m, const std::string& name) { m.text->setText(name); });
    (*classData_)[&DemoValue::name]->notify("hello world 2");
    // Changes the object behind the pointer; the pointer itself stays the same.
    classData_->update(std::nullopt, [](std::shared_ptr<DemoValue>& v) {
        if (v) v->name = "hello world";
    });

    // Fired from test(), this inner call returns at the guard; fired from outside, it performs a
    // full run.
    check->bindBlock(self, [](Module& m) {
        m.test();
        return EventVoid{};
    });
    check->addBefore(self, [](Module&) { pf::consoleLine("before"); });
    check->addAfter(self, [](Module&) { pf::consoleLine("after"); });
    check->trigger();

    (*checkState2)[&DemoValue2::name]->bind((*checkState3)[&DemoValue3::name]);
    (*checkState2)[&DemoValue2::count]->bind(checkStateInt);
    checkStateInt->bind(checkStateInt);
    // With this, count and checkStateInt are bound from both sides, and the 100 written below ends
    // up in both.
    checkStateInt->bind((*checkState2)[&DemoValue2::count]);

    (*checkState2)[&DemoValue2::name]->notify("hello world 2");
    checkStateInt->update(std::nullopt, [](std::int64_t& v) { v = 100; });
    // The user info goes with this update alone: checkState2 holds none afterwards. The new name
    // also reaches checkState3 through the binding.
    checkState2->update(DataBoxUserInfo(DataBoxUserInfo::OperationType::change, std::string("say hello")),
                        [](std::shared_ptr<DemoValue2>& v) {
                            if (v) v->name = "hello world";
                        });
}
