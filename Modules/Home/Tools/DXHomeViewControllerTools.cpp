// The home screen's tools part: office and image files to PDF, PIN-locking a
// PDF, a PDF's chosen pages as one long image, and sharing one result file.

#include "Modules/Home/Main/DXHomeViewController.h"
#include "Modules/Home/Main/DXHomeViewControllerSupport.h"
#include "Modules/Home/Tools/DXFileTempPath.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Modules/Export/Convert/DXFileConverter.h"
#include "Modules/Export/PDF/DXQPDFFile.h"
#include "Modules/Export/PDF/DXSharePDFTool.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/Sandbox.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/ImageHeader.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/SystemSheets.h"

#include <filesystem>
#include <fstream>
#include <system_error>

using namespace homesupport;
namespace fs = std::filesystem;

namespace {

// These three texts are lookup keys for localized(), so rewording one here also changes which
// translation is found.
constexpr const char* kImportFailed = "Import failed, file do not exists or support";
constexpr const char* kSomeErrors = "some errors happened";
constexpr const char* kFailedToUnlock = "Failed To Unlock Document";
constexpr int kUnlockLimit = 12;
constexpr int kLockLimit = 4;

// Type identifiers handed to the document picker. The Word and PowerPoint lists each pair the
// older binary format with the Open XML one, so .doc and .docx both qualify.
const std::vector<std::string> kWordTypes = {"com.microsoft.word.doc", "org.openxmlformats.wordprocessingml.document"};
const std::vector<std::string> kPowerPointTypes = {"com.microsoft.powerpoint.ppt",
                                                   "org.openxmlformats.presentationml.presentation"};
const std::vector<std::string> kImageTypes = {"public.jpeg", "public.png", "org.webmproject.webp"};
const std::vector<std::string> kPDFTypes = {"com.adobe.pdf"};


// Every import tool goes through one shared delegate that holds a single completion. A second call
// replaces the first one's block, so only one pick can be pending at a time. The completion
// receives nullopt when the user cancels.
void presentImportPicker(pf::ViewController& from, const std::vector<std::string>& types,
                         std::function<void(std::optional<std::vector<pf::URL>>)> completion) {
    auto& delegate = FilePickerDelegate::shared();
    // The delegate is filled in before the picker is presented, so that a result always finds the
    // block that belongs to it.
    delegate->from = from.weak_from_this();
    delegate->block = std::move(completion);
    auto picker = std::make_shared<pf::DocumentPickerViewController>(types, pf::DocumentPickerMode::Import);
    picker->delegate = delegate;
    picker->setModalPresentationStyle(pf::ModalPresentationStyle::FormSheet);
    from.presentViewController(picker, true);
}

}  // namespace

// Returns an empty string when the sandbox has no caches folder, instead of "/temp" at the root of
// the file system. Callers have to test for empty, as createIfNeeded does.
std::string DXFileTempPath::path() {
    const fs::path caches = pf::Sandbox::shared().caches();
    return caches.empty() ? std::string() : caches.string() + "/temp";
}

// Can be called repeatedly, because create_directories accepts a folder that already exists. The
// error_code overload keeps a file system failure from throwing.
void DXFileTempPath::createIfNeeded() {
    std::error_code ec;
    if (!path().empty()) fs::create_directories(path(), ec);
}

// Builds one button per table row and appends it to toolButtons under its action name.
// toolsContainerView must exist by then. A second call would add another full set on top of the
// first.
void DXHomeViewController::makeToolButtons() {
    struct Tool { const char* action; const char* title; void (DXHomeViewController::*run)(); };
    static const Tool tools[] = {
        {"onConvertDocToPDF", "Word to PDF", &DXHomeViewController::onConvertDocToPDF},
        {"onConvertPptToPDF", "PPT to PDF", &DXHomeViewController::onConvertPptToPDF},
        {"onConvertImageToPDF", "Image to PDF", &DXHomeViewController::onConvertImageToPDF},
        {"onEditLockPdf", "Lock PDF", &DXHomeViewController::onEditLockPdf},
        {"onConvertPDFToLongImage", "PDF to Long Image", &DXHomeViewController::onConvertPDFToLongImage},
    };
    // The controller owns the buttons and the buttons own their handlers, so a strong capture
    // would form a cycle that keeps the controller alive.
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    double y = 16;
    for (const auto& tool : tools) {
        auto button = std::make_shared<pf::Button>(pf::ButtonType::Custom);
        button->setTitle(localized(tool.title));
        button->setFrame({{16, y}, {240, 48}});
        // Rows are 48 high and 60 apart, leaving a gap of 12: the tops fall at 16, 76, 136, 196
        // and 256.
        y += 60;
        auto run = tool.run;
        button->addTarget([weak, run](pf::Control&, pf::ControlEvents) {
            if (auto s = locked<DXHomeViewController>(weak)) ((*s).*run)();
        }, pf::ControlEventTouchUpInside);
        toolsContainerView->addSubview(button);
        toolButtons.emplace_back(tool.action, button);
    }
}

// Presents the share sheet for one file and reports 1 when the user completed a share, 0 when the
// sheet was dismissed. With a null `from` nothing is presented and the completion never runs.
void DXHomeViewController::shareFile(const std::string& path, ShareFileCompletion completion,
                                     const pf::ViewControllerPtr& from) {
    auto sheet = std::make_shared<pf::ActivityViewController>(
        std::vector<pf::ActivityItem>{pf::URL::fileURL(path)});
    sheet->completionWithItemsHandler = [completion](std::optional<std::string>, bool completed) {
        // The completion is optional; the image tool passes nullptr because it has nothing to do
        // afterwards.
        if (completion) completion(completed ? 1 : 0);
    };
    if (from) from->presentViewController(sheet, true);
}

// ---- Word and PowerPoint to PDF ------------------------------------------------

void DXHomeViewController::onConvertDocToPDF() { convertOfficeFile(kWordTypes, "doc"); }
void DXHomeViewController::onConvertPptToPDF() { convertOfficeFile(kPowerPointTypes, "ppt"); }

// Runs pick, convert and share for both office formats. `types` limits what the picker offers,
// while `format` only labels the statistics events. The controller is held weakly throughout, so a
// long conversion doesn't keep a closed home screen alive.
void DXHomeViewController::convertOfficeFile(std::vector<std::string> types, const std::string& format) {
    const pf::Dictionary params{{"format", format}};
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    presentImportPicker(*this, types, [weak, params](std::optional<std::vector<pf::URL>> urls) {
        pf::DispatchQueue::main()->async([weak, params, urls] {
            DXToast2::showLoading("", pf::Color::clear());
            // Cancelling gives nullopt and ends without a message. An empty list or two files also
            // count as a cancel in the statistics, but they show the import failure as well.
            if (!urls || urls->size() != 1) {
                DXToast2::hideLoading();
                DXStatisticTool::trackEvent("dx_7_1_toPDF_convert_cancel", params);
                if (urls) DXToast2::failure(localized(kImportFailed));
                return;
            }
            DXStatisticTool::trackEvent("dx_7_1_toPDF_convert_start", params);
            DXFileConverter::convertToPDF(urls->front(), [weak, params](std::optional<std::string> path) {
                // Hidden before the outcome is examined, so that the success path and the failure
                // path both leave no indicator behind.
                DXToast2::hideLoading();
                auto s = locked<DXHomeViewController>(weak);
                // A controller that has gone away is treated like a failed conversion, since there
                // is nothing left to present the share sheet from.
                if (!path || path->empty() || !s) {
                    DXStatisticTool::trackEvent("dx_7_1_toPDF_convert_fail", params);
                    DXToast2::failure(localized(kImportFailed));
                    return;
                }
                DXStatisticTool::trackEvent("dx_7_1_toPDF_convert_succ", params);
                // The share event is tracked only for a completed share; a dismissed sheet reports
                // 0 and passes silently.
                s->shareFile(*path, [params](int result) {
                    if (result == 1) DXStatisticTool::trackEvent("dx_7_1_toPDF_share_clieck", params);
                    else if (result == 2) DXToast2::failure(localized(kSomeErrors));
                }, s);
            });
        });
    });
}

// ---- Image to PDF --------------------------------------------------------------

void DXHomeViewController::onConvertImageToPDF() {
    // Unlike the other tools this one captures a strong reference, so the controller lives until
    // the background work has reported its result.
    auto self = std::static_pointer_cast<DXHomeViewController>(shared_from_this());
    presentImportPicker(*this, kImageTypes, [self](std::optional<std::vector<pf::URL>> urls) {
        if (!urls) return;  // cancelled: no loading indicator at all
        pf::DispatchQueue::main()->async([self, urls] {
            // viewIfLoaded avoids creating the view just to show an indicator; without a loaded
            // view the conversion still runs.
            if (auto v = self->viewIfLoaded()) dxt_showLoading(*v, "", pf::Color::clear());
            pf::DispatchQueue::global(pf::DispatchQueue::QoS::Default)->async([self, urls] {
                // Carries the outcome back to the main queue. It stays empty for a count other
                // than one, an unreadable or too small image, a failed PDF or an exception, and
                // all of these end in the same failure message.
                std::optional<std::string> fileName;
                try {
                    if (urls->size() == 1) {
                        const fs::path file = urls->front().filePath();
                        // The header bounds the decode before any pixel is read.
                        auto image = pf::Image::fromFile(file);
                        // Both sides must exceed 1, so a 1 x 500 image is refused and a 2 x 2
                        // image is accepted.
                        if (image && image->size().width > 1 && image->size().height > 1) {
                            const std::string stem = file.stem().string();
                            // For photo.png the stem is "photo", which gets the dash, the suffix
                            // and .pdf. With an empty stem the suffix word stands alone, without
                            // the dash.
                            const std::string name = (stem.empty() ? std::string("Foliowright") : stem + "-Foliowright") + ".pdf";
                            // Pages are supplied by index: 0 yields the image and every other
                            // index ends the document, so the PDF has exactly one page.
                            auto result = DXSharePDFTool::shared().createPDF(
                                [image](std::int64_t i) {
                                    return i == 0 ? DXSharePDFTool::PageData::withImage(image)
                                                  : DXSharePDFTool::PageData::end();
                                },
                                name, nullptr, std::nullopt, 0, 0);
                            if (result.first) fileName = name;
                        }
                    }
                } catch (const std::exception& e) {
                    // Caught inside the queued block so that the main-queue step below still runs,
                    // hides the indicator and reports the failure.
                    pf::consoleLine(std::string("image to PDF failed: ") + e.what());
                }
                pf::DispatchQueue::main()->async([self, fileName] {
                    if (auto v = self->viewIfLoaded()) dxt_hideLoading(*v);
                    if (!fileName) {
                        DXToast2::failure(localized(kSomeErrors));
                        return;
                    }
                    DXSharePDFTool::createPDFFolderIfNeeded();
                    // The path is put together again from the PDF folder and the name given to
                    // createPDF, so both must keep referring to the same folder.
                    self->shareFile(DXSharePDFTool::pdfFolderPath() + "/" + *fileName, nullptr, self);
                });
            });
        });
    });
}

// ---- PDF file to long image ----------------------------------------------------

void DXHomeViewController::onConvertPDFToLongImage() {
    // Tracked before the picker appears, so a pick that is cancelled later still counts as a
    // click.
    DXStatisticTool::trackEvent("dx_7_1_PDF_to_longimage_click");
    std::weak_ptr<DXHomeViewController> weak = std::static_pointer_cast<DXHomeViewController>(shared_from_this());
    presentImportPicker(*this, kPDFTypes, [weak](std::optional<std::vector<pf::URL>> urls) {
        if (urls) importPDFDocument(*urls, weak);  // cancelled: the flow ends here
    });
}

// ---- Lock a PDF with a PIN -----------------------------------------------------

void DXHomeViewController::onEditLockPdf() {
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    presentImportPicker(*this, kPDFTypes, [weak](std::optional<std::vector<pf::URL>> urls) {
        // lockPickedPDF blocks while it waits for prompts shown on the main queue. Running it on
        // the main queue would deadlock, so it gets a global one.
        pf::DispatchQueue::global(pf::DispatchQueue::QoS::Default)->async([weak, urls] {
            try {
                lockPickedPDF(urls, weak);
            } catch (const std::exception& e) {
                pf::consoleLine(std::string("lock PDF failed: ") + e.what());
                pf::DispatchQueue::main()->async([] { DXToast2::failure(localized(kSomeErrors)); });
            }
        });
    });
}

// Opens the picked PDF, asks for its password if it has one, asks for a new PIN, writes the locked
// copy and offers it for export. It must run off the main queue, because it waits on a semaphore
// that main-queue blocks signal.
void DXHomeViewController::lockPickedPDF(const std::optional<std::vector<pf::URL>>& urls,
                                         std::weak_ptr<pf::ViewController> home) {
    // The key pointer is read later on the main queue, so it must point to text that outlives this
    // call, as the constants at the top do.
    auto failOnMain = [](const char* key) { pf::DispatchQueue::main()->async([key] { DXToast2::failure(localized(key)); }); };
    if (!home.lock() || !urls) return;
    // Anything but exactly one file leaves the path empty. The file then counts as unreadable and
    // the general failure is shown, with nothing logged because `why` is empty too.
    const fs::path input = urls->size() == 1 ? urls->front().filePath() : fs::path();
    std::string why;
    bool readable = !input.empty() && fs::is_regular_file(input);
    auto document = readable ? DXQPDFFile::open(input, {}, &why) : std::nullopt;
    // A file qpdf refuses without a password may still be a locked PDF.
    const bool needsPassword = readable && !document && why.find("password") != std::string::npos;
    // A missing file, or an open error whose text lacks the word "password", ends here; only an
    // error that mentions it leads on to the prompt.
    if (!document && !needsPassword) {
        if (!why.empty()) pf::consoleLine("lock PDF: " + why);
        failOnMain(kSomeErrors);
        return;
    }

    // Starts at zero and serves both prompts in turn, so each wait must be matched by exactly one
    // signal. The queued blocks capture locals by reference, which holds only because this
    // function stays in wait() until they have stored their answer and signalled.
    pf::Semaphore semaphore(0);
    if (needsPassword) {
        std::optional<std::string> password;
        pf::DispatchQueue::main()->async([&, home] {
            auto s = locked<DXHomeViewController>(home);
            // Without this signal the worker would wait forever once the home screen is gone.
            if (!s) { semaphore.signal(); return; }
            s->askPDFPassword(input.string(), [&](std::optional<std::string> p) {
                password = std::move(p);
                semaphore.signal();
            });
        });
        semaphore.wait();
        // The panel's check opened the file only to test the password, so the document is opened
        // again here. A cancelled prompt leaves it unset and is reported as a failed unlock.
        if (password) document = DXQPDFFile::open(input, *password);
        if (!document) {
            failOnMain(kFailedToUnlock);
            return;
        }
    }

    DXSharePDFTool::createPDFFolderIfNeeded();
    // The locked copy keeps the picked file's name, so locking another file of the same name
    // replaces the earlier copy.
    const fs::path output = DXSharePDFTool::pdfFolderPath() + "/" + input.filename().string();
    std::optional<std::string> pin;
    pf::DispatchQueue::main()->async([&, home] {
        auto s = locked<DXHomeViewController>(home);
        if (!s) { semaphore.signal(); return; }
        s->askLockPIN([&](std::optional<std::string> p) {
            pin = std::move(p);
            semaphore.signal();
        });
    });
    semaphore.wait();
    // Cancelling the PIN prompt ends silently. It comes before the removal below, so an earlier
    // copy survives a cancel.
    if (!pin || pin->empty()) return;
    std::error_code ec;
    // Success is judged by whether the output exists, so an older copy has to go first or it would
    // pass for the new one.
    fs::remove(output, ec);
    if (!document->write(output, *pin)) pf::consoleLine("lock PDF: " + document->lastError());
    const bool written = fs::exists(output, ec);
    pf::DispatchQueue::main()->async([home, output, written] {
        auto s = locked<DXHomeViewController>(home);
        if (!written) {
            DXToast2::failure(localized(kSomeErrors));
            return;
        }
        // If the controller is gone the locked file simply stays in the PDF folder, without an
        // export sheet.
        if (s) s->exportFile(pf::URL::fileURL(output));
    });
}

// Shows the unlock panel and passes on the password that really opened the file, or nullopt for an
// outcome other than done or fail. A fail doesn't call the completion, so the waiting worker stays
// blocked until a later outcome.
void DXHomeViewController::askPDFPassword(const std::string& path,
                                          std::function<void(std::optional<std::string>)> completion) {
    auto host = view();
    auto panel = DXPreviewPasswordView::createPasswordViewIn(host, kUnlockLimit);
    panel->alwaysCheck = true;
    // Shared by the two blocks below: the check stores the accepted text here and the result block
    // reads it, ignoring the text it is given itself.
    auto found = std::make_shared<std::optional<std::string>>();
    panel->showPasswordViewInView(host, DXPasswordViewType::externalCheck, std::string(),
                                  localized("Unlock Document"), localized("Enter PIN to unlock"),
                                  [completion, found](DXPasswordViewBackType type, const std::string&) {
                                      if (type == DXPasswordViewBackType::fail) return;
                                      completion(type == DXPasswordViewBackType::done ? *found : std::nullopt);
                                  });
    panel->checkHideBlock = [path, found](bool, const std::string& entered) {
        // Trying to open the PDF is the whole test. A wrong entry returns false and leaves `found`
        // as it was.
        if (!DXQPDFFile::open(path, entered)) return false;
        *found = entered;
        return true;
    };
}

// Counterpart of askPDFPassword for choosing a new PIN. There is nothing to verify against, so no
// check block is set and the PIN comes straight from the panel's result.
void DXHomeViewController::askLockPIN(std::function<void(std::optional<std::string>)> completion) {
    auto host = view();
    auto panel = DXPreviewPasswordView::createPasswordViewIn(host, kLockLimit);
    panel->alwaysCheck = false;
    panel->checkHideBlock = nullptr;
    panel->showPasswordViewInView(host, DXPasswordViewType::create, std::string(), localized("Lock Document"),
                                  localized("Enter PIN to lock"),
                                  [completion](DXPasswordViewBackType type, const std::string& pin) {
                                      if (type == DXPasswordViewBackType::fail) return;  // mismatch: try again
                                      // An empty PIN would be passed on as a present value;
                                      // lockPickedPDF treats it like a cancel.
                                      completion(type == DXPasswordViewBackType::done ? std::optional(pin) : std::nullopt);
                                  });
}

// Hands the finished file to the system's export sheet. No delegate is set, so the outcome of the
// export isn't observed here.
void DXHomeViewController::exportFile(const pf::URL& url) {
    auto picker = std::make_shared<pf::DocumentPickerViewController>(std::vector<pf::URL>{url},
                                                                     pf::DocumentPickerMode::ExportToService);
    picker->setModalPresentationStyle(pf::ModalPresentationStyle::FormSheet);
    presentViewController(picker, true);
}
