/*
 * Words memory failures for people and passes them on. The exception types build their message on
 * construction, so what() only hands out a stored string. A caught std::bad_alloc is worded by its
 * dynamic type, with as much detail as that type carries. Reporting then writes the text to
 * standard error and hands it to the installed receiver, if there is one.
 */
#include "tovikOutOfMemory.h"

#include "tovikPlatform.h"

#include <cstdio>
#include <iostream>
#include <utility>

namespace {

// A function-local static is built on first use, so it is ready even for a call made during
// another file's static initialisation.
tovikOutOfMemoryReceiver& receiver()
{
    static tovikOutOfMemoryReceiver installed;
    return installed;
}

// Starts with a space and ends with a period so it can follow another sentence: 3 << 20 bytes and
// "the volume" give " 3.0 MB were asked for the volume." Zero bytes means the size is unknown and
// gives nothing.
std::string askedFor(std::size_t bytes, const std::string& purpose)
{
    if (bytes == 0)
        return std::string();
    return " " + tovikMemorySizeText(bytes) + (bytes == 1 ? " was" : " were") + " asked for"
        + (purpose.empty() ? std::string() : " " + purpose) + ".";
}

} // namespace

tovikOutOfMemory::tovikOutOfMemory(std::size_t bytes, const std::string& purpose)
    : m_bytes(bytes), m_purpose(purpose), m_text("Out of memory:" + askedFor(bytes, purpose))
{
}

const char* tovikOutOfMemory::what() const noexcept
{
    return m_text.c_str();
}

tovikMemoryRefusal::tovikMemoryRefusal(std::size_t needed, const std::string& purpose, std::size_t available,
                                       const std::string& bound)
    : tovikOutOfMemory(needed, purpose),
      m_available(available),
      m_bound(bound),
      m_refusal("Not enough memory: " + tovikMegabytesText(needed) + " needed for " + purpose + ", "
                + tovikMegabytesText(available) + " left (" + bound + ").")
{
}

const char* tovikMemoryRefusal::what() const noexcept
{
    return m_refusal.c_str();
}

std::string tovikMegabytesText(std::size_t bytes)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / double(1 << 20));
    return text;
}

// The units are binary: 1536 << 20 bytes is 1536 MB, written "1.5 GB".
std::string tovikMemorySizeText(std::size_t bytes)
{
    const double mb = double(bytes) / double(1 << 20);
    char text[64];
    if (bytes < (std::size_t(1) << 20))
        std::snprintf(text, sizeof text, "%zu bytes", bytes);
    else if (mb < 1024.0)
        std::snprintf(text, sizeof text, "%.1f MB", mb);
    else
        std::snprintf(text, sizeof text, "%.1f GB", mb / 1024.0);
    return text;
}

std::string tovikOutOfMemoryText(const std::string& during, std::size_t bytes, const std::string& purpose)
{
    return "The memory ran out while " + during + "." + askedFor(bytes, purpose);
}

std::string tovikOutOfMemoryText(const std::string& during, const std::bad_alloc& failure)
{
    // Tested before the base class: a refusal would match that cast too, and its available amount
    // and bound would be lost.
    if (const auto* refusal = dynamic_cast<const tovikMemoryRefusal*>(&failure))
        return "There is not enough memory for " + during + ": it needs " + tovikMegabytesText(refusal->getBytes())
            + " (" + refusal->getPurpose() + "), and this process may take only "
            + tovikMegabytesText(refusal->getAvailable()) + " more (" + refusal->getBound() + ").";
    if (const auto* known = dynamic_cast<const tovikOutOfMemory*>(&failure))
        return tovikOutOfMemoryText(during, known->getBytes(), known->getPurpose());
    // A plain bad_alloc knows no size; zero drops the second sentence.
    return tovikOutOfMemoryText(during, 0, std::string());
}

bool tovikHasRoomFor(std::size_t bytes)
{
    return tovikPlatform::canReserveAddressSpace(bytes);
}

void setOutOfMemoryReceiver(tovikOutOfMemoryReceiver next)
{
    receiver() = std::move(next);
}

void reportOutOfMemory(const std::string& text)
{
    // Written and flushed first, so the text is out whatever the receiver does.
    std::cerr << text << std::endl;
    if (receiver())
        receiver()(text);
}
