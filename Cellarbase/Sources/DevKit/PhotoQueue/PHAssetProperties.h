#pragma once
// Small questions about a photo-library asset, answered from its resources
// and a fresh fetch.

#include "Platform/Photos/PHAsset.h"

// The first resource's "locallyAvailable" flag; false without resources or
// without a Boolean flag.
bool isLocallyAvailable(const pf::PHAsset& asset);
// True only when the first resource's flag is the Boolean false.
bool needsDownload(const pf::PHAsset& asset);
// Whether the asset, fetched anew by its identifier, allows content edits;
// false when it can no longer be fetched.
bool canEditContent(const pf::PHAsset& asset);
