#ifndef TOVIKSTUDYID_H
#define TOVIKSTUDYID_H

#include <cstdint>

// A study's number, one type from the volume (tovikAcquisitionAbstract::id)
// to its textures (tovikTextureManager's keys) and the shared values that
// name a study (tovikControl). The study model gives it as it opens the
// study (ModelAcquisitionSet::takeStudyId); a volume no model has opened
// holds kNoStudy.
using tovikStudyId = std::uint16_t;

// No study: the value of a shared value that names none, never handed out.
constexpr tovikStudyId kNoStudy = 0xFFFF;

// The ids the texture manager keys textures by: those below 32768.
constexpr tovikStudyId kStudyIdCount = 0x8000;

#endif
