#pragma once
// One document: a folder under HomeFolder holding "args.plist" and the page
// files, with the page originals in OriginalFolder. Loads, composes, writes
// and deletes pages and posts the document notifications.
//
// Threads: the page list, the record dictionary and the extra info are
// changed on the main thread; page files are written on the document queue;
// `lock` guards only the image caches. Notifications go out on the main
// thread.

#include "Model/Annotation/DXImageFolderSignatureItem.h"
#include "Model/DXImageFolderImageInfoObj.h"
#include "Model/DXImageFolderProtocol.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class DXImageFolderAgg;
using DXImageFolderAggPtr = std::shared_ptr<DXImageFolderAgg>;

class DXImageFolderAgg : public DXImageFolderProtocol, public std::enable_shared_from_this<DXImageFolderAgg> {
public:
    // Document notifications (object: the document, no user info).
    static constexpr const char* kAddDocumentNotification = "AddDocument";
    static constexpr const char* kRenameDocumentNotification = "RenameDocument";
    static constexpr const char* kUpdateDocumentNotification = "UpdateDocument";
    static constexpr const char* kManageDocumentNotification = "ManageDocument";
    static constexpr const char* kDeleteDocumentNofication = "DeleteDocument";

    static constexpr const char* modifiedDictName = "args.plist";
    // A document folder being deleted is first renamed to this prefix and
    // its name, so a delete cut short never leaves a half-emptied document.
    static constexpr const char* kDeletingPrefix = ".deleting-";
    // Keys of a document's record ("args.plist") that other code writes too
    // (the hand-over fills a record for the library to commit).
    static constexpr const char* kPageListKey = "imageNameAry";
    static constexpr const char* kTmpDocumentKey = "tmpDocument";
    static constexpr const char* kIsDraftKey = "isDraft";
    // Suffix of a page's untouched image file, after the page name.
    static constexpr const char* kOriginalSuffix = "_original.png";
    // Record key of the PIN reference; the PIN itself is in the keychain
    // under kPinKeyPrefix + reference.
    static constexpr const char* kPasswordRefKey = "passwordRef";
    static constexpr const char* kPinKeyPrefix = "document.pin.";
    // Keychain key, kPinOwnerKeyPrefix + document folder name, whose text is
    // that document's PIN reference: a PIN stays tied to its document when
    // the record that names the reference is lost.
    static constexpr const char* kPinOwnerKeyPrefix = "document.pinOwner.";
    // Free space at or below this refuses a page store and a record write.
    static constexpr std::uint64_t kMinimumFreeSpace = pf::file::kMinimumFreeSpace;

    // The identifier of an open batch update; the caller owns it.
    class BatchUpdateIdentifier {
    public:
        BatchUpdateIdentifier();
        std::string value;  // upper-case UUID text
        bool operator==(const BatchUpdateIdentifier& o) const { return value == o.value; }
    };
    using BatchUpdateIdentifierPtr = std::shared_ptr<BatchUpdateIdentifier>;

    using Completion = std::function<void(bool success)>;
    using ImageCompletion = std::function<void(pf::ImagePtr image)>;

    DXImageFolderAgg();

    // ---- Record ------------------------------------------------------------
    // A new temporary document in a newly generated folder.
    static DXImageFolderAggPtr createWithIsDraft(bool isDraft, const std::string& source);
    static DXImageFolderAggPtr loadWithName(const std::string& name);
    // The same, upgraded with the library entry when its version is 0 or less.
    static DXImageFolderAggPtr loadWithName(const std::string& name, const pf::Dictionary& entry);

    std::string name() const override;
    void setName(const std::string& name);  // does not move the folder
    std::vector<std::string> imageNameAry() const;
    void setImageNameAry(std::vector<std::string> names);

    // The in-memory "args.plist"; main thread only.
    pf::Dictionary modifiedInfoDict;
    // Transient per-page data, never saved; main thread only.
    std::map<std::string, DXImageFolderImageTempExtraInfoPtr> extraInfo;

    std::string createTime() const;  // "0" when absent
    void setCreateTime(const std::string& time);
    std::int64_t version() const;
    void setVersion(std::int64_t version);
    bool isTemp() const;
    void setIsTemp(bool temp);
    bool isDraft() const;
    void setIsDraft(bool draft);
    std::string source() const;
    void setSource(const std::string& source);

    // The PIN, kept in the keychain; the record holds only a reference.
    std::optional<std::string> password() const;
    void setPassword(const std::optional<std::string>& pin);
    bool isLocked() const;
    void saveDoucumentPassword(const std::string& pin);

    std::size_t pageCount() const;
    std::optional<std::string> nameWithIndex(long index) const;

    bool isFolder() const override { return false; }
    pf::ImagePtr coverImage() const override;
    std::string subtitle() const override;
    std::string coverImagePath() const;
    bool isFestivalCard() const;
    bool hasCardPage() const;

    std::string folderPath() const;
    // Writes "args.plist"; false (the file untouched, the reason logged)
    // when free space is low or the write failed.
    bool saveModifiedInfo();
    // Moves the folder; the platform's error when the move fails.
    std::optional<pf::Error> renameWithName(const std::string& newName);
    void deleteMe();
    void deleteFiles();
    void commitTempDocument();
    void loadModifiedInfo();
    // True when "args.plist" was present but unreadable at the last load: it
    // was moved aside, and this record is what could be recovered.
    bool recordWasDamaged() const { return recordWasDamaged_; }
    void loadPageList();
    void migrateOldInfo(const pf::Dictionary& entry);

    // ---- Notifications and batches ----------------------------------------
    void postDocumentNotification(const std::string& name);
    BatchUpdateIdentifierPtr beginBatchUpdating();
    void endBatchUpdating(const BatchUpdateIdentifierPtr& identifier);

    // ---- Page files ---------------------------------------------------------
    std::string pageFilePath(const std::string& page, const std::string& suffix) const;
    std::string thumbImagePath(const std::string& page) const;
    static std::string originalBackupPath(const std::string& page);

    DXImageFolderImageInfoObjPtr imageModifiedInfoWithIndex(long index);
    pf::ImagePtr originalImageWithName(const std::string& page, bool cache);
    pf::ImagePtr originalImageWithIndex(long index);
    pf::ImagePtr composeImageWithIndex(long index, bool cached = true);
    pf::ImagePtr fastComposeImageWithIndex(long index);
    pf::ImagePtr thumbImageWithIndex(long index);
    std::optional<std::string> composedImagePath(long index) const;
    void loadThumbImageWithIndex(long index, ImageCompletion completion);
    void loadCorrectedImageWithIndex(long index, bool isMainQueue, ImageCompletion completion);
    void updateWithIndex(long index, const pf::ImagePtr& correctedImage, Completion completion);

    // A new page name ("yyyyMMddHHmmssSSS", local time); a name that would
    // repeat one already handed out or stored moves on by one millisecond.
    static std::string newPageName();
    static bool hasFreeSpace();
    // Tests: pretend the documents volume has this many free bytes.
    static void setFreeSpaceOverride(std::optional<std::uint64_t> bytes);

    // ---- Page operations ---------------------------------------------------
    void addWithOriginalImage(const pf::ImagePtr& original, const pf::ImagePtr& modified,
                              const DXImageFolderImageInfoObjPtr& info, Completion completion = nullptr);
    void insertWithIndex(long index, const pf::ImagePtr& original, const pf::ImagePtr& modified,
                         const DXImageFolderImageInfoObjPtr& info, Completion completion = nullptr);
    void replaceWithIndex(long index, const pf::ImagePtr& original, const pf::ImagePtr& modified,
                          const DXImageFolderImageInfoObjPtr& info, Completion completion = nullptr);
    void updateWithIndex(long index, const pf::ImagePtr& modified, const DXImageFolderImageInfoObjPtr& info,
                         Completion completion);
    void removeImageWithIndex(long index);
    void removeImagesWithRange(long location, long length);
    void clearExtraImgaesExceptOriginal(std::vector<long> indices);
    void updatePageOrder(const std::vector<std::string>& newOrder);
    static void addImportedImage(const pf::ImagePtr& image, const DXImageFolderAggPtr& document,
                                 Completion completion);
    void replaceWithIndexDroppingExtras(long index, const pf::ImagePtr& original, const pf::ImagePtr& modified,
                                        const DXImageFolderImageInfoObjPtr& info, Completion completion);

    // ---- Signatures, stamps, watermark -------------------------------------
    std::string signaturesFolderPath() const;
    std::string stampsFolderPath() const;
    static std::string newSignatureName();
    std::vector<DXImageFolderSignatureItemPtr> signatureListWithIndex(long index, const DXImageFolderImageInfoObjPtr& info);
    DXImageFolderSignatureItemPtr createSignatureWithIndex(long index, const pf::ImagePtr& image, const pf::Rect& frame,
                                                           const pf::AffineTransform& transform, double angle,
                                                           const DXImageFolderImageInfoObjPtr& info);
    pf::ImagePtr signatureImageWithItem(const DXImageFolderSignatureItemPtr& item) const;
    void removeSignatureWithIndex(long index, const std::string& itemName, const DXImageFolderImageInfoObjPtr& info,
                                  bool immediately);
    void checkAndRemoveInvalidOldThings();
    void removeLegacyAnnotationFiles(long index);
    void updateWatermarkToAllImagesModifiedInfoWithDisplaySize(pf::Size displaySize);
    // The page editor's container: inset from the screen (DXUIDesign) by
    // the safe area, the navigation bar and the editor's tool bar.
    static pf::Rect editContainerViewFrame();
    static pf::Point editSignatureViewOffset() { return {-12, -12}; }

private:
    using CommitStep = std::function<void(bool success)>;
    // pictureMark: the page record's mark over the keys its text depends on
    // (DXPageTextIndexer::pictureKeys), so that the search row is kept when
    // only the filter or annotations changed; empty when unknown.
    void storePage(const std::string& page, pf::ImagePtr original, pf::ImagePtr modified, CommitStep commit,
                   std::string pictureMark = {});
    // False when a file could not be written (the reason is logged).
    bool writePageFiles(pf::ImagePtr original, const std::string& backupPath, pf::ImagePtr modified,
                        const std::string& page, bool sameImage, bool hasModified, bool& wroteModified);
    // Queues the recognition of the page's picture for search.
    void indexPageText(const std::string& page, const std::string& pictureMark, bool newOriginal);
    void removePage(long index);
    void deletePageFiles(std::vector<std::string> names);
    void deleteDerivedPageFiles(std::vector<std::string> names);
    static void deleteOriginalBackups(std::vector<std::string> names);
    void commitStoredPage(const std::string& page, const DXImageFolderImageInfoObjPtr& info);
    void mirrorPageList();
    std::shared_ptr<DXImageFolderAgg> self();
    std::string pinOwnerKey() const;
    void recordPinOwner();
    void recoverDamagedRecord(const std::string& path, const std::string& reason);
    bool recordWasDamaged_ = false;
    bool damagedRecordInPlace_ = false;

    std::string passwordKey() const;

    mutable std::mutex stateMutex_;  // guards name_ and imageNameAry_ for readers off the main thread
    std::string name_;
    std::vector<std::string> imageNameAry_;

    // Image caches, guarded by lock.
    mutable std::mutex lock;
    std::map<std::string, std::weak_ptr<const pf::Image>> originalImageCache;
    std::map<std::string, std::weak_ptr<const pf::Image>> composeImageCache;
    std::map<std::string, pf::ImagePtr> originalWritingCache;
    std::map<std::string, pf::ImagePtr> composeWritingCache;
    std::map<std::string, pf::ImagePtr> thumbWritingCache;

    // The file writes of one page run in the order its stores were made, so
    // an older picture never lands on disk after a newer one. Tickets are
    // issued under lock when a store queues its write.
    std::mutex writeOrderMutex_;
    std::condition_variable writeOrderChanged_;
    std::map<std::string, std::uint64_t> writeTicketsIssued_;
    std::map<std::string, std::uint64_t> writeTicketsDone_;

    std::weak_ptr<BatchUpdateIdentifier> idForBatchUpdating;
    std::vector<std::string> notifiesForBatchUpdating;
};
