#pragma once
// Short user feedback: info and success toasts in the middle of the key
// window, the failure alert, and the loading indicator over one view.
//
// Nothing is queued: an info or success toast that is already showing drops
// a repeat; a repeated loading show updates its text and colour in place;
// one hide removes the indicator. Grow and shrink take animationDuration,
// the toast stays messageDuration. A loading show that arrives while the
// indicator is shrinking away keeps it: the pending removal is cancelled and
// the box grows back, so a job never runs without its indicator.
//
// Main thread only.

#include "Cellarbase/Sources/DevKit/Toast/DXTToast2View.h"
#include "Platform/Graphics/Color.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <string>

class DXToast2 {
public:
    DXToast2() = delete;

    static inline double messageDuration = 2.0;
    static inline double animationDuration = 0.2;
    static inline pf::Color loadingBackgroundColor = pf::Color::white(0, 0.5);
    static inline pf::Color alertTintColor = pf::Color::white();
    static inline std::string loadingAnimationName;
    static inline std::string successAnimationName;
    static inline std::string alertActionTitle = "OK";

    static void showLoading();
    static void showLoading(const std::string& text);
    static void showLoading(const std::string& text, const pf::Color& backgroundColor);
    static void hideLoading();
    static void message(const std::string& text);
    static void message(const std::string& text, double duration);
    static void success(const std::string& text);
    static void failure(const std::string& text);
    static void failure(const std::string& text, std::function<void()> completion);
    static pf::ViewControllerPtr topPresentViewController();

    // The shared views, made on first use with the main screen's bounds.
    static const std::shared_ptr<DXTInfoView>& infoView();
    static const std::shared_ptr<DXTSuccessView>& successView();
    // Forgets the shared views and restores the settings (tests).
    static void resetForTesting();
};

// Added to views.
std::shared_ptr<DXTLoadingView> dxt_loadingView(pf::View& host);
void dxt_showLoading(pf::View& host, const std::string& text);
void dxt_showLoading(pf::View& host, const std::string& text, const pf::Color& backgroundColor);
void dxt_hideLoading(pf::View& host);
bool dxt_huding(const pf::View& view);
void setDxt_huding(pf::View& view, bool huding);

// Added to view controllers: the loading calls act only on a loaded view.
void dxt_showLoading(pf::ViewController& vc);
void dxt_showLoading(pf::ViewController& vc, const std::string& text);
void dxt_showLoading(pf::ViewController& vc, const std::string& text, const pf::Color& backgroundColor);
void dxt_hideLoading(pf::ViewController& vc);
void dxt_infoMessage(pf::ViewController& vc, const std::string& text);
void dxt_infoMessage(pf::ViewController& vc, const std::string& text, double duration);
void dxt_infoSuccess(pf::ViewController& vc, const std::string& text);
void dxt_infoFailure(pf::ViewController& vc, const std::string& text);
