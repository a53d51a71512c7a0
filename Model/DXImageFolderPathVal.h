#pragma once
// The two top folders of the document store, folder creation on demand and
// the name of a new document ("Foliowright MM-dd-yy NN").

#include <string>

class DXImageFolderPathVal {
public:
    // User default holding the short form ("MM-dd-yy NN") of the last name
    // handed out whose folder was newly created.
    static constexpr const char* kPreviousDocumentNameKey = "PREF_PREVIOUS_DOCUMENT_NAME";
    static constexpr const char* kNamePrefix = "Foliowright";

    static std::string documentsPath();
    // Documents + "/HomeFolder", created when missing.
    static std::string homeFolderPath();
    // Documents + "/OriginalFolder", created when missing.
    static std::string originalFolderPath();
    // Documents + suffix (the suffix carries its leading "/"), created when
    // missing; creation errors are dropped.
    static std::string documentsSubfolderPath(const std::string& suffix);

    // A new document name whose folder did not exist; creates that folder
    // and records its short form.
    static std::string generateDocumentName();

    // The short form that follows `previous` on the day `today` ("MM-dd-yy"):
    // the counter counts up within a day and restarts at "01".
    static std::string nextShortForm(const std::string& today, const std::string& previous);
};
