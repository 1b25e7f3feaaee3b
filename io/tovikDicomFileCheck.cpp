/*
 * Walks the element structure of a DICOM file from first byte to last and gathers facts about its
 * top-level elements on the way. checkDicomFile lets a Walker read the meta group, then the data
 * set, then the run-length frames; the order matters, because each stage uses what the one before
 * stored (transfer syntax, then fragments and short values). A deflated data set is inflated in
 * memory and walked by a second Walker that adds to the same result. Any broken rule throws
 * Malformed, which checkDicomFile turns into a result that is not well-formed.
 */
#include "tovikDicomFileCheck.h"

#include <gdcmDict.h>
#include <gdcmDicts.h>
#include <gdcmGlobal.h>
#include <gdcmTag.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {
const std::uint32_t undefinedLength = 0xffffffffu;
const std::uint32_t pixelDataTag = 0x7fe00010u;
const std::uint32_t itemTag = 0xfffee000u;
const std::uint32_t itemDelimiterTag = 0xfffee00du;
const std::uint32_t sequenceDelimiterTag = 0xfffee0ddu;
const std::uint32_t gridFrameOffsetVectorTag = 0x3004000cu;
// Nesting deeper than this is taken as a damaged file.
const int maxDepth = 32;
// Top-level values up to this length are kept (codes, numbers, UIDs).
const std::uint32_t maxShortValue = 64;

// Thrown from any depth of the recursion to abandon the walk at once. It carries no detail, since
// the only thing made of it is wellFormed = false.
struct Malformed { };

// Keeps `position` in step with the stream, so bounds can be checked by arithmetic before a byte
// is read. `position` has 64 bits and element lengths 32, so their sums do not wrap. The stream
// and the result are held by reference and must outlive the walker.
class Walker {
public:
    Walker(std::istream& stream, std::uint64_t size, tovikDicomFileCheck& result)
        : stream(stream), size(size), result(result)
    {
    }

    // Reads the group 0002 elements and stops at the first tag of another group, leaving the
    // position on that tag, where the data set begins.
    void walkMeta()
    {
        char preamble[132];
        read(preamble, 132);
        if (std::memcmp(preamble + 128, "DICM", 4) != 0)
            throw Malformed();
        // The meta group is always explicit VR little endian.
        explicitVR = true;
        bigEndian = false;
        const std::uint64_t metaStart = position;
        std::uint64_t groupLength = 0;
        bool haveGroupLength = false;
        while (position + 4 <= size) {
            const std::uint64_t start = position;
            const std::uint32_t tag = readTag();
            if ((tag >> 16) != 0x0002) {
                // Step back over the four tag bytes just read, so that walkDataSet meets this
                // element whole.
                seek(start);
                break;
            }
            char vr[2];
            std::uint32_t length = readExplicitLength(vr);
            if (length == undefinedLength || position + length > size)
                throw Malformed();
            std::string value;
            if (length <= maxShortValue) {
                value.resize(length);
                read(&value[0], length);
                // Meta values go into shortValues but not into `present`, so the test for an empty
                // file in checkDicomFile counts data set elements alone.
                result.shortValues[tag] = value;
            } else {
                seek(position + length);
            }
            if (tag == 0x00020000u && length == 4) {
                groupLength = std::uint32_t(static_cast<unsigned char>(value[0]))
                    | std::uint32_t(static_cast<unsigned char>(value[1])) << 8
                    | std::uint32_t(static_cast<unsigned char>(value[2])) << 16
                    | std::uint32_t(static_cast<unsigned char>(value[3])) << 24;
                // The group length counts the bytes after its own element, which takes 12 (tag 4,
                // VR 2, length 2, value 4). With metaStart at 132 and a group length of 200, the
                // group must end at 344.
                haveGroupLength = true;
            }
            if (tag == 0x00020010u) {
                // A UID is padded to even length, and the padding must go because the syntax is
                // compared exactly later. A value longer than maxShortValue was skipped, so it
                // arrives here empty and is refused below.
                transferSyntax = value;
                while (!transferSyntax.empty() && (transferSyntax.back() == '\0' || transferSyntax.back() == ' '))
                    transferSyntax.pop_back();
            }
        }
        // GDCM asserts on a meta group that ends before its declared length
        // or has no transfer syntax.
        if (haveGroupLength && position != metaStart + 12 + groupLength)
            throw Malformed();
        if (transferSyntax.empty())
            throw Malformed();
    }

    // Under this syntax everything after the meta group is one raw deflate stream, which has to be
    // inflated before its elements can be walked.
    bool deflated() const { return transferSyntax == "1.2.840.10008.1.2.1.99"; }

    // RLE Lossless: GDCM's decoder reads outside its buffers on a damaged
    // segment table or segment (and already decodes while reading the file),
    // so every frame is decoded here first, counting bytes only. Each frame
    // is one fragment after the offset table; its header names one segment
    // per byte of a sample, each of which must unpack to exactly rows x
    // columns bytes within its own extent.
    void checkRunLengthFrames()
    {
        // `fragments` is filled only from encapsulated top-level Pixel Data, so without it there
        // are no frames to check.
        if (transferSyntax != "1.2.840.10008.1.2.5" || fragments.empty())
            return;
        std::uint16_t rows = 0, columns = 0, bitsAllocated = 0, samplesPerPixel = 1;
        if (!result.unsignedShort(0x00280010u, rows) || !result.unsignedShort(0x00280011u, columns)
            || !result.unsignedShort(0x00280100u, bitsAllocated))
            throw Malformed();
        if (result.present.count(0x00280002u) && !result.unsignedShort(0x00280002u, samplesPerPixel))
            throw Malformed();
        std::uint64_t frames = 1;
        const auto framesText = result.shortValues.find(0x00280008u);
        // Without the element the image has one frame. The text is not terminated by its padding;
        // strtoull stops at the first character that is no digit, and text without a number gives
        // 0 frames.
        if (framesText != result.shortValues.end())
            frames = std::strtoull(framesText->second.c_str(), nullptr, 10);
        // Fragment 0 is the offset table, so 10 frames need 11 fragments.
        if (fragments.size() != frames + 1)
            throw Malformed();
        // Bits are rounded up to whole bytes: one 16-bit sample needs 2 segments, one 12-bit
        // sample also 2, and three 8-bit samples need 3.
        const std::uint32_t segments = std::uint32_t(samplesPerPixel) * ((bitsAllocated + 7u) / 8u);
        const std::uint64_t pixels = std::uint64_t(rows) * columns;
        std::vector<unsigned char> frame;
        for (std::size_t f = 1; f < fragments.size(); ++f) {
            const std::uint32_t length = fragments[f].second;
            // The frame header is sixteen 32-bit words: the segment count, then up to 15 segment
            // offsets. A shorter fragment would let `word` read past the buffer.
            if (length < 64)
                throw Malformed();
            frame.resize(length);
            seek(fragments[f].first);
            read(reinterpret_cast<char*>(frame.data()), length);
            auto word = [&frame](std::size_t at) {
                return std::uint32_t(frame[at]) | std::uint32_t(frame[at + 1]) << 8 | std::uint32_t(frame[at + 2]) << 16
                    | std::uint32_t(frame[at + 3]) << 24;
            };
            // The limit of 15 keeps the offset lookups inside the header, the last one starting at
            // byte 60. The first segment must follow the header directly.
            if (segments < 1 || segments > 15 || word(0) != segments || word(4) != 64)
                throw Malformed();
            for (std::uint32_t s = 0; s < segments; ++s) {
                const std::uint32_t start = word(4 + 4 * s);
                // A segment ends where the next one starts, and the last one at the end of the
                // fragment. The comparison below therefore also forces the offsets to increase.
                const std::uint32_t stop = s + 1 < segments ? word(8 + 4 * s) : length;
                if (start < 64 || start >= stop || stop > length)
                    throw Malformed();
                std::uint64_t out = 0;
                std::uint32_t in = start;
                while (out < pixels && in < stop) {
                    // A control byte n from 0 to 127 is followed by n + 1 literal bytes; from -1
                    // to -127 it repeats the next byte 1 - n times; -128 does nothing. So 3 yields
                    // 4 bytes and consumes 4, while -3 yields 4 and consumes 1.
                    const int control = static_cast<signed char>(frame[in++]);
                    if (control >= 0) {
                        if (in + control + 1 > stop)
                            throw Malformed();
                        out += control + 1;
                        in += control + 1;
                    } else if (control != -128) {
                        if (in + 1 > stop)
                            throw Malformed();
                        out += 1 - control;
                        in += 1;
                    }
                }
                // Fails both when the segment runs out early and when its last run overshoots the
                // pixel count. Bytes left over after the exact count are accepted as padding.
                if (out != pixels)
                    throw Malformed();
            }
        }
    }
    std::uint64_t offset() const { return position; }

    // Walks a data set from the current position to the end; `syntax`
    // replaces the file's transfer syntax (an inflated data set is explicit
    // VR little endian).
    void walkDataSet(const std::string& syntax = std::string())
    {
        // The walker of an inflated data set never runs walkMeta, so its syntax can only come from
        // this argument.
        if (!syntax.empty())
            transferSyntax = syntax;
        // Implicit VR little endian is the one syntax without VRs; the encapsulated ones are all
        // explicit little endian.
        explicitVR = transferSyntax != "1.2.840.10008.1.2";
        bigEndian = transferSyntax == "1.2.840.10008.1.2.2";
        // Stored in the result because unsignedShort decodes the raw bytes in shortValues later,
        // when the walker is gone.
        result.bigEndian = bigEndian;
        walkElements(size, 0, false);
    }

private:
    // Elements up to `end`; inside an item of undefined length (`inItem`)
    // until its delimiter.
    void walkElements(std::uint64_t end, int depth, bool inItem)
    {
        // Each nested item is one more recursion, so this bounds the call stack on files with
        // endless nesting.
        if (depth > maxDepth)
            throw Malformed();
        while (position < end) {
            if (position + 4 > end)
                throw Malformed();
            const std::uint32_t tag = readTag();
            if (tag == itemDelimiterTag) {
                if (!inItem)
                    throw Malformed();
                // The delimiter's length field is consumed so that the next element starts at the
                // right byte; its value is not checked.
                readUInt32();
                return;
            }
            if (tag == itemTag || tag == sequenceDelimiterTag)
                throw Malformed();
            // Stays zero under implicit VR, so the comparison with UN below fails and a sequence
            // keeps the current encoding.
            char vr[2] = {0, 0};
            std::uint32_t length;
            if (explicitVR) {
                length = readExplicitLength(vr);
            } else {
                if (position + 4 > end)
                    throw Malformed();
                length = readUInt32();
            }
            if (depth == 0) {
                // Only top-level elements are recorded; the same tag inside a sequence item must
                // not pass for the image's own.
                result.present.insert(tag);
                // An undefined length is not zero and so counts as a value.
                if (length != 0)
                    result.withValue.insert(tag);
                if (tag == gridFrameOffsetVectorTag && length == 0)
                    result.gridFrameOffsets = 0;
            }
            if (length == undefinedLength) {
                if (tag == pixelDataTag)
                    walkFragments(end, depth == 0);
                else
                    walkSequence(end, depth, std::memcmp(vr, "UN", 2) == 0);
                continue;
            }
            // This also catches an element header that itself ran past `end`, because the header
            // reads are bounded by the file size and not by the enclosing item.
            if (position + length > end) {
                // Pixel Data cut short by the end of the file: readable, but
                // not convertible.
                if (tag == pixelDataTag && depth == 0 && end == size) {
                    result.pixelDataComplete = false;
                    result.truncatedPixelDataLength = length;
                    // Only the counter moves to the end, not the stream: this return ends the
                    // top-level walk.
                    position = size;
                    return;
                }
                throw Malformed();
            }
            const bool sequence = explicitVR ? std::memcmp(vr, "SQ", 2) == 0 : implicitSequence(tag);
            if (explicitVR)
                checkWidth(vr, length);
            {
                if (sequence) {
                    // The items must fill the declared length exactly, or the elements after the
                    // sequence would be read from a wrong offset.
                    const std::uint64_t sequenceEnd = position + length;
                    walkSequenceItems(sequenceEnd, depth);
                    if (position != sequenceEnd)
                        throw Malformed();
                    continue;
                }
            }
            if (depth == 0 && length <= maxShortValue) {
                char value[maxShortValue];
                read(value, length);
                result.shortValues[tag] = std::string(value, length);
                continue;
            }
            // Values are separated by backslashes, so two separators mean three offsets. A vector
            // of at most maxShortValue bytes was kept as text above and does not get here.
            if (depth == 0 && tag == gridFrameOffsetVectorTag && length <= (1u << 20)) {
                std::string value(length, '\0');
                read(&value[0], length);
                result.gridFrameOffsets = 1 + static_cast<std::uint64_t>(std::count(value.begin(), value.end(), '\\'));
                continue;
            }
            seek(position + length);
        }
        // An item of undefined length that reaches `end` never met its delimiter.
        if (inItem || position != end)
            throw Malformed();
    }

    // Items of a sequence of undefined length, up to its delimiter. A UN
    // element of undefined length holds implicit VR little endian items.
    void walkSequence(std::uint64_t end, int depth, bool implicitItems)
    {
        // The elements after the sequence are again in the file's own encoding, so both flags are
        // put back once the delimiter is read.
        const bool savedExplicit = explicitVR;
        const bool savedBigEndian = bigEndian;
        if (implicitItems) {
            explicitVR = false;
            bigEndian = false;
        }
        for (;;) {
            // Items and delimiters are a tag and a 32-bit length, 8 bytes without a VR, in
            // explicit syntaxes too.
            if (position + 8 > end)
                throw Malformed();
            const std::uint32_t tag = readTag();
            const std::uint32_t length = readUInt32();
            if (tag == sequenceDelimiterTag)
                break;
            if (tag != itemTag)
                throw Malformed();
            walkItem(length, end, depth);
        }
        explicitVR = savedExplicit;
        bigEndian = savedBigEndian;
    }

    // Items of a sequence of defined length ending at `end`.
    void walkSequenceItems(std::uint64_t end, int depth)
    {
        while (position < end) {
            if (position + 8 > end)
                throw Malformed();
            const std::uint32_t tag = readTag();
            const std::uint32_t length = readUInt32();
            if (tag != itemTag)
                throw Malformed();
            walkItem(length, end, depth);
        }
    }

    // The only place where the depth grows, by one per item. An item of undefined length is
    // bounded by its parent's `end`, one of defined length by its own.
    void walkItem(std::uint32_t length, std::uint64_t end, int depth)
    {
        if (length == undefinedLength) {
            walkElements(end, depth + 1, true);
            return;
        }
        if (position + length > end)
            throw Malformed();
        walkElements(position + length, depth + 1, false);
    }

    // Encapsulated Pixel Data: items of defined length up to the delimiter;
    // those of the image itself (`topLevel`, not an icon's) are kept.
    void walkFragments(std::uint64_t end, bool topLevel)
    {
        for (;;) {
            if (position + 8 > end)
                throw Malformed();
            const std::uint32_t tag = readTag();
            const std::uint32_t length = readUInt32();
            if (tag == sequenceDelimiterTag)
                return;
            if (tag != itemTag || length == undefinedLength || position + length > end)
                throw Malformed();
            // The position is now past the item header, so it is the offset of the fragment's
            // bytes, to which checkRunLengthFrames seeks back.
            if (topLevel)
                fragments.emplace_back(position, length);
            seek(position + length);
        }
    }

    // Explicit VR: the VR characters, then a 16-bit length, or two reserved
    // bytes and a 32-bit length for the long forms.
    std::uint32_t readExplicitLength(char vr[2])
    {
        if (position + 4 > size)
            throw Malformed();
        read(vr, 2);
        // GDCM asserts on some VRs it does not know (in the meta group) and
        // re-reads the data set on a retry path that asserts.
        static const char* const known[]
            = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO", "LT", "OB", "OD", "OF", "OL", "OV",
               "OW", "PN", "SH", "SL", "SQ", "SS", "ST", "SV", "TM", "UC", "UI", "UL", "UN", "UR", "US", "UT", "UV"};
        bool isKnown = false;
        for (const char* form : known)
            isKnown = isKnown || std::memcmp(vr, form, 2) == 0;
        if (!isKnown)
            throw Malformed();
        static const char* const longForms[]
            = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
        for (const char* form : longForms)
            if (std::memcmp(vr, form, 2) == 0) {
                if (position + 6 > size)
                    throw Malformed();
                // Without a target the two reserved bytes are read and dropped.
                read(nullptr, 2);
                return readUInt32();
            }
        return readUInt16();
    }

    // Implicit VR: the dictionary tells which elements are sequences.
    static bool implicitSequence(std::uint32_t tag)
    {
        const gdcm::Tag t(static_cast<std::uint16_t>(tag >> 16), static_cast<std::uint16_t>(tag & 0xffff));
        // Private elements are passed over by their length, their content unchecked.
        if (t.IsPrivate())
            return false;
        return gdcm::Global::GetInstance().GetDicts().GetDictEntry(t).GetVR() == gdcm::VR::SQ;
    }

    // Fixed-width binary values must hold whole numbers of their width.
    static void checkWidth(const char vr[2], std::uint32_t length)
    {
        struct Width {
            const char* vr;
            std::uint32_t bytes;
        };
        static const Width widths[]
            = {{"US", 2}, {"SS", 2}, {"UL", 4}, {"SL", 4}, {"FL", 4}, {"AT", 4}, {"FD", 8}, {"SV", 8}, {"UV", 8}};
        // A US value of 6 bytes holds three numbers, one of 5 is refused. An empty value passes,
        // and so does any VR not in the table.
        for (const Width& w : widths)
            if (std::memcmp(vr, w.vr, 2) == 0 && length % w.bytes != 0)
                throw Malformed();
    }

    std::uint32_t readTag()
    {
        // A tag is two 16-bit numbers, group first, each in the current byte order. The little
        // endian bytes 28 00 10 00 give 0x00280010, where a single 32-bit read would give
        // 0x00100028.
        const std::uint32_t group = readUInt16();
        const std::uint32_t element = readUInt16();
        return (group << 16) | element;
    }

    std::uint32_t readUInt16()
    {
        unsigned char b[2];
        read(reinterpret_cast<char*>(b), 2);
        return bigEndian ? (std::uint32_t(b[0]) << 8 | b[1]) : (std::uint32_t(b[1]) << 8 | b[0]);
    }

    std::uint32_t readUInt32()
    {
        unsigned char b[4];
        read(reinterpret_cast<char*>(b), 4);
        if (bigEndian)
            return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
        return std::uint32_t(b[3]) << 24 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[1]) << 8 | b[0];
    }

    // Reads exactly `count` bytes or throws. A null target discards them into `scratch`, so
    // `count` may then be at most its size.
    void read(char* target, std::uint64_t count)
    {
        if (position + count > size)
            throw Malformed();
        stream.read(target ? target : scratch, static_cast<std::streamsize>(count));
        if (!stream)
            throw Malformed();
        position += count;
    }

    void seek(std::uint64_t target)
    {
        // A target equal to the size is allowed: it is where the last element of a file ends.
        if (target > size)
            throw Malformed();
        // Short skips are read through the stream's buffer: a seek would
        // discard it and cost a system call per element.
        if (target >= position && target - position <= sizeof scratch) {
            stream.read(scratch, static_cast<std::streamsize>(target - position));
            if (!stream)
                throw Malformed();
            position = target;
            return;
        }
        stream.seekg(static_cast<std::streamoff>(target));
        if (!stream)
            throw Malformed();
        position = target;
    }

    std::istream& stream;
    const std::uint64_t size;
    tovikDicomFileCheck& result;
    std::uint64_t position = 0;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> fragments; // value offset, length
    // Takes the bytes of short skips; its size is also the longest skip that is read instead of
    // sought.
    char scratch[4096];
    bool explicitVR = true;
    bool bigEndian = false;
    std::string transferSyntax;
};
} // namespace

// Accepts a value of exactly two bytes, so an element with several numbers is refused; on false
// `value` is left as it was. The bytes 00 02 are 512 in little endian and 2 in big endian.
bool tovikDicomFileCheck::unsignedShort(std::uint32_t tag, std::uint16_t& value) const
{
    const auto found = shortValues.find(tag);
    if (found == shortValues.end() || found->second.size() != 2)
        return false;
    const unsigned char b0 = static_cast<unsigned char>(found->second[0]);
    const unsigned char b1 = static_cast<unsigned char>(found->second[1]);
    value = static_cast<std::uint16_t>(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0));
    return true;
}

namespace {
// Inflates the raw deflate stream `compressed`; false on a damaged stream or
// an inflated size above `limit`.
bool inflateRaw(const std::string& compressed, std::string& inflated, std::size_t limit)
{
    z_stream z{};
    // Negative window bits tell zlib to expect raw deflate data, without its own header and
    // checksum.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    std::vector<char> chunk(1 << 16);
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        inflated.append(chunk.data(), chunk.size() - z.avail_out);
        // The limit is checked after each chunk, so the text can pass it by at most one chunk
        // before the loop stops. Input used up with output space to spare means the stream was cut
        // before its end mark; the status is then still Z_OK, which the return below counts as
        // failure.
        if (inflated.size() > limit || (status == Z_OK && z.avail_in == 0 && z.avail_out != 0))
            break;
    }
    inflateEnd(&z);
    return status == Z_STREAM_END && inflated.size() <= limit;
}
} // namespace

// A file that cannot be opened or is empty returns the result as it was constructed, before any
// walk.
tovikDicomFileCheck checkDicomFile(const std::string& path)
{
    tovikDicomFileCheck result;
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return result;
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    if (end <= 0)
        return result;
    stream.seekg(0);
    // Holds until the walk meets Pixel Data cut short, which clears it while the file still counts
    // as well-formed.
    result.pixelDataComplete = true;
    Walker walker(stream, static_cast<std::uint64_t>(end), result);
    try {
        walker.walkMeta();
        if (!walker.deflated()) {
            walker.walkDataSet();
            walker.checkRunLengthFrames();
        } else {
            // A deflated data set is inflated and walked like any other.
            std::string compressed(static_cast<std::size_t>(end) - walker.offset(), '\0');
            // walkMeta left the stream at the walker's offset, so this read starts on the first
            // compressed byte.
            if (!stream.read(&compressed[0], static_cast<std::streamsize>(compressed.size())))
                throw Malformed();
            std::string inflated;
            if (!inflateRaw(compressed, inflated, std::size_t(1) << 30))
                throw Malformed();
            std::istringstream memory(inflated);
            // Positions and bounds now refer to the inflated text, while the facts join the meta
            // values already in `result`.
            Walker inner(memory, inflated.size(), result);
            inner.walkDataSet("1.2.840.10008.1.2.1");
        }
        // A file without any data set element holds nothing to read.
        if (result.present.empty())
            throw Malformed();
        result.wellFormed = true;
    } catch (const Malformed&) {
        result.wellFormed = false;
        // Facts gathered before the throw stay in the result, so wellFormed has to be tested
        // before they are used.
        result.pixelDataComplete = false;
    }
    return result;
}
