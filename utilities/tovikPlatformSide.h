#ifndef TOVIKPLATFORMSIDE_H
#define TOVIKPLATFORMSIDE_H

// What each side of tovikPlatform gives the part both share
// (tovikPlatform.cpp); no other file includes this.

#include <string>

namespace tovikPlatform::side {

// One try at replaceFile, with its promise on a failure.
bool replaceOnce(const std::string& replacement, const std::string& target, const std::string& backup, int& error);

} // namespace tovikPlatform::side

#endif
