#pragma once
// Errors of the photo-library queues, in the platform's general error domain.

#include "Platform/Foundation/Error.h"

inline constexpr const char* kPhotoQueueErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* kPhotoQueueNotSupport = "NotSupport";
inline constexpr const char* kPhotoQueueRequestFailed = "RequestFailed";

inline pf::Error photoQueueError(const char* description) {
    return pf::Error::make(kPhotoQueueErrorDomain, -1, description);
}
