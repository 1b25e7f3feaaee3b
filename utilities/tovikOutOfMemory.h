#ifndef TOVIKOUTOFMEMORY_H
#define TOVIKOUTOFMEMORY_H

// Allocation failures the user is told of. An allocation whose size and
// purpose are known throws tovikOutOfMemory (a std::bad_alloc, so every
// handler of the one catches the other); the text of either for a message
// comes from tovikOutOfMemoryText.
//
// Code below the window that meets a failure it cannot hand up as an
// exception (a view's paint, a texture upload the driver refused) reports
// it with reportOutOfMemory; the window installs the one receiver, which
// shows it. Without a receiver the report goes to standard error only.
// Reports and the receiver: GUI thread only.

#include <cstddef>
#include <functional>
#include <new>
#include <string>

class tovikOutOfMemory : public std::bad_alloc {
public:
    // bytes: the size of the block asked for, 0 when not known; purpose:
    // what it was for, as it ends a sentence ("the samples of the volume").
    tovikOutOfMemory(std::size_t bytes, const std::string& purpose);

    const char* what() const noexcept override;
    std::size_t getBytes() const noexcept { return m_bytes; }
    const std::string& getPurpose() const noexcept { return m_purpose; }

private:
    std::size_t m_bytes;
    std::string m_purpose;
    std::string m_text;
};

// A large piece of work (a study's open) refused before its allocations,
// because the memory the process may still take cannot hold what it needs:
// under a memory limit (a control group's) the kernel ends a process that
// goes beyond it instead of failing an allocation, so the need is compared
// first. A tovikOutOfMemory of the bytes needed that also says how many
// bytes there were room for and what bounds them.
class tovikMemoryRefusal : public tovikOutOfMemory {
public:
    // needed, purpose: as tovikOutOfMemory's bytes and purpose; available:
    // the room there was; bound: what sets it, as it ends a sentence ("the
    // memory the machine has available").
    tovikMemoryRefusal(std::size_t needed, const std::string& purpose, std::size_t available, const std::string& bound);

    const char* what() const noexcept override;
    std::size_t getAvailable() const noexcept { return m_available; }
    const std::string& getBound() const noexcept { return m_bound; }

private:
    std::size_t m_available;
    std::string m_bound;
    std::string m_refusal;
};

// "1.4 MB", "14.6 MB", "2.3 GB" (1 MB = 2^20 bytes), "512 bytes".
std::string tovikMemorySizeText(std::size_t bytes);
// Always in MB, to a tenth: "0.5 MB", "2416.0 MB".
std::string tovikMegabytesText(std::size_t bytes);

// "The memory ran out while <during>." and, where the failure knows it,
// " <size> were asked for <purpose>."; for a tovikMemoryRefusal "There is
// not enough memory for <during>: it needs <MB> (<purpose>), and this
// process may take only <MB> more (<bound>)."
std::string tovikOutOfMemoryText(const std::string& during, const std::bad_alloc& failure);
std::string tovikOutOfMemoryText(const std::string& during, std::size_t bytes, const std::string& purpose);

// Whether a block of `bytes` of address space could be had now, within the
// process's limit: it is reserved without access and let go again at once,
// no page of it touched (tovikPlatform::canReserveAddressSpace). For work
// whose allocation failures cannot be caught (a graphics driver's shader
// compiler ends the process), checked before it starts.
bool tovikHasRoomFor(std::size_t bytes);

using tovikOutOfMemoryReceiver = std::function<void(const std::string& text)>;
// Replaces the receiver; an empty one sends later reports to standard
// error only.
void setOutOfMemoryReceiver(tovikOutOfMemoryReceiver receiver);
// Prints the text on standard error and hands it to the receiver.
void reportOutOfMemory(const std::string& text);

#endif
