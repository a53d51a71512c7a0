/*
 * Gives the document store its names, date texts, thumbnails and file writes. uniqueMilliseconds
 * and makeUUID keep static state behind a mutex, so several threads can ask for names at once.
 * fitImage shrinks an image and passes it through automaticCompress, so its result normally
 * carries JPEG loss. Failures come back as values: a null image, or an error text from
 * writeFileReplacing, which cleans up through removeQuietly.
 */
#include "Model/Support/DXModelSupport.h"

#include "Platform/Foundation/FileUtil.h"

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <random>
#include <system_error>

namespace dxmodel {

bool isSafePathComponent(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::int64_t currentMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t uniqueMilliseconds() {
    static std::mutex mutex;
    static std::int64_t last = 0;
    std::lock_guard<std::mutex> guard(mutex);
    std::int64_t now = currentMilliseconds();
    // If the last value was 1000 and the clock still reads 1000, the answer is 1001. During a
    // burst the values run ahead of the clock until it catches up.
    last = now > last ? now : last + 1;
    return last;
}

std::string formatLocalDate(std::int64_t millis, const std::string& pattern) {
    std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    int ms = static_cast<int>(millis % 1000);
    // Division truncates toward zero, so moments before 1970 need a borrow: -1 gives second 0 and
    // -1 ms, which becomes second -1 and 999 ms.
    if (ms < 0) {
        ms += 1000;
        seconds -= 1;
    }
    std::tm tm{};
    localtime_r(&seconds, &tm);
    std::string out;
    char buf[8];
    // The patterns used by the store only ever repeat one letter at a time.
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        std::size_t n = 1;
        while (i + n < pattern.size() && pattern[i + n] == c) ++n;
        auto put = [&](int value, int width) {
            std::snprintf(buf, sizeof buf, "%0*d", width, value);
            out += buf;
        };
        switch (c) {
        case 'y': n == 2 ? put(tm.tm_year % 100, 2) : put(tm.tm_year + 1900, static_cast<int>(n)); break;
        case 'M': put(tm.tm_mon + 1, static_cast<int>(n)); break;
        case 'd': put(tm.tm_mday, static_cast<int>(n)); break;
        case 'H': put(tm.tm_hour, static_cast<int>(n)); break;
        case 'm': put(tm.tm_min, static_cast<int>(n)); break;
        case 's': put(tm.tm_sec, static_cast<int>(n)); break;
        case 'S': put(ms, 3); break;
        default: out.append(n, c); break;
        }
        i += n;
    }
    return out;
}

namespace {

// Encodes at 0.99 and steps the quality down for large results, as the
// store's automatic compression does.
pf::ImagePtr automaticCompress(const pf::ImagePtr& image) {
    // A retry encodes the original pixels again, not the previous JPEG, so losses do not add up. A
    // first result of 600000 bytes is above 524288 but not 1048576, so 0.8 is used, and the new
    // size is not checked again.
    auto data = image->jpegData(0.99);
    if (data.size() > 1048576) data = image->jpegData(0.7);
    else if (data.size() > 524288) data = image->jpegData(0.8);
    else if (data.size() > 204800) data = image->jpegData(0.9);
    if (data.empty()) return image;
    auto decoded = pf::Image::decode(data, 1.0);
    return decoded ? decoded : image;
}

}  // namespace

pf::ImagePtr fitImage(const pf::ImagePtr& image, double mw, double mh) {
    if (!image || image->mat().empty()) return nullptr;
    cv::Mat upright = image->uprightBGRA();
    double W = upright.cols, H = upright.rows;
    double w = W, h = H;
    if (W > mw && H > mh) {
        // The tighter side decides: 4000 × 3000 in a 1000 × 1000 box has ratio 1.33 against 1, so
        // the width becomes 1000 and the height 750. An image inside the box is not enlarged.
        if (W / H <= mw / mh) {
            w = W / H * mh;
            h = mh;
        } else {
            w = mw;
            h = H / W * mw;
        }
    } else if (W > mw) {
        w = mw;
        h = H / W * mw;
    } else if (H > mh) {
        w = W / H * mh;
        h = mh;
    }
    // Truncation can reach 0 for thin images, which cv::resize does not accept: 10000 × 2 in 100 ×
    // 100 gives a height of 0.02, raised to 1.
    int iw = std::max(1, static_cast<int>(w)), ih = std::max(1, static_cast<int>(h));
    cv::Mat out;
    if (iw == upright.cols && ih == upright.rows) out = upright;
    else cv::resize(upright, out, cv::Size(iw, ih), 0, 0, cv::INTER_AREA);
    auto fitted = pf::Image::fromMat(out, 1.0);
    if (!fitted) return nullptr;
    return automaticCompress(fitted);
}

pf::ImagePtr fixOrientation(const pf::ImagePtr& image) {
    if (!image || image->mat().empty()) return nullptr;
    if (image->orientation() == pf::ImageOrientation::Up) return image;
    auto upright = image->normalized();
    return upright ? upright : image;
}

std::string makeUUID() {
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::uint64_t hi, lo;
    {
        std::lock_guard<std::mutex> guard(mutex);
        hi = engine();
        lo = engine();
    }
    hi = (hi & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;  // version 4
    lo = (lo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;  // variant 1
    char buf[40];
    // The groups take 32, 16 and 16 bits of hi, then 16 and 48 of lo, so the version digit opens
    // the third group and the variant bits the fourth. With hyphens that is 36 characters.
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(hi >> 32),
                  static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                  static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
    return buf;
}

void removeQuietly(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

std::string writeFileReplacing(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    auto tmp = path;
    // The temporary file sits in the target's folder because a rename cannot cross file systems.
    // The counter separates writes within the process, and the random number separates processes.
    tmp += ".tmp-" + std::to_string(rd()) + "-" + std::to_string(counter++);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return std::string("The file could not be created: ") + std::strerror(errno);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Flushing brings an error such as a full disk to light while it can still be reported.
        // errno is copied before close and remove can change it.
        out.flush();
        if (!out) {
            std::string err = std::strerror(errno);
            out.close();
            removeQuietly(tmp);
            return "The file could not be written: " + err;
        }
    }
    std::error_code ec;
    // The stream is closed by now, and up to this step a file already at path is untouched.
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        removeQuietly(tmp);
        return ec.message();
    }
    return {};
}

pf::ImagePtr decodeImageFile(const std::string& path) {
    if (path.empty()) return nullptr;
    auto bytes = pf::file::readBytes(path);
    if (!bytes || bytes->empty()) return nullptr;
    return pf::Image::decode(*bytes);
}

}  // namespace dxmodel
