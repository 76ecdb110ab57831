// The texts of the picture loader's Retry/Cancel boxes (caption: texts::kErrorCaption).
#pragma once

namespace tourview::texts {

inline constexpr char kPictureNotFound[] =
    "File not found - insert Tarnwick Britain DVD/CD and retry";
inline constexpr char kPictureNotRead[] =
    "File not read - replace Tarnwick Britain DVD/CD and retry";

}  // namespace tourview::texts
