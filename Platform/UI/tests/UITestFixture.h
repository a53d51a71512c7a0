#pragma once
// Fixture for screen tests of any layer: virtual time on the main run loop,
// the application and screen reset, a fresh sandbox, and a key window with a
// plain root controller (replace it with window->setRootViewController).
// Timers left by a test are run off in TearDown.

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/UITestDriver.h"
#include "Platform/UI/Window.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <memory>

namespace fwtest {

class UITest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::RunLoop::main().setVirtualTime(true);
        pf::Application::shared().reset();
        sandbox = std::make_unique<TempSandbox>();
        window = pf::Window::make();
        root = std::make_shared<pf::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        driver = pf::UITestDriver(window);
    }
    void TearDown() override {
        pf::RunLoop::main().runFor(60);
        window.reset();
        root.reset();
        pf::Application::shared().reset();
        pf::RunLoop::main().runUntilIdle();
        sandbox.reset();
    }

    std::unique_ptr<TempSandbox> sandbox;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<pf::ViewController> root;
    pf::UITestDriver driver;
};

}  // namespace fwtest
