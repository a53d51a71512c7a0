#include "Platform/Graphics/Image.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Graphics/ImageHeader.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <webp/decode.h>

#include <malloc.h>

#include <map>
#include <mutex>

namespace pf {
namespace {

// Photos run to tens of megapixels, and detecting, correcting and filtering
// one makes and frees several full-size buffers. glibc hands every block
// above its mmap threshold (32 MB at most by default, less than one 12-MP
// BGRA photo) back to the system on free, so the next photo's buffers are
// faulted in again page by page; on a virtual machine that costs more than
// the work done in them (a 12-MP still detection: about 250 ms against 80).
// Blocks up to 256 MB come from the heap instead and are reused, and the
// heap gives memory back once 512 MB lie free at its top.
[[maybe_unused]] const bool kLargeBuffersReused = [] {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    return true;
}();

bool isJPEG(const std::vector<std::uint8_t>& b) { return b.size() > 3 && b[0] == 0xFF && b[1] == 0xD8; }

// EXIF orientation (tag 0x0112 of IFD0) of a JPEG, 1 when absent. Every
// offset is checked against the buffer: the bytes come from outside.
int exifOrientation(const std::vector<std::uint8_t>& b) {
    std::size_t pos = 2;
    while (pos + 4 <= b.size()) {
        if (b[pos] != 0xFF) return 1;
        std::uint8_t marker = b[pos + 1];
        if (marker == 0xD9 || marker == 0xDA) return 1;  // end of image or start of scan
        std::size_t len = (std::size_t(b[pos + 2]) << 8) | b[pos + 3];
        if (len < 2 || pos + 2 + len > b.size()) return 1;
        if (marker == 0xE1 && len >= 16) {
            const std::uint8_t* seg = b.data() + pos + 4;
            std::size_t segLen = len - 2;
            if (std::equal(seg, seg + 6, reinterpret_cast<const std::uint8_t*>("Exif\0\0"))) {
                const std::uint8_t* t = seg + 6;
                std::size_t tLen = segLen - 6;
                bool little = t[0] == 'I' && t[1] == 'I';
                if (!little && !(t[0] == 'M' && t[1] == 'M')) return 1;
                auto u16 = [&](std::size_t o) -> unsigned {
                    return little ? t[o] | (t[o + 1] << 8) : (t[o] << 8) | t[o + 1];
                };
                auto u32 = [&](std::size_t o) -> std::uint32_t {
                    return little ? std::uint32_t(u16(o)) | (std::uint32_t(u16(o + 2)) << 16)
                                  : (std::uint32_t(u16(o)) << 16) | std::uint32_t(u16(o + 2));
                };
                std::uint32_t ifd = u32(4);
                if (std::size_t(ifd) + 2 > tLen) return 1;  // in size_t: an offset near 4 GiB must not wrap
                unsigned count = u16(ifd);
                for (unsigned i = 0; i < count; ++i) {
                    std::size_t e = ifd + 2 + std::size_t(i) * 12;
                    if (e + 12 > tLen) return 1;
                    if (u16(e) == 0x0112) {
                        unsigned v = u16(e + 8);
                        return v >= 1 && v <= 8 ? int(v) : 1;
                    }
                }
                return 1;
            }
        }
        pos += 2 + len;
    }
    return 1;
}

ImageOrientation fromExif(int v) {
    switch (v) {
        case 2: return ImageOrientation::UpMirrored;
        case 3: return ImageOrientation::Down;
        case 4: return ImageOrientation::DownMirrored;
        case 5: return ImageOrientation::LeftMirrored;
        case 6: return ImageOrientation::Right;
        case 7: return ImageOrientation::RightMirrored;
        case 8: return ImageOrientation::Left;
        default: return ImageOrientation::Up;
    }
}

// Any decoded matrix to the two layouts the image keeps: 8UC4 BGRA or 8UC1.
cv::Mat toStoredLayout(const cv::Mat& in) {
    cv::Mat m = in;
    if (m.depth() == CV_16U) m.convertTo(m, CV_8U, 1.0 / 257.0);
    else if (m.depth() != CV_8U) m.convertTo(m, CV_8U);
    cv::Mat out;
    switch (m.channels()) {
        case 1: out = m.isContinuous() ? m : m.clone(); break;
        case 2: {
            std::vector<cv::Mat> ch;
            cv::split(m, ch);
            cv::merge(std::vector<cv::Mat>{ch[0], ch[0], ch[0], ch[1]}, out);
            break;
        }
        case 3: cv::cvtColor(m, out, cv::COLOR_BGR2BGRA); break;
        case 4: out = m.isContinuous() ? m : m.clone(); break;
        default: return {};
    }
    return out;
}

bool swapsAxes(ImageOrientation o) {
    return o == ImageOrientation::Left || o == ImageOrientation::Right || o == ImageOrientation::LeftMirrored ||
           o == ImageOrientation::RightMirrored;
}

std::vector<std::uint8_t> encode(const std::string& ext, const cv::Mat& m, const std::vector<int>& params) {
    std::vector<std::uint8_t> out;
    if (m.empty()) return out;
    try {
        if (!cv::imencode(ext, m, out, params)) out.clear();
    } catch (const cv::Exception&) {
        out.clear();
    }
    return out;
}

}  // namespace

Image::Image(cv::Mat pixels, double scale, ImageOrientation orientation)
    : mat_(std::move(pixels)), scale_(scale > 0 ? scale : 1.0), orientation_(orientation) {}

ImagePtr Image::fromMat(const cv::Mat& pixels, double scale, ImageOrientation orientation) {
    if (pixels.empty()) return nullptr;
    cv::Mat stored = toStoredLayout(pixels);
    if (stored.empty()) return nullptr;
    // The image is immutable: never share pixel memory with the caller's matrix.
    if (stored.data == pixels.data) stored = stored.clone();
    return std::make_shared<const Image>(std::move(stored), scale, orientation);
}

namespace {

// A WebP picture as BGRA; empty when libwebp cannot read it.
cv::Mat decodeWebP(const std::vector<std::uint8_t>& bytes) {
    int width = 0, height = 0;
    if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height) || width <= 0 || height <= 0) return {};
    cv::Mat out(height, width, CV_8UC4);
    if (!WebPDecodeBGRAInto(bytes.data(), bytes.size(), out.data, out.total() * out.elemSize(), int(out.step)))
        return {};
    return out;
}

}  // namespace

ImagePtr Image::decode(const std::vector<std::uint8_t>& bytes, double scale) {
    if (bytes.empty()) return nullptr;
    // The size comes from the header before any pixel is allocated: a small
    // file can claim a picture of many gigabytes.
    const auto header = ImageHeader::probe(bytes);
    if (auto why = ImageHeader::refusal(header)) {
        consoleLine("image not decoded: " + *why);
        return nullptr;
    }
    // OpenCV hands bytes that its decoder for the format refuses on to any
    // other decoder that claims them; the DICOM one looks 128 bytes in and
    // aborts the process on malformed data. A JPEG or PNG always reaches its
    // own decoder first; other formats carrying that mark are refused.
    static constexpr char kDicomMark[] = "DICM";
    if (header->format != "jpeg" && header->format != "png" && bytes.size() >= 132 &&
        std::equal(bytes.begin() + 128, bytes.begin() + 132, kDicomMark)) {
        consoleLine("image not decoded: a " + header->format + " header over a medical-image file");
        return nullptr;
    }
    if (header->format == "jpeg" && !(bytes.size() >= 2 && bytes[bytes.size() - 2] == 0xFF && bytes.back() == 0xD9))
        consoleLine("JPEG data ends early; the part that is there is decoded");
    cv::Mat stored;
    try {
        // WebP goes to libwebp directly (straight BGRA, alpha kept); the rest
        // to OpenCV. Unchanged keeps alpha and grey, and leaves EXIF rotation to us.
        cv::Mat decoded = header->format == "webp" ? decodeWebP(bytes) : cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
        if (decoded.empty()) {
            consoleLine("image not decoded: the " + header->format + " data is damaged or cut off");
            return nullptr;
        }
        stored = toStoredLayout(decoded);
    } catch (const std::exception& e) {
        // OpenCV reports a failed allocation as cv::Exception, the standard
        // library as bad_alloc; neither may reach the caller.
        consoleLine(std::string("image not decoded: ") + e.what());
        return nullptr;
    }
    if (stored.empty()) return nullptr;
    ImageOrientation o = isJPEG(bytes) ? fromExif(exifOrientation(bytes)) : ImageOrientation::Up;
    return std::make_shared<const Image>(std::move(stored), scale, o);
}

ImagePtr Image::fromFile(const std::filesystem::path& path, double scale) {
    // An image too large is refused from the start of the file, before the
    // rest is read. A header not found there (metadata longer than the
    // probe) is looked for again in the whole file by decode.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    if (auto header = ImageHeader::probeFile(path)) {
        if (auto why = ImageHeader::refusal(header)) {
            consoleLine("image " + path.filename().string() + " not decoded: " + *why);
            return nullptr;
        }
    }
    auto bytes = file::readBytes(path);
    if (!bytes) return nullptr;
    return decode(*bytes, scale);
}

ImagePtr Image::named(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, ImagePtr> cache;
    if (name.empty()) return nullptr;
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(name); it != cache.end()) return it->second;
    }
    // "name" is looked up at the highest scale first, as the platform picks
    // the screen's best asset; a name with an extension is taken as given.
    ImagePtr found;
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.find('/') == std::string::npos) {
        std::string base = name.substr(0, dot), ext = name.substr(dot + 1);
        if (auto p = Bundle::main().pathForResource(base, ext)) found = fromFile(*p, 1.0);
    }
    if (!found && name.find('/') == std::string::npos) {
        static const std::pair<const char*, double> variants[] = {{"@3x", 3.0}, {"@2x", 2.0}, {"", 1.0}};
        for (const char* ext : {"png", "jpg", "jpeg", "webp"}) {
            for (auto [suffix, scale] : variants) {
                if (auto p = Bundle::main().pathForResource(name + suffix, ext)) {
                    found = fromFile(*p, scale);
                    if (found) break;
                }
            }
            if (found) break;
        }
    }
    if (found) {
        std::lock_guard lock(mutex);
        cache[name] = found;
    }
    return found;
}

Size Image::size() const {
    Size s{mat_.cols / scale_, mat_.rows / scale_};
    if (swapsAxes(orientation_)) std::swap(s.width, s.height);
    return s;
}

cv::Mat Image::uprightBGRA() const {
    cv::Mat src = toStoredLayout(mat_);
    if (src.channels() == 1) cv::cvtColor(src, src, cv::COLOR_GRAY2BGRA);
    cv::Mat out;
    switch (orientation_) {
        case ImageOrientation::Up: out = src.clone(); break;
        case ImageOrientation::Down: cv::rotate(src, out, cv::ROTATE_180); break;
        case ImageOrientation::Left: cv::rotate(src, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
        case ImageOrientation::Right: cv::rotate(src, out, cv::ROTATE_90_CLOCKWISE); break;
        case ImageOrientation::UpMirrored: cv::flip(src, out, 1); break;
        case ImageOrientation::DownMirrored: cv::flip(src, out, 0); break;
        case ImageOrientation::LeftMirrored: cv::transpose(src, out); break;
        case ImageOrientation::RightMirrored: {
            cv::Mat t;
            cv::transpose(src, t);
            cv::flip(t, out, -1);
            break;
        }
    }
    return out.isContinuous() ? out : out.clone();
}

ImagePtr Image::normalized() const {
    if (orientation_ == ImageOrientation::Up) return std::make_shared<const Image>(mat_, scale_, orientation_);
    cv::Mat up = uprightBGRA();
    // Keep grey pages grey.
    if (mat_.channels() == 1) cv::cvtColor(up, up, cv::COLOR_BGRA2GRAY);
    return std::make_shared<const Image>(std::move(up), scale_, ImageOrientation::Up);
}

// Encoders write the upright pixels: PNG carries no orientation, and an
// upright JPEG shows the same everywhere.
std::vector<std::uint8_t> Image::pngData() const {
    cv::Mat m = orientation_ == ImageOrientation::Up ? mat_ : normalized()->mat();
    return encode(".png", m, {});
}

std::vector<std::uint8_t> Image::jpegData(double quality) const {
    cv::Mat m = orientation_ == ImageOrientation::Up ? mat_ : normalized()->mat();
    cv::Mat bgr;
    if (m.channels() == 4) cv::cvtColor(m, bgr, cv::COLOR_BGRA2BGR);
    else bgr = m;
    int q = int(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    return encode(".jpg", bgr, {cv::IMWRITE_JPEG_QUALITY, std::max(q, 1)});
}

std::vector<std::uint8_t> Image::webpData(double quality) const {
    cv::Mat m = orientation_ == ImageOrientation::Up ? mat_ : normalized()->mat();
    // Above 1 the encoder writes lossless.
    int q = quality > 1.0 ? 101 : std::max(1, int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    return encode(".webp", m, {cv::IMWRITE_WEBP_QUALITY, q});
}

bool Image::writePNG(const std::filesystem::path& path) const {
    auto data = pngData();
    return !data.empty() && file::writeAtomically(path, data);
}

bool Image::writeJPEG(const std::filesystem::path& path, double quality) const {
    auto data = jpegData(quality);
    return !data.empty() && file::writeAtomically(path, data);
}

}  // namespace pf
