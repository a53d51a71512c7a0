#include "Modules/Home/DXHomeModule.h"

#include "AppFrame/Delegate/AppMainServices.h"
#include "Modules/Home/Main/DXHomeViewController.h"

namespace DXHomeModule {

void install(AppMainServices& services) {
    services.makeHomeViewController = [] { return DXHomeViewController::make(); };
    services.isHomeViewController = [](const pf::ViewController& vc) {
        return dynamic_cast<const DXHomeViewController*>(&vc) != nullptr;
    };
    services.setPendingActivityComponents = [](const pf::URL& components) {
        DXHomeViewController::pendingActivityComponents() = components;
    };
}

}  // namespace DXHomeModule
