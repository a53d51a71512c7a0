/*
 * Turns command-line arguments into one run of the app and an exit status. Options and script are
 * parsed before anything launches, and a fault there is thrown as UsageError and ends with status
 * 2. The launch then installs the modules, loads the photos, starts the app, delivers the
 * requested file, URL and shortcuts, waits, opens tools and developer screens, and plays the
 * script. Background work is drained before the tree and the final screenshot are made. Unless
 * real time is asked for, waiting happens on the main loop's virtual clock.
 */
#include "AppFrame/Delegate/AppHostCommandLine.h"

#include "AppFrame/Delegate/AppMain.h"
#include "AppFrame/Delegate/AppMainServices.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Photos/PHAssetCollection.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/SystemSheets.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/UITestDriver.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

namespace {

constexpr double kDefaultRunSeconds = 1.0;  // the launch page hands over after 0.5 s
// The camera options are handed on through these environment variables, which run sets before the
// launch.
constexpr const char* kCameraSourceVariable = "FOLIOWRIGHT_CAMERA_SOURCE";
constexpr const char* kCameraPermissionVariable = "FOLIOWRIGHT_CAMERA_PERMISSION";

// An empty optional means the option was not given. The developer entries point into the vector
// returned by developerOptions(), so nothing may be registered while a run is going on: growth
// would move the entries.
struct Options {
    std::optional<std::string> openFile, url, shortcut, camera, cameraPermission, photos, script, screenshot, tool;
    bool scanShortcut = false, tree = false, realTime = false, help = false;
    double runSeconds = kDefaultRunSeconds;
    std::vector<std::pair<const AppHostCommandLine::DeveloperOption*, std::string>> developer;
};

// This is not a std::exception. Thrown during parsing it becomes a usage message; thrown during
// the launch it would reach run's catch (...) and lose its text.
struct UsageError {
    std::string message;
};

// A time in seconds: a whole decimal text that reads as a finite number of
// zero or more ("nan" and "inf" would keep the app on its launch page).
std::optional<double> parseSeconds(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    double seconds = std::strtod(text.c_str(), &end);
    // *end is not zero when strtod stopped early, so "1.5s" is refused for its "s". "1e999"
    // overflows to infinity and fails isfinite; "0" passes.
    if (*end || !std::isfinite(seconds) || seconds < 0) return std::nullopt;
    return seconds;
}

Options parse(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advancing i makes the loop skip the value. The text is not inspected, so in "--open
        // --tree" the file name is "--tree".
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw UsageError{"option " + a + " needs a value"};
            return args[++i];
        };
        const AppHostCommandLine::DeveloperOption* developer = nullptr;
        // Developer flags are looked up before the built-in ones, so an equal flag takes the
        // built-in one's place. The loop has no break: of two equal developer flags the last
        // registered wins.
        for (const auto& d : AppHostCommandLine::developerOptions())
            if (d.flag == a) developer = &d;
        if (developer) o.developer.emplace_back(developer, value());
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--open") o.openFile = value();
        else if (a == "--url") o.url = value();
        else if (a == "--shortcut") o.shortcut = value();
        else if (a == "--scan-shortcut") o.scanShortcut = true;
        else if (a == "--camera") o.camera = value();
        else if (a == "--camera-permission") o.cameraPermission = value();
        else if (a == "--photos") o.photos = value();
        else if (a == "--script") o.script = value();
        else if (a == "--tool") o.tool = value();
        else if (a == "--screenshot") o.screenshot = value();
        else if (a == "--tree") o.tree = true;
        else if (a == "--real-time") o.realTime = true;
        else if (a == "--run") {
            std::string v = value();
            auto seconds = parseSeconds(v);
            if (!seconds) throw UsageError{"--run needs a number of seconds, not \"" + v + "\""};
            o.runSeconds = *seconds;
        } else {
            throw UsageError{"unknown option \"" + a + "\""};
        }
    }
    // The checks below see the final values, so of a repeated option only the last value is
    // checked. They also apply when --help is given: a bad value next to it ends with status 2 and
    // not with the help text.
    if (o.shortcut && *o.shortcut != AppMainDelegate::kShortcutAlbumImport &&
        *o.shortcut != AppMainDelegate::kShortcutPhotoCapture)
        throw UsageError{"--shortcut takes album_import or photo_capture"};
    if (o.openFile && !pf::file::readBytes(*o.openFile)) throw UsageError{"cannot read the file \"" + *o.openFile + "\""};
    if (o.url && !pf::URL::parse(*o.url)) throw UsageError{"\"" + *o.url + "\" is not a URL"};
    if (o.photos && !std::filesystem::is_directory(*o.photos))
        throw UsageError{"no photo folder \"" + *o.photos + "\""};
    // Existence is enough here, because the source may be a file, a folder or a device.
    if (o.camera && !std::filesystem::exists(*o.camera))
        throw UsageError{"cannot find the camera source \"" + *o.camera + "\""};
    if (o.cameraPermission && *o.cameraPermission != "granted" && *o.cameraPermission != "denied" &&
        *o.cameraPermission != "notDetermined")
        throw UsageError{"--camera-permission takes granted, denied or notDetermined"};
    if (o.script && !pf::file::readText(*o.script)) throw UsageError{"cannot read the script \"" + *o.script + "\""};
    // Output goes only where it is asked to; a missing folder is not made.
    if (o.screenshot)
        if (auto folder = pf::file::missingFolderFor(*o.screenshot))
            throw UsageError{"no folder \"" + folder->string() + "\" for the screenshot"};
    return o;
}

struct Step {
    std::string verb, argument;
    int line;
};

std::vector<Step> parseScript(const std::string& text) {
    std::vector<Step> steps;
    std::istringstream in(text);
    std::string line;
    // Blank and comment lines are counted too, so the number in a message matches the line in the
    // file.
    for (int number = 1; std::getline(in, line); ++number) {
        auto start = line.find_first_not_of(" \t");
        // A # starts a comment only as the first character after the indent; "tap #1" keeps its
        // argument.
        if (start == std::string::npos || line[start] == '#') continue;
        line = line.substr(start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // Only the first space splits, so "type Hello World" gives the verb "type" and the
        // argument "Hello World". Without a space the whole line is the verb, and the empty
        // argument is refused below. A tab does not separate the two.
        auto space = line.find(' ');
        Step step{line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1), number};
        // A new verb has to be added here and in runSteps, which passes over a verb it does not
        // know without a message.
        if (step.verb != "tap" && step.verb != "type" && step.verb != "wait" && step.verb != "screenshot" &&
            step.verb != "pick")
            throw UsageError{"script line " + std::to_string(number) + ": unknown step \"" + step.verb + "\""};
        if (step.argument.empty())
            throw UsageError{"script line " + std::to_string(number) + ": " + step.verb + " needs an argument"};
        // runSteps dereferences the parsed number without a test and relies on this check.
        if (step.verb == "wait" && !parseSeconds(step.argument))
            throw UsageError{"script line " + std::to_string(number) + ": wait needs a number of seconds, not \"" +
                             step.argument + "\""};
        if (step.verb == "screenshot")
            if (auto folder = pf::file::missingFolderFor(step.argument))
                throw UsageError{"script line " + std::to_string(number) + ": no folder \"" + folder->string() + "\""};
        steps.push_back(step);
    }
    return steps;
}

// Walks depth first, two spaces a level. Hidden views are printed as well, marked and with their
// subviews.
void printTree(std::ostream& out, const pf::View& view, int depth) {
    const pf::Rect f = view.frame();
    out << std::string(depth * 2, ' ') << view.className() << " (" << f.origin.x << ", " << f.origin.y << ", "
        << f.size.width << ", " << f.size.height << ")";
    if (!view.accessibilityIdentifier().empty()) out << " id=" << view.accessibilityIdentifier();
    if (auto text = pf::UITestDriver::shownText(view); !text.empty()) out << " \"" << text << "\"";
    if (view.isHidden()) out << " hidden";
    out << "\n";
    for (const auto& sub : view.subviews()) printTree(out, *sub, depth + 1);
}

// Lets `seconds` of the app's time pass. On the virtual clock the clock only
// moves on once the background work in flight is done (camera frames, photo
// processing, page rendering), so a script sees what a user waiting that long
// would see; the real-time bound keeps a stuck job from hanging the host.
void waitFor(pf::UITestDriver& driver, double seconds) {
    auto& loop = pf::RunLoop::main();
    if (loop.isVirtualTime()) {
        // A timer at the end of the wait, so the clock has somewhere to go.
        auto passed = std::make_shared<bool>(false);
        loop.asyncAfter(seconds, [passed] { *passed = true; });
        // The bound is 20 times the wait but at least 60 seconds: a wait of 1 gets 60, a wait of
        // 10 gets 200.
        loop.runUntil([passed] { return *passed; }, std::max(60.0, seconds * 20));
    }
    // On the virtual clock the time has already passed above, so the driver gets 0; in real time
    // this call does the whole wait.
    driver.run(loop.isVirtualTime() ? 0 : seconds);
}

// Stops at the first step that fails, with its script line on err; the steps after it are not run.
bool runSteps(const std::vector<Step>& steps, pf::UITestDriver& driver, std::ostream& err) {
    for (const auto& step : steps) {
        if (step.verb == "wait") {
            waitFor(driver, *parseSeconds(step.argument));
        } else if (step.verb == "tap") {
            if (!driver.tap(driver.findByLabel(step.argument))) {
                err << "script line " << step.line << ": nothing to tap labelled \"" << step.argument << "\"\n";
                return false;
            }
            driver.settle();
        } else if (step.verb == "type") {
            auto fields = driver.findAll([](pf::View& v) {
                return dynamic_cast<pf::TextField*>(&v) != nullptr || dynamic_cast<pf::TextView*>(&v) != nullptr;
            });
            // The text goes to the first field in the driver's search order; a script has no way
            // to name another.
            if (fields.empty() || !driver.typeText(fields.front(), step.argument)) {
                err << "script line " << step.line << ": no text field to type into\n";
                return false;
            }
            driver.settle();
        } else if (step.verb == "pick") {
            // Answers the document picker on screen with one file, as the
            // user choosing it in the system's picker would.
            auto window = driver.window();
            // Presented controllers can be stacked, so the chain is followed to the topmost one. A
            // picker covered by another presented controller is not found.
            pf::ViewControllerPtr top = window ? window->rootViewController() : nullptr;
            while (top && top->presentedViewController()) top = top->presentedViewController();
            auto picker = std::dynamic_pointer_cast<pf::DocumentPickerViewController>(top);
            if (!picker) {
                err << "script line " << step.line << ": no document picker to pick \"" << step.argument << "\" in\n";
                return false;
            }
            std::error_code ec;
            // A relative name is resolved against the host's working directory, and the error_code
            // overload keeps a failure there from throwing.
            picker->pick({pf::URL::fileURL(std::filesystem::absolute(step.argument, ec))});
            driver.settle();
        } else if (step.verb == "screenshot") {
            if (!driver.saveScreenshot(step.argument)) {
                err << "script line " << step.line << ": cannot write \"" << step.argument << "\"\n";
                return false;
            }
        }
    }
    return true;
}

// The home screen under the window's root navigation controller.
bool startHomeTool(AppDelegate& app, const std::string& tool, std::ostream& err) {
    auto& services = AppMainServices::shared();
    auto window = app.window();
    auto root = window ? window->rootViewController() : nullptr;
    // Without a navigation controller the root is the only candidate. It may be null, which the
    // loop skips.
    std::vector<pf::ViewControllerPtr> candidates{root};
    if (auto nav = std::dynamic_pointer_cast<pf::NavigationController>(root)) candidates = nav->viewControllers();
    for (auto& vc : candidates) {
        // The service functions may be unset, and calling an empty std::function throws. With
        // isHomeViewController unset no candidate matches and the message says the home screen is
        // not shown; with runHomeTool unset the tool counts as unknown.
        if (!vc || !services.isHomeViewController || !services.isHomeViewController(*vc)) continue;
        if (services.runHomeTool && services.runHomeTool(*vc, tool)) return true;
        err << "foliowright: no home tool \"" << tool << "\"\n";
        // The first home screen found decides; the remaining candidates are not tried.
        return false;
    }
    err << "foliowright: the home screen is not shown, so \"" << tool << "\" cannot start\n";
    return false;
}

}  // namespace

// The function-local static is built on first use, so options can be registered from static
// initialisers in other source files whatever order those run in.
std::vector<AppHostCommandLine::DeveloperOption>& AppHostCommandLine::developerOptions() {
    static std::vector<DeveloperOption> options;
    return options;
}

std::string AppHostCommandLine::usage() {
    std::string developer;
    for (const auto& d : developerOptions()) {
        std::string head = "  " + d.flag + " " + d.valueName;
        // Pads to column 25, where the help texts of the fixed options start. A head of 13
        // characters is filled up to 25, and one of 30 becomes 31, so at least one space remains.
        head.resize(std::max<std::size_t>(head.size() + 1, 25), ' ');
        developer += head + d.help + "\n";
    }
    if (!developer.empty()) developer = "\nDeveloper screens (no screen of the app opens them):\n" + developer;
    return "usage: foliowright [options]\n"
           "Starts the app with a headless window and acts as the phone's system would.\n"
           "\n"
           "  --open FILE            open FILE in the app, as another app would hand it over\n"
           "  --url URL              open URL in the app (widget links, the share extension, sign-in redirects)\n"
           "  --shortcut TYPE        trigger the home-screen quick action album_import or photo_capture\n"
           "  --scan-shortcut        continue the voice-assistant scan shortcut\n"
           "  --camera SOURCE        the camera's frames: an image, a folder of images, a video or /dev/videoN\n"
           "  --camera-permission P  the camera permission: granted, denied or notDetermined (not yet asked)\n"
           "  --photos FOLDER        the photo library's folder (default <data root>/Media/DCIM):\n"
           "                         its images, and one album per sub-folder\n"
           "  --script FILE          run UI steps, one a line: tap LABEL, type TEXT, pick FILE (answers a\n"
           "                         document picker), wait SECONDS,\n"
           "                         screenshot OUT.png (# starts a comment)\n"
           "  --tool ACTION          start a home tool after the launch: onConvertDocToPDF,\n"
           "                         onConvertPptToPDF, onConvertImageToPDF, onEditLockPdf,\n"
           "                         onConvertPDFToLongImage (answer their file picker with pick),\n"
           "                         onEditToLongImage, onEditMergeDocument or onEditExtractDocument\n"
           "                         (tap a document's name, a page's number such as 1 or 2-3, then\n"
           "                         the bar's Next(N) and Merge(N) or Extract(N))\n"
           "  --run SECONDS          run the app this long before the script (default 1)\n"
           "  --real-time            wait in real time instead of advancing a virtual clock\n"
           "  --tree                 print the window's view tree at the end\n"
           "  --screenshot OUT.png   write a screenshot of the window at the end\n"
           "  --help                 show this text\n" +
           developer +
           "\n"
           "The app keeps its data under FOLIOWRIGHT_HOME (else the XDG data folder).\n"
           "Exit status: 0 done, 1 a step failed, 2 bad options or unreadable files.\n";
}

int AppHostCommandLine::run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                            const std::vector<AppModule>& modules) {
    Options options;
    std::vector<Step> steps;
    try {
        options = parse(args);
        // parse has already read this file once, so the text is dereferenced directly. The script
        // is parsed before --help is answered, so a faulty script ends with status 2 even then.
        if (options.script) steps = parseScript(*pf::file::readText(*options.script));
    } catch (const UsageError& e) {
        err << "foliowright: " << e.message << "\n" << "Try \"foliowright --help\".\n";
        return kExitUsage;
    }
    if (options.help) {
        out << usage();
        return kExitOK;
    }
    // The final 1 replaces a value inherited from the environment; without the option the
    // inherited value stays in force. The absolute path does not depend on a later change of
    // working directory.
    if (options.camera) setenv(kCameraSourceVariable, std::filesystem::absolute(*options.camera).c_str(), 1);
    if (options.cameraPermission) setenv(kCameraPermissionVariable, options.cameraPermission->c_str(), 1);
    auto launch = [&]() -> int {
        auto& loop = pf::RunLoop::main();
        // Chosen before the launch, so the timers the launch starts run on the same clock that
        // waitFor moves.
        loop.setVirtualTime(!options.realTime);
        // Installers come before the launch, so what they register is in place when the app
        // starts.
        AppModules::install(modules);
        pf::PHPhotoLibrary::shared().loadFolder(options.photos ? std::filesystem::absolute(*options.photos)
                                                               : pf::PHPhotoLibrary::defaultFolder());
        auto app = AppMain::launch();
        // Requests arrive while the launch page still covers the window, as
        // they do at a cold launch.
        if (options.openFile) app->openURL(pf::URL::fileURL(std::filesystem::absolute(*options.openFile)), {});
        if (options.url) app->openURL(*pf::URL::parse(*options.url), {});
        if (options.shortcut) app->performActionForShortcutItem({*options.shortcut, ""}, nullptr);
        if (options.scanShortcut)
            app->continueUserActivity({AppMainDelegate::kScanShortcutActivityType, std::nullopt, {}}, nullptr);

        pf::UITestDriver driver(app->window());
        waitFor(driver, options.runSeconds);
        bool opened = !options.tool || startHomeTool(*app, *options.tool, err);
        // open stands left of &&, so each developer option runs and can write its own reason even
        // after an earlier one or the tool failed.
        for (const auto& [developer, value] : options.developer)
            opened = developer->open(driver, value, err) && opened;
        driver.settle();
        // The script runs only if the tool and all developer screens opened; otherwise the status
        // is failure, but the tree and screenshot below are still produced.
        int status = opened && runSteps(steps, driver, err) ? kExitOK : kExitFailure;
        // The camera stops filming and the work in flight (photo processing,
        // page writes) finishes before the host reports and exits, so no
        // background job outlives the objects it uses.
        pf::CaptureSession::setAutomaticFrameDelivery(false);
        // Waits for at most 60 seconds; the report follows in either case.
        loop.runUntil([&loop] { return loop.backgroundWorkInFlight() == 0; }, 60);
        // Lets the screen take up what the finished work left to do before it is printed or
        // captured.
        driver.settle();
        if (options.tree && app->window()) printTree(out, *app->window(), 0);
        // A screenshot that cannot be written turns an otherwise good run into status 1.
        if (options.screenshot && !driver.saveScreenshot(*options.screenshot)) {
            err << "foliowright: cannot write the screenshot \"" << *options.screenshot << "\"\n";
            status = kExitFailure;
        }
        // Unregisters the delegate while app still holds it, before the return releases this
        // reference.
        AppDeployer::setApplicationDelegate(nullptr);
        return status;
    };
    // No exception ends the host with an abort: it is a failed run with its
    // reason.
    try {
        return launch();
    } catch (const std::exception& e) {
        err << "foliowright: failed: " << e.what() << "\n";
    } catch (...) {
        err << "foliowright: failed with an unknown error\n";
    }
    // Reached only after an exception, which may have skipped the same call inside launch; the
    // delegate must not stay registered once run has returned.
    AppDeployer::setApplicationDelegate(nullptr);
    return kExitFailure;
}
