#ifndef TOVIKSTUDYMEMORY_H
#define TOVIKSTUDYMEMORY_H

// What opening a study needs of the memory at its peak, and the check each
// import makes with it once it knows the volume's grid and before it
// allocates the samples. Under a memory limit (a container's or a systemd
// unit's control group) the kernel ends a process that goes beyond it rather
// than failing an allocation, so no out-of-memory message could come later:
// the open is refused first, with what it needs and what there is room for
// (tovikMemoryRefusal, shown as every failed allocation of an open is).
// Any thread.

#include <cstdint>
#include <string>

namespace tovikStudyMemory {

// Bytes a study holds per voxel at its texture upload, once its volume is
// read: the 16-bit samples, the equalised copy its texture is made from
// (held until the upload) and the texture the graphics driver makes of it
// (in the process's memory with a software renderer, staged there by many
// others).
constexpr std::uint64_t kOpenBytesPerVoxel = 6;

// What a study's tab holds beside its volume once its views have drawn:
// the four views' GL contexts and render targets and the 3D view's linked
// programs (about 48 MB measured with the software driver in a window of
// 1280 x 800, more in a larger one). They come after the texture upload,
// when the equalised copy is gone.
constexpr std::uint64_t kTabBytes = std::uint64_t(64) << 20;

// What opening a study of `voxels` voxels needs at its peak: the largest of
// what its import holds at once (importPeak bytes: the samples, their
// copies and the import's buffers), what the open holds at the texture
// upload (kOpenBytesPerVoxel a voxel) and what it holds once the tab has
// drawn (the samples, the texture and kTabBytes).
std::uint64_t neededBytes(std::uint64_t voxels, std::uint64_t importPeak);

// The memory the process may still take (tovikPlatform::memoryRoom, read
// under systemRoot()): the least of its control group's room and the
// machine's available memory. False when the system tells neither.
bool room(std::uint64_t& bytes, std::string& bound);

// Throws tovikMemoryRefusal when `bytes` more do not fit room(); nothing
// when they do or when the room is not known. purpose: what the bytes are
// for, as it ends a sentence (tovikOutOfMemory's purpose).
void requireRoom(std::uint64_t bytes, const std::string& purpose);

// The folder whose proc/ and sys/ files are read: "/" until a test gives a
// folder of limit files of its own.
void setSystemRoot(const std::string& root);
std::string systemRoot();

} // namespace tovikStudyMemory

#endif
