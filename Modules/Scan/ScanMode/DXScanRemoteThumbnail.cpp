/*
 * Fetches and checks style thumbnails. load tests the address first, then requests it, and a 200
 * answer goes through decodeBounded before it reaches the caller. Failures end without calling
 * deliver, so callers must set any placeholder themselves.
 */
#include "Modules/Scan/ScanMode/DXScanRemoteThumbnail.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Graphics/ImageHeader.h"
#include "Platform/Network/URLSession.h"

namespace DXScanRemoteThumbnail {

// Wider than isFetchable on purpose of the prefix: a plain http address counts as a web address
// too, so it is refused by load instead of being looked up as an asset.
bool isWebAddress(const std::string& name) { return name.rfind("http", 0) == 0; }

bool isFetchable(const std::string& address) {
    auto url = pf::URL::parse(address);
    return url && url->scheme() == "https" && !url->host().empty();
}

pf::ImagePtr decodeBounded(const std::vector<std::uint8_t>& bytes, const std::string& address) {
    auto header = pf::ImageHeader::probe(bytes);
    // The size comes from the header, before pixels are decoded. The limits themselves pass: 2000
    // x 2000 is exactly 4,000,000 pixels and is accepted.
    if (bytes.size() > kMaxBytes || !header || header->pixels() > kMaxPixels) {
        pf::consoleLine("style thumbnail " + address + " is refused (too large or not an image)");
        return nullptr;
    }
    return pf::Image::decode(bytes, 2.0);
}

void load(const std::string& address, std::function<void(pf::ImagePtr)> deliver) {
    if (!isFetchable(address)) {
        pf::consoleLine("style thumbnail " + address + " is not fetched: only https addresses are");
        return;
    }
    pf::URLRequest request;
    request.url = address;
    request.timeoutSeconds = kTimeoutSeconds;
    pf::URLSession::ephemeral(pf::URLSession::Delivery::MainQueue)
        ->dataTask(request, [address, deliver = std::move(deliver)](std::optional<pf::Data> body,
                                                                    std::optional<pf::HTTPURLResponse> response,
                                                                    std::optional<pf::Error> error) {
            if (error || !body || !response || response->statusCode != 200) return;
            if (auto image = decodeBounded(body->bytes, address); image && deliver) deliver(image);
        });
}

}  // namespace DXScanRemoteThumbnail
