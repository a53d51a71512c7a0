/*
 * Alerts are queued here and shown later: the short form forwards to the full one, which posts a
 * block to the main queue. That block captures copies of the texts and callbacks, so the caller's
 * arguments need not outlive the call. It then builds the alert, adds the buttons and presents it
 * from the screen, or does nothing when the screen has been destroyed.
 */
#include "AppFrame/Toolbox/DXBaseViewController.h"

#include "Cellarbase/Sources/DevKit/NibLocalization/UIViewLocalize.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/UI/AlertController.h"

using namespace pf;

void DXBaseViewController::showAlertWithString(const std::optional<std::string>& text) {
    showAlertWithTitle(text, std::nullopt, std::nullopt, std::nullopt, nullptr, nullptr);
}

void DXBaseViewController::showAlertWithTitle(const std::optional<std::string>& title,
                                              const std::optional<std::string>& message,
                                              const std::optional<std::string>& cancelStr,
                                              const std::optional<std::string>& okStr, std::function<void()> cancelBlock,
                                              std::function<void()> okBlock) {
    // The screen may be gone by the time the main queue runs the block.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    DispatchQueue::main()->async([=] {
        auto self = weakSelf.lock();
        if (!self) return;
        auto alert = AlertController::make(title, message, AlertStyle::Alert);
        // Cancel is added before OK, so the order of these two steps sets the order of the
        // actions.
        if (cancelStr && !cancelStr->empty())
            alert->addAction({*cancelStr, AlertActionStyle::Default, [cancelBlock] {
                                  // The callback may be null, as from showAlertWithString, and
                                  // calling an empty std::function throws.
                                  if (cancelBlock) cancelBlock();
                              }});
        std::string ok = okStr ? *okStr : UIViewLocalize::localized("OK");
        alert->addAction({ok, AlertActionStyle::Default, [okBlock] {
                              if (okBlock) okBlock();
                          }});
        self->presentViewController(alert, false);
    });
}
