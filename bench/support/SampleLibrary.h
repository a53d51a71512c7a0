#pragma once
// Writes a library straight in its stored forms, the way an earlier version
// of the app or another copy of it leaves one on disk: "config.plist" with
// documents and virtual folders, one folder per document with "args.plist"
// and per page a thumbnail and a page image, and optionally the recognised
// text of every page in the page-text search index. Used by the home tests,
// the home benchmark and `fwtool sample-library`.

#include "Model/DXImageFolderPathVal.h"
#include "Model/DXImageFolderSearchMetaObj.h"
#include "Platform/Foundation/Plist.h"
#include "Platform/Foundation/Value.h"

#include <SQLiteCpp/Database.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace samplelib {

struct Options {
    int documents = 3;
    int pagesPerDocument = 3;
    // Every folderEvery-th top-level slot holds a virtual folder with the
    // next folderSize documents (0: no folders).
    int folderEvery = 0;
    int folderSize = 2;
    bool withVersion = true;     // false: records of the oldest form, without "version"
    bool jpegThumbs = false;     // JPEG bytes in the "_thumb.png" files
    bool pageText = false;       // index "page <doc> <page> …" text for every page
    int thumbWidth = 150, thumbHeight = 202;
};

inline std::string documentName(int i) { return "Scan " + std::to_string(1000 + i); }

inline std::string pageName(int doc, int page) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "2026%02d%02d%02d%02d%02d%03d", 1 + doc % 12, 1 + doc % 28, doc / 3600 % 24,
                  doc / 60 % 60, doc % 60, page);
    return buf;
}

inline std::string pageText(int doc, int page) {
    return "page " + std::to_string(doc) + " " + std::to_string(page) + " invoice total " +
           std::to_string(doc * 7 + page) + (doc % 10 == 0 ? " receipt" : "");
}

// A recognisable thumbnail: a coloured page with dark text lines.
inline cv::Mat thumbnail(int doc, int page, int w, int h) {
    cv::Mat m(h, w, CV_8UC3, cv::Scalar(240 - (doc * 37) % 90, 235 - (doc * 53) % 70, 220 - (page * 41) % 80));
    for (int y = 24; y < h - 16; y += 14)
        cv::line(m, {14, y}, {w - 14 - ((y * 13 + doc) % 40), y}, cv::Scalar(60, 60, 60), 2);
    cv::putText(m, std::to_string(doc), {14, 20}, cv::FONT_HERSHEY_SIMPLEX, 0.55, cv::Scalar(30, 30, 160), 2);
    return m;
}

inline void writeBytes(const std::filesystem::path& p, const std::vector<uchar>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Writes the library under the current sandbox; answers the document names
// in top-level order (documents of folders included, folder by folder).
inline std::vector<std::string> write(const Options& o) {
    namespace fs = std::filesystem;
    fs::path home = DXImageFolderPathVal::homeFolderPath();
    fs::create_directories(home);
    pf::Array folders;
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::string>> texts;
    int slot = 0;
    for (int d = 0; d < o.documents;) {
        auto writeDoc = [&](int index) {
            std::string name = documentName(index);
            fs::path dir = home / name;
            fs::create_directories(dir);
            pf::Array pages;
            pf::Dictionary record;
            for (int p = 0; p < o.pagesPerDocument; ++p) {
                std::string page = pageName(index, p);
                pages.emplace_back(page);
                cv::Mat thumb = thumbnail(index, p, o.thumbWidth, o.thumbHeight);
                std::vector<uchar> bytes;
                cv::imencode(o.jpegThumbs ? ".jpg" : ".png", thumb, bytes);
                writeBytes(dir / (page + "_thumb.png"), bytes);
                cv::imencode(".png", thumb, bytes);
                writeBytes(dir / (page + ".png"), bytes);
                if (o.pageText) texts.emplace_back(page, pageText(index, p));
            }
            record["imageNameAry"] = pages;
            char time[32];
            std::snprintf(time, sizeof time, "2026-%02d-%02d %02d:%02d", 1 + index % 12, 1 + index % 28, index % 24, index % 60);
            record["createTime"] = std::string(time);
            record["isDraft"] = false;
            if (o.withVersion) record["version"] = 3;
            pf::plist::writeFile((dir / "args.plist").string(), pf::Value(record));
            names.push_back(name);
            return name;
        };
        if (o.folderEvery > 0 && slot % o.folderEvery == o.folderEvery - 1) {
            pf::Array members;
            for (int k = 0; k < o.folderSize && d < o.documents; ++k, ++d) members.emplace_back(writeDoc(d));
            folders.emplace_back(pf::Dictionary{{"name", "Folder " + std::to_string(slot)}, {"folders", members}});
        } else {
            std::string name = writeDoc(d++);
            pf::Dictionary entry{{"folderPath", name}};
            if (!o.withVersion) entry["sortIndex"] = slot;
            folders.emplace_back(entry);
        }
        ++slot;
    }
    pf::Dictionary config{{"folders", folders}, {"temp", pf::Dictionary{}}};
    if (o.withVersion) config["version"] = 3;
    pf::plist::writeFile((home / "config.plist").string(), pf::Value(config));
    if (!texts.empty()) {
        auto& index = DXImageFolderSearchMetaObj::shared();
        if (index.openDatabase()) {
            index.asyncWrite([texts](SQLite::Database& db) {
                for (const auto& [page, text] : texts) DXImageFolderSearchMetaObj::saveMeta(db, page, text);
            });
            index.waitForPendingAccesses();
        }
    }
    return names;
}

}  // namespace samplelib
