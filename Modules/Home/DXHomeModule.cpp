/*
 * Fills function slots on the services object, so the host can create the home screen, recognise
 * it, press one of its tool buttons by name and hand over link components without knowing the
 * concrete class.
 */
#include "Modules/Home/DXHomeModule.h"

#include "AppFrame/Delegate/AppMainServices.h"
#include "Modules/Home/Main/DXHomeViewController.h"
#include "Platform/UI/Button.h"

namespace DXHomeModule {

void install(AppMainServices& services) {
    services.makeHomeViewController = [] { return DXHomeViewController::make(); };
    services.isHomeViewController = [](const pf::ViewController& vc) {
        return dynamic_cast<const DXHomeViewController*>(&vc) != nullptr;
    };
    services.runHomeTool = [](pf::ViewController& vc, const std::string& tool) {
        auto* home = dynamic_cast<DXHomeViewController*>(&vc);
        if (!home) return false;
        home->loadViewIfNeeded();
        home->onGoToToolsPart();
        for (auto& [action, button] : home->toolButtons) {
            if (action != tool) continue;
            // Runs the handlers a real tap would run. A different controller or an unknown tool
            // name gives false.
            button->sendActionsForControlEvents(pf::ControlEventTouchUpInside);
            return true;
        }
        return false;
    };
    services.setPendingActivityComponents = [](const pf::URL& components) {
        DXHomeViewController::pendingActivityComponents() = components;
    };
}

}  // namespace DXHomeModule
