#pragma once
// The system's sheets as recorded requests that tests answer: the activity
// (share) sheet, the document picker and the print panel. Presenting them
// records what was asked; answering dismisses the sheet and reports as the
// platform does.

#include "Platform/Foundation/URL.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pf {

using ActivityItem = std::variant<std::string, URL, ImagePtr>;

class ActivityViewController : public ViewController {
public:
    explicit ActivityViewController(std::vector<ActivityItem> items) : items_(std::move(items)) {
        setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    }
    const std::vector<ActivityItem>& activityItems() const { return items_; }
    std::vector<std::string> excludedActivityTypes;
    // (activity type or nothing, completed)
    std::function<void(std::optional<std::string>, bool)> completionWithItemsHandler;
    // Test answers: finish with an activity, or cancel.
    void complete(const std::string& activityType);
    void cancel();

private:
    std::vector<ActivityItem> items_;
};

class DocumentPickerViewController;

class DocumentPickerDelegate {
public:
    virtual ~DocumentPickerDelegate() = default;
    virtual void documentPickerDidPickDocuments(DocumentPickerViewController& p, const std::vector<URL>& urls) {}
    virtual void documentPickerWasCancelled(DocumentPickerViewController& p) {}
};

enum class DocumentPickerMode { Import, Open, ExportToService, MoveToService };

class DocumentPickerViewController : public ViewController {
public:
    // Opening: the content types offered. Exporting: the files to export.
    DocumentPickerViewController(std::vector<std::string> contentTypes, DocumentPickerMode mode)
        : contentTypes_(std::move(contentTypes)), mode_(mode) {}
    DocumentPickerViewController(std::vector<URL> exportURLs, DocumentPickerMode mode)
        : exportURLs_(std::move(exportURLs)), mode_(mode) {}
    const std::vector<std::string>& contentTypes() const { return contentTypes_; }
    const std::vector<URL>& exportURLs() const { return exportURLs_; }
    DocumentPickerMode mode() const { return mode_; }
    bool allowsMultipleSelection = false;
    std::weak_ptr<DocumentPickerDelegate> delegate;
    void pick(const std::vector<URL>& urls);
    void cancel();

private:
    std::vector<std::string> contentTypes_;
    std::vector<URL> exportURLs_;
    DocumentPickerMode mode_;
};

// The print panel: one shared controller holding what is to be printed.
class PrintInteractionController {
public:
    static PrintInteractionController& shared();
    std::string jobName;
    std::vector<std::variant<URL, ImagePtr>> printingItems;
    using Completion = std::function<void(bool completed)>;
    void present(bool animated, Completion completion);
    bool isPresented() const { return presented_; }
    int presentCount() const { return presentCount_; }
    // Test answer: printed (true) or cancelled (false).
    void answer(bool completed);
    void reset();

private:
    bool presented_ = false;
    int presentCount_ = 0;
    Completion completion_;
};

}  // namespace pf
