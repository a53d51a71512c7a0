/*
 * Opens still images, image folders, video files and camera devices as sources that give one frame
 * per nextFrame call. FrameSource::open chooses the kind from the form of the given string. Images
 * pass through loadBoundedImage, which checks the file size and the dimensions in the header
 * before decoding; videos and cameras pass through openCapture. An empty matrix means that no
 * frame came, at the end or on failure. The sources keep their position between calls without a
 * lock of their own, so calls on one source must not overlap.
 */
#include "Platform/Capture/FrameSource.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Graphics/Image.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <fstream>

namespace pf {

namespace {

// The byte readers here check no bounds; the caller must know that all the bytes from o on exist.
// Bytes 0x01 0x2C read as 300 here.
unsigned be16(const std::vector<std::uint8_t>& b, std::size_t o) { return (unsigned(b[o]) << 8) | b[o + 1]; }
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t o) {
    return (std::uint32_t(b[o]) << 24) | (std::uint32_t(b[o + 1]) << 16) | (std::uint32_t(b[o + 2]) << 8) | b[o + 3];
}
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t o) {
    return (std::uint32_t(b[o + 3]) << 24) | (std::uint32_t(b[o + 2]) << 16) | (std::uint32_t(b[o + 1]) << 8) | b[o];
}
unsigned le16(const std::vector<std::uint8_t>& b, std::size_t o) { return (unsigned(b[o + 1]) << 8) | b[o]; }

bool hasVideoExtension(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    // tolower is undefined for negative values, which a plain char can hold, hence the cast.
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    static const char* const kVideo[] = {".mp4", ".mov", ".avi", ".mkv", ".webm", ".m4v", ".mpg", ".mpeg"};
    return std::any_of(std::begin(kVideo), std::end(kVideo), [&](const char* e) { return ext == e; });
}

bool hasImageExtension(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    static const char* const kImage[] = {".png", ".jpg", ".jpeg", ".webp", ".bmp"};
    return std::any_of(std::begin(kImage), std::end(kImage), [&](const char* e) { return ext == e; });
}

class StillSource : public FrameSource {
public:
    StillSource(cv::Mat frame, int count, std::string name) : frame_(std::move(frame)), left_(count), name_(std::move(name)) {}
    cv::Mat nextFrame() override {
        if (frame_.empty()) return {};
        // A positive count runs down: with 2, the first call leaves 1, the second reaches 0, gives
        // the frame and lets go of it, and the third returns empty. A count of 0 or less repeats
        // the frame without end.
        if (left_ > 0 && --left_ == 0) {
            cv::Mat last = frame_;
            frame_ = cv::Mat();
            return last;
        }
        return frame_;
    }
    std::string description() const override { return name_; }

private:
    cv::Mat frame_;
    int left_;
    std::string name_;
};

class SequenceSource : public FrameSource {
public:
    SequenceSource(std::vector<cv::Mat> frames, bool loop) : frames_(std::move(frames)), loop_(loop) {}
    cv::Mat nextFrame() override {
        if (frames_.empty()) return {};
        if (next_ >= frames_.size()) {
            if (!loop_) return {};
            next_ = 0;
        }
        // The returned matrix shares its pixels with the stored frame, so a caller that writes
        // into it changes later loops too.
        return frames_[next_++];
    }
    std::string description() const override { return "sequence of " + std::to_string(frames_.size()) + " frames"; }

private:
    std::vector<cv::Mat> frames_;
    bool loop_;
    std::size_t next_ = 0;
};

// Images of a folder decoded one at a time, so a large folder costs one frame
// of memory.
class FolderSource : public FrameSource {
public:
    FolderSource(std::vector<std::filesystem::path> files, bool loop, std::string name)
        : files_(std::move(files)), loop_(loop), name_(std::move(name)) {}
    cv::Mat nextFrame() override {
        // Skip unreadable files with a console line, but never spin for ever
        // on a folder where nothing decodes.
        for (std::size_t tries = 0; tries < files_.size(); ++tries) {
            if (next_ >= files_.size()) {
                // Starts over only once some file has decoded. With three files of which only the
                // second is readable, a later call tries the third, wraps to the first and reaches
                // the second on its third and last try.
                if (!loop_ || !anyDecoded_) return {};
                next_ = 0;
            }
            std::string error;
            cv::Mat frame = loadBoundedImage(files_[next_++], error);
            if (!frame.empty()) {
                anyDecoded_ = true;
                return frame;
            }
            setError(error);
            consoleLine("frame source: " + error);
        }
        return {};
    }
    std::string description() const override { return name_; }

private:
    std::vector<std::filesystem::path> files_;
    bool loop_;
    std::string name_;
    std::size_t next_ = 0;
    bool anyDecoded_ = false;
};

class CaptureSource : public FrameSource {
public:
    CaptureSource(std::unique_ptr<cv::VideoCapture> capture, bool loop, bool rewindable, std::string name)
        : capture_(std::move(capture)), loop_(loop), rewindable_(rewindable), name_(std::move(name)) {
        double fps = capture_->get(cv::CAP_PROP_FPS);
        // A rate that is not finite or lies outside 1 to 240 is ignored and the default of 30
        // stays.
        if (std::isfinite(fps) && fps >= 1 && fps <= 240) fps_ = fps;
    }
    cv::Mat nextFrame() override {
        cv::Mat frame;
        try {
            if (!capture_->read(frame) || frame.empty()) {
                // Rewinding needs a source that can seek and has already given a frame; a video
                // that never decoded ends here instead of being retried.
                if (!loop_ || !rewindable_ || !delivered_) return {};
                capture_->set(cv::CAP_PROP_POS_FRAMES, 0);
                if (!capture_->read(frame) || frame.empty()) return {};
            }
        } catch (const cv::Exception& e) {
            setError(name_ + ": " + e.what());
            return {};
        }
        // Checked on the real frame as well, since the size reported at opening may differ. The
        // product is taken in 64 bits: 50000 x 50000 would overflow an int.
        if (static_cast<long long>(frame.cols) * frame.rows > kMaxImagePixels) {
            setError(name_ + ": frame of " + std::to_string(frame.cols) + " x " + std::to_string(frame.rows) +
                     " is larger than allowed");
            return {};
        }
        delivered_ = true;
        cv::Mat bgra;
        if (frame.channels() == 3) cv::cvtColor(frame, bgra, cv::COLOR_BGR2BGRA);
        else if (frame.channels() == 1) cv::cvtColor(frame, bgra, cv::COLOR_GRAY2BGRA);
        else bgra = frame;
        return bgra;
    }
    double frameRate() const override { return fps_; }
    std::string description() const override { return name_; }

private:
    std::unique_ptr<cv::VideoCapture> capture_;
    bool loop_, rewindable_;
    std::string name_;
    double fps_ = 30.0;
    bool delivered_ = false;
};

std::unique_ptr<FrameSource> openCapture(const std::string& what, int deviceIndex, bool loop, std::string& error) {
    auto capture = std::make_unique<cv::VideoCapture>();
    bool opened = false;
    try {
        // A negative index means that the string names a file to open; otherwise the index selects
        // a V4L2 device.
        opened = deviceIndex >= 0 ? capture->open(deviceIndex, cv::CAP_V4L2) : capture->open(what, cv::CAP_ANY);
    } catch (const cv::Exception& e) {
        error = "cannot open '" + what + "': " + e.what();
        return nullptr;
    }
    if (!opened || !capture->isOpened()) {
        error = deviceIndex >= 0 ? "cannot open camera device '" + what + "'" : "cannot open video '" + what + "'";
        return nullptr;
    }
    double w = capture->get(cv::CAP_PROP_FRAME_WIDTH), h = capture->get(cv::CAP_PROP_FRAME_HEIGHT);
    // Refuses an oversized stream before any frame is read. A reported size of 0 passes and is
    // left to the check on each frame.
    if (w * h > double(kMaxImagePixels)) {
        error = "'" + what + "' has frames larger than allowed";
        return nullptr;
    }
    return std::make_unique<CaptureSource>(std::move(capture), loop, deviceIndex < 0, what);
}

}  // namespace

// Reads the dimensions from the header bytes alone, without decoding. When it returns true, both
// are positive; when it returns false, they must not be used.
bool probeImageSize(const std::vector<std::uint8_t>& b, int& width, int& height) {
    width = height = 0;
    const std::size_t n = b.size();
    if (n >= 24 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') {
        if (b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return false;
        std::uint32_t w = be32(b, 16), h = be32(b, 20);
        // The upper bound keeps the conversion to int from turning negative.
        if (w == 0 || h == 0 || w > 1u << 30 || h > 1u << 30) return false;
        width = int(w), height = int(h);
        return true;
    }
    if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
        std::size_t pos = 2;
        // Walks the JPEG segments until a frame header turns up. Four bytes are needed for a
        // marker and its length.
        while (pos + 4 <= n) {
            if (b[pos] != 0xFF) return false;
            std::uint8_t marker = b[pos + 1];
            // Extra 0xFF bytes may pad the space before a marker, so it moves on by one byte only.
            if (marker == 0xFF) { ++pos; continue; }
            // These markers stand alone without a length field; reading one would misplace all
            // later steps.
            if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) { pos += 2; continue; }
            std::size_t len = be16(b, pos + 2);
            // The length counts its own two bytes, so less than 2 is malformed. A length of 16
            // moves the position on by 18, marker included.
            if (len < 2) return false;
            // The three excluded codes lie in the same range but do not start a frame, so their
            // bytes hold no dimensions.
            bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (isFrame) {
                // Height sits at offset 5 and width at offset 7, two bytes each, so the segment
                // must reach offset 8.
                if (pos + 9 > n) return false;
                height = int(be16(b, pos + 5));
                width = int(be16(b, pos + 7));
                return width > 0 && height > 0;
            }
            pos += 2 + len;
        }
        return false;
    }
    if (n >= 30 && b[0] == 'R' && b[1] == 'I' && b[2] == 'F' && b[3] == 'F' && b[8] == 'W' && b[9] == 'E' &&
        b[10] == 'B' && b[11] == 'P') {
        std::string chunk(b.begin() + 12, b.begin() + 16);
        if (chunk == "VP8X") {
            // Each side is stored less one in 24 bits, low byte first: 7F 07 00 is 1919, so the
            // width is 1920.
            width = int((b[24] | (b[25] << 8) | (b[26] << 16)) + 1);
            height = int((b[27] | (b[28] << 8) | (b[29] << 16)) + 1);
            return true;
        }
        if (chunk == "VP8L") {
            // One word packs both sides less one, the width in the low 14 bits and the height in
            // the next 14.
            std::uint32_t bits = le32(b, 21);
            width = int((bits & 0x3FFF) + 1);
            height = int(((bits >> 14) & 0x3FFF) + 1);
            return true;
        }
        if (chunk == "VP8 ") {
            // The top two bits of each field are not part of the size. The value is stored as it
            // is, so 0 can occur and is refused.
            width = int(le16(b, 26) & 0x3FFF);
            height = int(le16(b, 28) & 0x3FFF);
            return width > 0 && height > 0;
        }
        return false;
    }
    if (n >= 26 && b[0] == 'B' && b[1] == 'M') {
        auto w = std::int32_t(le32(b, 18)), h = std::int32_t(le32(b, 22));
        // A negative height marks rows stored from the top down, so -480 means 480. INT32_MIN has
        // no positive counterpart in 32 bits and is refused before the sign is changed.
        if (w <= 0 || h == 0 || h == INT32_MIN) return false;
        width = w, height = h < 0 ? -h : h;
        return true;
    }
    return false;
}

cv::Mat loadBoundedImage(const std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    auto bytes = std::filesystem::file_size(path, ec);
    if (ec) {
        error = "cannot read image '" + path.string() + "'";
        return {};
    }
    // Tested before reading, so an oversized file is not loaded into memory.
    if (bytes > kMaxImageFileBytes) {
        error = "image '" + path.string() + "' is larger than " + std::to_string(kMaxImageFileBytes >> 20) + " MiB";
        return {};
    }
    auto data = file::readBytes(path);
    if (!data) {
        error = "cannot read image '" + path.string() + "'";
        return {};
    }
    int w = 0, h = 0;
    if (!probeImageSize(*data, w, h)) {
        error = "'" + path.string() + "' is not a PNG, JPEG, WebP or BMP image";
        return {};
    }
    // A small compressed file can declare huge dimensions, so this has to come before decoding
    // allocates the pixels.
    if (static_cast<long long>(w) * h > kMaxImagePixels) {
        error = "image '" + path.string() + "' has " + std::to_string(w) + " x " + std::to_string(h) +
                " pixels, more than allowed";
        return {};
    }
    auto image = Image::decode(*data);
    if (!image || image->mat().empty()) {
        error = "cannot decode image '" + path.string() + "'";
        return {};
    }
    return image->uprightBGRA();
}

std::unique_ptr<FrameSource> FrameSource::still(cv::Mat bgra, int frameCount) {
    return std::make_unique<StillSource>(std::move(bgra), frameCount, "still image");
}

std::unique_ptr<FrameSource> FrameSource::sequence(std::vector<cv::Mat> frames, bool loop) {
    return std::make_unique<SequenceSource>(std::move(frames), loop);
}

std::unique_ptr<FrameSource> FrameSource::open(const std::string& spec, const Options& options, std::string& error) {
    error.clear();
    if (spec.empty()) {
        error = "no frame source given";
        return nullptr;
    }
    auto deviceIndex = [&](const std::string& digits) -> int {
        // all_of is true for an empty string, so that case is tested apart. Three digits at most
        // keep stoi within range.
        if (digits.empty() || digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return -1;
        return std::stoi(digits);
    };
    if (spec.rfind("device:", 0) == 0 || spec.rfind("/dev/video", 0) == 0) {
        // Cuts off the prefix of 10 or 7 characters: both "/dev/video2" and "device:2" leave "2".
        std::string digits = spec.substr(spec[0] == '/' ? 10 : 7);
        int index = deviceIndex(digits);
        if (index < 0) {
            error = "bad camera device '" + spec + "'";
            return nullptr;
        }
        return openCapture(spec, index, false, error);
    }
    std::filesystem::path path(spec);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
            if (entry.is_regular_file(ec) && hasImageExtension(entry.path())) files.push_back(entry.path());
        }
        // Directory iteration has no fixed order, so sorting makes playback repeatable. It
        // compares text, which puts 10.png before 2.png.
        std::sort(files.begin(), files.end());
        if (files.empty()) {
            error = "folder '" + spec + "' holds no PNG, JPEG, WebP or BMP images";
            return nullptr;
        }
        return std::make_unique<FolderSource>(std::move(files), options.loop, spec);
    }
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "no such file or folder '" + spec + "'";
        return nullptr;
    }
    // Videos are recognised by extension alone. Any other file is tried as an image, where its
    // content decides and its extension does not matter.
    if (hasVideoExtension(path)) return openCapture(spec, -1, options.loop, error);
    cv::Mat frame = loadBoundedImage(path, error);
    if (frame.empty()) return nullptr;
    return std::make_unique<StillSource>(std::move(frame), options.stillFrameCount, spec);
}

}  // namespace pf
