#include "tovikDicomFileCheck.h"

#include "tovikFileStreamBuffer.h"
#include "tovikMemoryStream.h"

#include <gdcmDict.h>
#include <gdcmDicts.h>
#include <gdcmFileMetaInformation.h>
#include <gdcmGlobal.h>
#include <gdcmTag.h>
#include <gdcmTransferSyntax.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <map>
#include <streambuf>
#include <vector>

namespace {
const std::uint32_t undefinedLength = 0xffffffffu;
const std::uint32_t pixelDataTag = 0x7fe00010u;
const std::uint32_t itemTag = 0xfffee000u;
const std::uint32_t itemDelimiterTag = 0xfffee00du;
const std::uint32_t sequenceDelimiterTag = 0xfffee0ddu;
const std::uint32_t gridFrameOffsetVectorTag = 0x3004000cu;
const std::uint32_t recognitionCodeTag = 0x00080010u;
// Nesting deeper than this is taken as a damaged file.
const int maxDepth = 32;
// Top-level values up to this length are kept (codes, numbers, UIDs).
const std::uint32_t maxShortValue = 128;
// An inflated data set may exceed the image it declares by this much
// (descriptive elements, overlays, private data) and never exceeds the
// largest volume the import takes by more.
const std::uint64_t inflatedAllowance = std::uint64_t(64) << 20;
const std::uint64_t maxInflated = (std::uint64_t(1) << 31) + inflatedAllowance;
// Bytes of a compressed frame read to find its header.
const std::uint32_t maxCodecHeader = 1u << 16;
// Bytes of a compressed frame read at most when its header goes on beyond
// the first read (large application segments).
const std::uint32_t maxCodecHeaderInFull = 16u << 20;

const char* const implicitLittleEndian = "1.2.840.10008.1.2";
const char* const explicitLittleEndian = "1.2.840.10008.1.2.1";
const char* const explicitBigEndian = "1.2.840.10008.1.2.2";
const char* const deflatedLittleEndian = "1.2.840.10008.1.2.1.99";
const char* const runLengthEncoding = "1.2.840.10008.1.2.5";

struct Malformed {
    std::string reason;
};

std::uint64_t declaredImageBytes(const tovikDicomFileCheck& check);

bool knownVR(const char vr[2])
{
    static const char* const known[]
        = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO", "LT", "OB", "OD", "OF", "OL", "OV",
           "OW", "PN", "SH", "SL", "SQ", "SS", "ST", "SV", "TM", "UC", "UI", "UL", "UN", "UR", "US", "UT", "UV"};
    for (const char* form : known)
        if (std::memcmp(vr, form, 2) == 0)
            return true;
    return false;
}

// The VRs that GDCM's image reader and the import accept for the elements
// they interpret (GDCM asserts on an attribute of another VR), and the value
// lengths that single and triple 16-bit values must have.
struct ExpectedElement {
    const char* vrs; // two letters each
    std::uint32_t length; // required value length, 0 for any
};
const std::map<std::uint32_t, ExpectedElement>& expectedElements()
{
    static const std::map<std::uint32_t, ExpectedElement> table = {
        {0x00020000u, {"UL", 4}},   {0x00020001u, {"OB", 0}},   {0x00020002u, {"UI", 0}}, {0x00020003u, {"UI", 0}},
        {0x00020010u, {"UI", 0}},   {0x00020012u, {"UI", 0}},   {0x00020013u, {"SH", 0}}, {0x00020016u, {"AE", 0}},
        {0x00020100u, {"UI", 0}},   {0x00020102u, {"OB", 0}},   {0x00080008u, {"CS", 0}}, {0x00080010u, {"SH", 0}},
        {0x00080016u, {"UI", 0}},   {0x00080018u, {"UI", 0}},   {0x00080060u, {"CS", 0}}, {0x00180050u, {"DS", 0}},
        {0x00180088u, {"DS", 0}},   {0x00181060u, {"DS", 0}},   {0x00181164u, {"DS", 0}}, {0x0020000eu, {"UI", 0}},
        {0x00200013u, {"IS", 0}},   {0x00200032u, {"DS", 0}},   {0x00200037u, {"DS", 0}}, {0x00201041u, {"DS", 0}},
        {0x00280002u, {"US", 2}},   {0x00280004u, {"CS", 0}},   {0x00280005u, {"US", 2}}, {0x00280006u, {"US", 2}},
        {0x00280008u, {"IS", 0}},   {0x00280009u, {"AT", 0}},   {0x00280010u, {"US", 2}}, {0x00280011u, {"US", 2}},
        {0x00280012u, {"US", 2}},   {0x00280030u, {"DS", 0}},   {0x00280034u, {"IS", 0}}, {0x00280100u, {"US", 2}},
        {0x00280101u, {"US", 2}},   {0x00280102u, {"US", 2}},   {0x00280103u, {"US", 2}}, {0x00280106u, {"USSS", 0}},
        {0x00280107u, {"USSS", 0}}, {0x00280120u, {"USSS", 0}}, {0x00281050u, {"DS", 0}}, {0x00281051u, {"DS", 0}},
        {0x00281052u, {"DS", 0}},   {0x00281053u, {"DS", 0}},   {0x00281054u, {"LO", 0}}, {0x00281101u, {"USSS", 6}},
        {0x00281102u, {"USSS", 6}}, {0x00281103u, {"USSS", 6}}, {0x00281201u, {"OW", 0}}, {0x00281202u, {"OW", 0}},
        {0x00281203u, {"OW", 0}},   {0x00281221u, {"OW", 0}},   {0x00281222u, {"OW", 0}}, {0x00281223u, {"OW", 0}},
        {0x00289110u, {"SQ", 0}},   {0x00209113u, {"SQ", 0}},   {0x00209116u, {"SQ", 0}}, {0x00289145u, {"SQ", 0}},
        {0x52009229u, {"SQ", 0}},   {0x52009230u, {"SQ", 0}},   {0x3004000cu, {"DS", 0}}, {0x3004000eu, {"DS", 0}},
        {0x00540081u, {"US", 2}},   {0x00282110u, {"CS", 0}},   {0x00283000u, {"SQ", 0}}, {0x00283006u, {"USOW", 0}},
        {0x00283010u, {"SQ", 0}},   {0x00200030u, {"DS", 0}},   {0x00200035u, {"DS", 0}}, {0x00540022u, {"SQ", 0}},
        {0x00880200u, {"SQ", 0}},   {0x00181063u, {"DS", 0}},   {0x00182010u, {"DS", 0}}, {0x0018602cu, {"FD", 8}},
        {0x0018602eu, {"FD", 8}},   {0x7fe00010u, {"OBOW", 0}},
    };
    return table;
}

std::string hexTag(std::uint32_t tag)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "(0000,0000)";
    for (int i = 0; i < 4; ++i) {
        text[1 + i] = digits[(tag >> (28 - 4 * i)) & 0xf];
        text[6 + i] = digits[(tag >> (12 - 4 * i)) & 0xf];
    }
    return text;
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\0' || text.back() == ' '))
        text.pop_back();
    std::size_t begin = 0;
    while (begin < text.size() && text[begin] == ' ')
        ++begin;
    return text.substr(begin);
}

// Inflates a raw deflate stream read from `source` as it is read, in a fixed
// amount of memory. It seeks forward only (by inflating and dropping).
class InflateBuffer : public std::streambuf {
public:
    InflateBuffer(std::istream& source, std::uint64_t compressedBytes)
        : source(source), remaining(compressedBytes), input(1 << 16), output(1 << 16)
    {
        ok = inflateInit2(&z, -MAX_WBITS) == Z_OK;
        done = !ok;
        setg(output.data(), output.data(), output.data());
    }
    ~InflateBuffer() override
    {
        if (ok)
            inflateEnd(&z);
    }
    InflateBuffer(const InflateBuffer&) = delete;
    InflateBuffer& operator=(const InflateBuffer&) = delete;

    // The stream ended where deflate says it ends, without damage.
    bool complete() const { return ended && !damaged; }
    std::uint64_t produced() const { return total; }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        while (!done) {
            if (z.avail_in == 0 && remaining > 0) {
                const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, input.size()));
                source.read(input.data(), static_cast<std::streamsize>(count));
                if (static_cast<std::size_t>(source.gcount()) != count) {
                    damaged = done = true;
                    break;
                }
                remaining -= count;
                z.next_in = reinterpret_cast<Bytef*>(input.data());
                z.avail_in = static_cast<uInt>(count);
            }
            z.next_out = reinterpret_cast<Bytef*>(output.data());
            z.avail_out = static_cast<uInt>(output.size());
            const int status = inflate(&z, Z_NO_FLUSH);
            const std::size_t count = output.size() - z.avail_out;
            if (status == Z_STREAM_END) {
                ended = done = true;
            } else if (status != Z_OK && !(status == Z_BUF_ERROR && count > 0)) {
                damaged = done = true;
            } else if (count == 0 && z.avail_in == 0 && remaining == 0) {
                damaged = done = true; // cut short
            }
            if (count > 0) {
                total += count;
                setg(output.data(), output.data(), output.data() + count);
                return traits_type::to_int_type(*gptr());
            }
        }
        return traits_type::eof();
    }
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override
    {
        const std::uint64_t here = total - static_cast<std::uint64_t>(egptr() - gptr());
        if (direction == std::ios_base::cur && offset == 0)
            return pos_type(off_type(here));
        if (direction != std::ios_base::beg)
            return pos_type(off_type(-1));
        return skipTo(static_cast<std::uint64_t>(offset));
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode) override
    {
        return skipTo(static_cast<std::uint64_t>(off_type(position)));
    }

private:
    pos_type skipTo(std::uint64_t target)
    {
        std::uint64_t here = total - static_cast<std::uint64_t>(egptr() - gptr());
        if (target < here)
            return pos_type(off_type(-1));
        while (here < target) {
            if (gptr() == egptr() && traits_type::eq_int_type(underflow(), traits_type::eof()))
                return pos_type(off_type(-1));
            const std::uint64_t step = std::min<std::uint64_t>(target - here, egptr() - gptr());
            gbump(static_cast<int>(step));
            here += step;
        }
        return pos_type(off_type(here));
    }

    std::istream& source;
    std::uint64_t remaining;
    std::vector<char> input;
    std::vector<char> output;
    z_stream z{};
    std::uint64_t total = 0;
    bool ok = false;
    bool done = false;
    bool ended = false;
    bool damaged = false;
};

class Walker {
public:
    Walker(std::istream& stream, std::uint64_t size, tovikDicomFileCheck& result)
        : stream(stream), size(size), result(result)
    {
    }

    // The preamble and "DICM", then the meta group; or a meta group from the
    // first byte; or a raw data set whose first element tells its encoding.
    void walkMeta()
    {
        bool prefixed = false;
        if (size >= 132) {
            char preamble[132];
            read(preamble, 132);
            prefixed = std::memcmp(preamble + 128, "DICM", 4) == 0;
            if (!prefixed)
                seek(0);
        }
        char first[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        if (!prefixed) {
            if (size < 8)
                fail("too short for a data set");
            read(first, 8);
            seek(0);
        }
        if (prefixed || (first[0] == 0x02 && first[1] == 0x00 && knownVR(first + 4))) {
            walkMetaGroup();
            result.metaGroup = true;
        } else {
            inferRawSyntax(first);
        }
        result.transferSyntax = transferSyntax;
    }

    bool deflated() const { return transferSyntax == deflatedLittleEndian; }
    std::uint64_t offset() const { return position; }

    // Walks a data set from the current position to the end; `syntax`
    // replaces the file's transfer syntax (an inflated data set is explicit
    // VR little endian).
    void walkDataSet(const std::string& syntax = std::string()) { walkDataSetOf(size, syntax); }

    // Walks an inflated data set, whose size is known only once the stream
    // ends: its elements run to the end of the stream, and no read goes
    // further than the image the data set declares (as far as it has been
    // walked) and an allowance for the other elements. The inflation stops
    // there, so a small file that inflates to gigabytes costs no more than
    // a well-formed one.
    void walkInflated()
    {
        inflated = true;
        walkDataSetOf(size, explicitLittleEndian);
    }

private:
    void walkDataSetOf(std::uint64_t end, const std::string& syntax)
    {
        if (!syntax.empty())
            transferSyntax = syntax;
        explicitVR = transferSyntax != implicitLittleEndian;
        bigEndian = transferSyntax == explicitBigEndian;
        result.bigEndian = bigEndian;
        walkElements(end, 0, false);
        result.encapsulated = !fragments.empty() || sawEncapsulated;
    }

public:
    // The compressed frames' own headers against the data set: GDCM sizes
    // its output buffer from Rows, Columns and Bits Allocated, and some of
    // its decoders write the stream's own image into it whatever its size.
    void checkCodecStreams()
    {
        if (!result.encapsulated)
            return;
        if (transferSyntax == runLengthEncoding) {
            checkRunLengthFrames();
            return;
        }
        const bool jpeg = transferSyntax.rfind("1.2.840.10008.1.2.4.", 0) == 0;
        const int family = !jpeg                                                                       ? 0
            : transferSyntax == "1.2.840.10008.1.2.4.80" || transferSyntax == "1.2.840.10008.1.2.4.81" ? 2
            : transferSyntax == "1.2.840.10008.1.2.4.90" || transferSyntax == "1.2.840.10008.1.2.4.91"
                || transferSyntax == "1.2.840.10008.1.2.4.92" || transferSyntax == "1.2.840.10008.1.2.4.93"
            ? 3
            : 1;
        static const char* const jpegSyntaxes[] = {"50", "51", "52", "53", "54", "55", "56", "57", "58",
                                                   "59", "60", "61", "62", "63", "64", "65", "66", "70"};
        bool known = family == 2 || family == 3;
        for (const char* suffix : jpegSyntaxes)
            known = known || transferSyntax == std::string("1.2.840.10008.1.2.4.") + suffix;
        if (!known)
            fail("compressed in a transfer syntax that is not decoded (" + transferSyntax + ")");
        Image image = declaredImage();
        std::uint64_t starts = 0;
        std::vector<unsigned char> head;
        for (std::size_t f = 1; f < fragments.size(); ++f) {
            StreamImage found;
            bool isStart = false;
            bool needMore = false;
            // The header is looked for in the fragment's first bytes, and in
            // the whole fragment when it is longer.
            for (const std::uint32_t limit : {maxCodecHeader, maxCodecHeaderInFull}) {
                const std::uint32_t length = std::min(fragments[f].second, limit);
                head.resize(length);
                seek(fragments[f].first);
                read(reinterpret_cast<char*>(head.data()), length);
                isStart = family == 3 ? jpeg2000Header(head, fragments[f].second, found, needMore)
                                      : jpegHeader(head, found, family == 1, needMore);
                if (!needMore || length == fragments[f].second)
                    break;
            }
            if (needMore)
                fail("a compressed frame without a readable frame header");
            if (!isStart) {
                if (starts == 0)
                    fail("the first compressed fragment does not start a frame");
                continue;
            }
            ++starts;
            if (found.rows != image.rows || found.columns != image.columns)
                fail("a compressed frame holds " + std::to_string(found.columns) + " x " + std::to_string(found.rows)
                     + " pixels where the data set declares " + std::to_string(image.columns) + " x "
                     + std::to_string(image.rows));
            if (found.components != image.samples)
                fail("a compressed frame holds " + std::to_string(found.components)
                     + " components where the data set declares " + std::to_string(image.samples) + " samples");
            if (found.precision > image.bitsAllocated)
                fail("a compressed frame holds " + std::to_string(found.precision)
                     + "-bit samples where the data set allocates " + std::to_string(image.bitsAllocated));
            // GDCM's JPEG-LS decoder gives samples of up to 8 bits one a
            // byte, and asserts when the image it fills allocates two.
            if (family == 2 && found.precision <= 8 && image.bitsAllocated > 8)
                fail("a JPEG-LS frame of " + std::to_string(found.precision)
                     + "-bit samples where the data set allocates " + std::to_string(image.bitsAllocated));
            if (family == 1) {
                // What GDCM's JPEG decoders take without asserting: lossy
                // samples of 8 or 12 bits; lossless ones of 2 bits or more,
                // of 8 or more in 16 allocated bits; no four-component
                // (CMYK) frames.
                const bool precisionRead = found.lossless
                    ? found.precision >= 2 && (image.bitsAllocated == 8 || found.precision >= 8)
                    : found.precision == 8 || found.precision == 12;
                if (!precisionRead)
                    fail("a compressed frame of " + std::to_string(found.precision) + "-bit "
                         + (found.lossless ? "lossless" : "lossy") + " samples in "
                         + std::to_string(image.bitsAllocated) + " allocated bits");
                if (found.components == 4)
                    fail("a four-component compressed frame");
            }
        }
        if (starts != image.frames)
            fail("the data set declares " + std::to_string(image.frames) + " frames and the Pixel Data holds "
                 + std::to_string(starts));
    }

private:
    struct Image {
        std::uint32_t rows = 0, columns = 0, samples = 1, bitsAllocated = 0;
        std::uint64_t frames = 1;
    };
    struct StreamImage {
        std::uint32_t rows = 0, columns = 0, components = 0, precision = 0;
        bool lossless = false;
    };

    Image declaredImage()
    {
        Image image;
        std::uint16_t rows = 0, columns = 0, bitsAllocated = 0, samples = 1;
        if (!result.unsignedShort(0x00280010u, rows) || !result.unsignedShort(0x00280011u, columns)
            || !result.unsignedShort(0x00280100u, bitsAllocated))
            fail("compressed Pixel Data without Rows, Columns or Bits Allocated");
        if (result.present.count(0x00280002u) && !result.unsignedShort(0x00280002u, samples))
            fail("damaged Samples per Pixel");
        image.rows = rows;
        image.columns = columns;
        image.samples = samples;
        image.bitsAllocated = bitsAllocated;
        image.frames = std::max<std::uint64_t>(result.frames(), 1);
        return image;
    }

    static std::uint32_t bigEndian16(const std::vector<unsigned char>& b, std::size_t at)
    {
        return std::uint32_t(b[at]) << 8 | b[at + 1];
    }
    static std::uint32_t bigEndian32(const std::vector<unsigned char>& b, std::size_t at)
    {
        return bigEndian16(b, at) << 16 | bigEndian16(b, at + 2);
    }

    // JPEG and JPEG-LS: start of image, then marker segments up to the frame
    // header. False when the fragment does not start an image. For the JPEG
    // processes (`wholeHeader`) the walk goes on to the start of scan: GDCM
    // asserts when its JPEG decoder warns while reading the header, so what
    // makes that decoder warn is refused here. That is a byte other than a
    // fill byte between two segments, a JFIF marker of another major version,
    // and an Adobe colour transform that does not fit the component count.
    // `needMore` is set, with false returned, when the header goes on beyond
    // the bytes given.
    bool jpegHeader(const std::vector<unsigned char>& b, StreamImage& found, bool wholeHeader, bool& needMore)
    {
        needMore = false;
        if (b.size() < 2 || b[0] != 0xff || b[1] != 0xd8)
            return false;
        bool frame = false;
        bool jfif = false;
        int adobeTransform = -1;
        std::size_t at = 2;
        for (;;) {
            while (at + 1 < b.size() && b[at] == 0xff && b[at + 1] == 0xff)
                ++at; // fill bytes
            if (at + 2 > b.size() || (at + 4 > b.size() && b[at] == 0xff)) {
                needMore = true;
                return false;
            }
            if (b[at] != 0xff || (wholeHeader && b[at + 1] == 0x00))
                fail(frame ? "stray bytes between the segments of a compressed frame header"
                           : "a compressed frame without a readable frame header");
            const unsigned marker = b[at + 1];
            if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
                at += 2;
                continue;
            }
            const std::uint32_t length = bigEndian16(b, at + 2);
            const bool frameHeader = marker == 0xf7
                || (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc);
            if (frameHeader && !frame) {
                if (length < 8)
                    fail("a damaged compressed frame header");
                if (at + 2 + 8 > b.size()) {
                    needMore = true;
                    return false;
                }
                found.precision = b[at + 4];
                found.rows = bigEndian16(b, at + 5);
                found.columns = bigEndian16(b, at + 7);
                found.components = b[at + 9];
                found.lossless = marker == 0xc3;
                frame = true;
                if (!wholeHeader)
                    return true;
            } else if (marker == 0xda && frame) {
                if (found.components == 3 && !jfif && adobeTransform > 1)
                    fail("a compressed frame with an Adobe colour transform that is not known ("
                         + std::to_string(adobeTransform) + ")");
                return true;
            } else if (marker == 0xda || marker == 0xd9 || length < 2) {
                fail("a compressed frame without a frame header");
            }
            if (at + 2 + length > b.size()) {
                needMore = true;
                return false;
            }
            // JFIF (APP0) and Adobe (APP14) segments, as the decoder reads
            // them: the first 14 and 12 bytes of their data.
            const unsigned char* data = b.data() + at + 4;
            if (marker == 0xe0 && length - 2 >= 14 && std::memcmp(data, "JFIF", 5) == 0) {
                jfif = true;
                if (wholeHeader && data[5] != 1)
                    fail("a compressed frame with a JFIF marker of version " + std::to_string(data[5]));
            }
            if (marker == 0xee && length - 2 >= 12 && std::memcmp(data, "Adobe", 5) == 0)
                adobeTransform = data[11];
            at += 2 + length;
        }
    }

    // JPEG 2000: a codestream (SOC, SIZ) or a JP2 file whose contiguous
    // codestream box holds one. False when the fragment starts neither.
    // GDCM walks the codestream's marker segments itself, up to the start of
    // the first tile's data, trusting each segment's length: every segment
    // it reads must lie within the codestream, and within the `fragment`'s
    // bytes (of which `b` holds the first). `needMore` is set, with false
    // returned, when the walk goes on beyond the bytes given.
    bool jpeg2000Header(const std::vector<unsigned char>& b, std::uint64_t fragment, StreamImage& found, bool& needMore)
    {
        needMore = false;
        std::size_t at = 0;
        std::uint64_t codestreamEnd = fragment;
        static const unsigned char signature[] = {0, 0, 0, 0x0c, 'j', 'P', ' ', ' '};
        if (b.size() >= 8 && std::memcmp(b.data(), signature, 8) == 0) {
            for (;;) {
                if (at + 8 > b.size())
                    fail("a JPEG 2000 file without a readable codestream");
                std::uint64_t length = bigEndian32(b, at);
                std::size_t header = 8;
                if (length == 1) {
                    if (at + 16 > b.size())
                        fail("a damaged JPEG 2000 box");
                    length = std::uint64_t(bigEndian32(b, at + 8)) << 32 | bigEndian32(b, at + 12);
                    header = 16;
                }
                if (std::memcmp(b.data() + at + 4, "jp2c", 4) == 0) {
                    // A length of 0 runs to the end.
                    if (length != 0 && (length < header || length > fragment - at))
                        fail("a damaged JPEG 2000 codestream box");
                    if (length != 0)
                        codestreamEnd = at + length;
                    at += header;
                    break;
                }
                if (length < header)
                    fail("a damaged JPEG 2000 box");
                at += static_cast<std::size_t>(std::min<std::uint64_t>(length, b.size()));
            }
        } else if (b.size() < 4 || b[0] != 0xff || b[1] != 0x4f) {
            return false;
        }
        if (at + 4 > b.size() || b[at] != 0xff || b[at + 1] != 0x4f || b[at + 2] != 0xff || b[at + 3] != 0x51)
            fail("a JPEG 2000 codestream without its image and tile size marker");
        const std::size_t siz = at + 4;
        if (siz + 38 > b.size())
            fail("a damaged JPEG 2000 image and tile size marker");
        const std::uint32_t width = bigEndian32(b, siz + 4);
        const std::uint32_t height = bigEndian32(b, siz + 8);
        const std::uint32_t left = bigEndian32(b, siz + 12);
        const std::uint32_t top = bigEndian32(b, siz + 16);
        const std::uint32_t components = bigEndian16(b, siz + 36);
        if (left > width || top > height || components == 0 || siz + 38 + 3 * std::size_t(components) > b.size())
            fail("a damaged JPEG 2000 image and tile size marker");
        found.columns = width - left;
        found.rows = height - top;
        found.components = components;
        for (std::uint32_t c = 0; c < components; ++c) {
            const std::size_t at = siz + 38 + 3 * c;
            found.precision = std::max<std::uint32_t>(found.precision, (b[at] & 0x7f) + 1u);
            if (b[at + 1] != 1 || b[at + 2] != 1)
                fail("a JPEG 2000 codestream with subsampled components");
        }
        // GDCM's walk: it stops at the start of tile data, at a segment
        // length below 2, at the end of the codestream, and at a coding style
        // that is not reversible or not of a known colour transform.
        std::uint64_t position = at;
        while (codestreamEnd - position > 1) {
            if (position + 4 > b.size()) {
                needMore = b.size() < fragment;
                if (needMore)
                    return false;
                break;
            }
            const std::uint32_t marker = bigEndian16(b, position);
            if (marker == 0xff93)
                break;
            if (marker == 0xff4f || marker == 0xffd9 || marker == 0xff92 || (marker >= 0xff30 && marker <= 0xff3f)) {
                position += 2;
                continue;
            }
            if (codestreamEnd - position - 2 <= 1)
                break;
            const std::uint32_t length = bigEndian16(b, position + 2);
            if (length <= 1)
                break;
            if (length > codestreamEnd - position - 2)
                fail("a JPEG 2000 marker segment longer than its codestream");
            if (marker == 0xff52) {
                if (length < 12)
                    fail("a damaged JPEG 2000 coding style segment");
                if (position + 14 > b.size()) {
                    needMore = true;
                    return false;
                }
                const unsigned colourTransform = b[position + 8];
                const unsigned wavelet = b[position + 13];
                if (colourTransform > 1 || wavelet != 1)
                    break;
            }
            position += 2 + length;
        }
        return openJpegMainHeader(b, siz, codestreamEnd, fragment, needMore);
    }

    // GDCM's image reader has OpenJPEG read the first frame's main header
    // (the image's lossy flag) and, when OpenJPEG refuses it, keeps the
    // decoder it made: some kilobytes a damaged file, never given back. So
    // the main header is held to what OpenJPEG 2.5's header reading
    // accepts: its image and tile size rules (tile counts in its signed
    // 32-bit arithmetic), marker segments up to the first tile's (SOT), each a
    // marker allowed there with a length inside the codestream (an unknown
    // marker is skipped two bytes at a time, as OpenJPEG skips it, to the
    // next known one), and sound coding style (COD) and quantisation (QCD)
    // segments, both present. `siz` is the position of SIZ's length.
    bool openJpegMainHeader(const std::vector<unsigned char>& b, std::size_t siz, std::uint64_t codestreamEnd,
                            std::uint64_t fragment, bool& needMore)
    {
        const std::uint32_t sizLength = bigEndian16(b, siz);
        const std::uint32_t components = bigEndian16(b, siz + 36);
        if (sizLength < 38 || (sizLength - 38) % 3 != 0 || (sizLength - 38) / 3 != components || components > 16384)
            fail("a JPEG 2000 image and tile size marker of the wrong length");
        const std::uint32_t x1 = bigEndian32(b, siz + 4), y1 = bigEndian32(b, siz + 8);
        const std::uint32_t x0 = bigEndian32(b, siz + 12), y0 = bigEndian32(b, siz + 16);
        const std::uint32_t tileWidth = bigEndian32(b, siz + 20), tileHeight = bigEndian32(b, siz + 24);
        const std::uint32_t tileX0 = bigEndian32(b, siz + 28), tileY0 = bigEndian32(b, siz + 32);
        const std::uint64_t tileX1 = std::uint64_t(tileX0) + tileWidth, tileY1 = std::uint64_t(tileY0) + tileHeight;
        if (x0 >= x1 || y0 >= y1 || tileWidth == 0 || tileHeight == 0 || tileX0 > x0 || tileY0 > y0 || tileX1 <= x0
            || tileY1 <= y0)
            fail("a JPEG 2000 image of no size or of tiles that do not cover it");
        // Whether the bytes given reach `end`; when not, needMore tells
        // whether the frame holds more of them.
        auto given = [&](std::uint64_t end) {
            if (end <= b.size())
                return true;
            needMore = b.size() < fragment;
            if (!needMore)
                fail("a JPEG 2000 main header cut short");
            return false;
        };
        if (!given(siz + 2 + sizLength))
            return false;
        for (std::uint32_t c = 0; c < components; ++c)
            if ((b[siz + 38 + 3 * c] & 0x7f) + 1u > 31)
                fail("a JPEG 2000 component of more than 31 bits");
        // Its tile counts: the sizes taken as signed 32-bit numbers, the
        // quotient rounded up that way.
        auto tiles = [](std::uint32_t extent, std::uint32_t tile) {
            const std::int64_t a = static_cast<std::int32_t>(extent), t = static_cast<std::int32_t>(tile);
            return static_cast<std::uint32_t>(static_cast<std::int32_t>((a + t - 1) / t));
        };
        const std::uint32_t across = tiles(x1 - tileX0, tileWidth), down = tiles(y1 - tileY0, tileHeight);
        if (across == 0 || down == 0 || across > 65535 / down)
            fail("a JPEG 2000 image of " + std::to_string(across) + " x " + std::to_string(down)
                 + " tiles as its decoder counts them");

        // The markers OpenJPEG has a handler for (SOP's allows it nowhere).
        auto knownMarker = [](std::uint32_t marker) {
            return (marker >= 0xff50 && marker <= 0xff64 && marker != 0xff54 && marker != 0xff56 && marker != 0xff5a
                    && marker != 0xff5b && marker != 0xff62)
                || marker == 0xff74 || marker == 0xff75 || marker == 0xff77 || marker == 0xff78 || marker == 0xff90
                || marker == 0xff91;
        };
        bool codingStyle = false, quantisation = false;
        std::uint64_t position = siz + sizLength;
        // The two bytes of the main header at `at`; false when they lie
        // beyond the bytes given.
        auto word = [&](std::uint64_t at, std::uint32_t& value) {
            if (at + 2 > codestreamEnd)
                fail("a JPEG 2000 main header cut short");
            if (!given(at + 2))
                return false;
            value = bigEndian16(b, static_cast<std::size_t>(at));
            return true;
        };
        std::uint32_t marker = 0;
        if (!word(position, marker))
            return false;
        while (marker != 0xff90) {
            if (marker < 0xff00)
                fail("bytes that are no marker in a JPEG 2000 main header");
            if (!knownMarker(marker)) {
                // Skipped, two bytes at a time, up to the next known marker.
                do {
                    position += 2;
                    if (!word(position, marker))
                        return false;
                } while (!knownMarker(marker));
                continue;
            }
            // The image and tile size comes once, first; tile-part markers
            // and SOP belong to the tiles.
            if (marker == 0xff51 || marker == 0xff58 || marker == 0xff61 || marker == 0xff91)
                fail("a JPEG 2000 marker out of its place in the main header");
            std::uint32_t length = 0;
            if (!word(position + 2, length))
                return false;
            if (length < 2 || position + 2 + length > codestreamEnd)
                fail("a JPEG 2000 marker segment of a damaged length");
            if (!given(position + 2 + length))
                return false;
            const unsigned char* segment = b.data() + position + 4;
            const std::uint32_t size = length - 2;
            if (marker == 0xff52) {
                // One a main header.
                if (codingStyle)
                    fail("a JPEG 2000 main header of two coding style segments");
                codingStyle = true;
                // Scod, progression, layers, colour transform; then the
                // decomposition levels, code-block size and style, wavelet,
                // and a precinct size for each resolution when Scod says so.
                if (size < 10)
                    fail("a damaged JPEG 2000 coding style segment");
                const unsigned style = segment[0];
                const std::uint32_t layers = std::uint32_t(segment[2]) << 8 | segment[3];
                const std::uint32_t resolutions = segment[5] + 1u;
                const unsigned blockWidth = segment[6] + 2u, blockHeight = segment[7] + 2u;
                const bool precincts = (style & 1) != 0;
                if ((style & ~7u) != 0 || layers == 0 || segment[4] > 1 || resolutions > 33 || blockWidth > 10
                    || blockHeight > 10 || blockWidth + blockHeight > 12 || (segment[8] & 0x80) != 0 || segment[9] > 1
                    || size != 10 + (precincts ? resolutions : 0))
                    fail("a damaged JPEG 2000 coding style segment");
                for (std::uint32_t r = 1; precincts && r < resolutions; ++r)
                    if ((segment[10 + r] & 0x0f) == 0 || (segment[10 + r] >> 4) == 0)
                        fail("a damaged JPEG 2000 coding style segment");
            } else if (marker == 0xff5c) {
                quantisation = true;
                // Sqcd, then one byte a sub-band (no quantisation), one
                // two-byte step (derived), or two bytes a sub-band.
                const unsigned style = size > 0 ? segment[0] & 0x1f : 0;
                if (size < 1 || (style == 1 ? size != 3 : style != 0 && (size - 1) % 2 != 0))
                    fail("a damaged JPEG 2000 quantisation segment");
            }
            position += 2 + length;
            if (!word(position, marker))
                return false;
        }
        if (!codingStyle || !quantisation)
            fail("a JPEG 2000 main header without its coding style or quantisation segment");
        return true;
    }

    // RLE Lossless: GDCM's decoder reads outside its buffers on a damaged
    // segment table or segment (and already decodes while reading the file),
    // so every frame is decoded here first, counting bytes only. Each frame
    // is one fragment after the offset table; its header names one segment
    // per byte of a sample, each of which must unpack to exactly rows x
    // columns bytes within its own extent.
    void checkRunLengthFrames()
    {
        const Image image = declaredImage();
        if (fragments.size() != image.frames + 1)
            fail("the data set declares " + std::to_string(image.frames) + " frames and the Pixel Data holds "
                 + std::to_string(fragments.size() - 1));
        const std::uint32_t segments = image.samples * ((image.bitsAllocated + 7u) / 8u);
        const std::uint64_t pixels = std::uint64_t(image.rows) * image.columns;
        std::vector<unsigned char> frame;
        for (std::size_t f = 1; f < fragments.size(); ++f) {
            const std::uint32_t length = fragments[f].second;
            if (length < 64)
                fail("a damaged RLE frame");
            frame.resize(length);
            seek(fragments[f].first);
            read(reinterpret_cast<char*>(frame.data()), length);
            auto word = [&frame](std::size_t at) {
                return std::uint32_t(frame[at]) | std::uint32_t(frame[at + 1]) << 8 | std::uint32_t(frame[at + 2]) << 16
                    | std::uint32_t(frame[at + 3]) << 24;
            };
            if (segments < 1 || segments > 15 || word(0) != segments || word(4) != 64)
                fail("an RLE frame of " + std::to_string(word(0)) + " segments where the data set needs "
                     + std::to_string(segments));
            for (std::uint32_t s = 0; s < segments; ++s) {
                const std::uint32_t start = word(4 + 4 * s);
                const std::uint32_t stop = s + 1 < segments ? word(8 + 4 * s) : length;
                if (start < 64 || start >= stop || stop > length)
                    fail("a damaged RLE segment table");
                std::uint64_t out = 0;
                std::uint32_t in = start;
                while (out < pixels && in < stop) {
                    const int control = static_cast<signed char>(frame[in++]);
                    if (control >= 0) {
                        if (in + control + 1 > stop)
                            fail("a damaged RLE segment");
                        out += control + 1;
                        in += control + 1;
                    } else if (control != -128) {
                        if (in + 1 > stop)
                            fail("a damaged RLE segment");
                        out += 1 - control;
                        in += 1;
                    }
                }
                if (out != pixels)
                    fail("an RLE segment that does not hold Rows x Columns pixels");
            }
        }
    }

    void walkMetaGroup()
    {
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
                seek(start);
                break;
            }
            char vr[2];
            const std::uint32_t length = readExplicitLength(vr);
            if (length == undefinedLength || position + length > size)
                fail("a damaged file meta group");
            // GDCM's meta reader asserts on a sequence in the meta group.
            if (std::memcmp(vr, "SQ", 2) == 0)
                fail("a sequence in the file meta group");
            checkExpected(tag, vr, length);
            std::string value;
            if (length <= maxShortValue) {
                value.resize(length);
                read(&value[0], length);
                result.shortValues.set(tag, value);
            } else {
                seek(position + length);
            }
            if (tag == 0x00020000u && length == 4) {
                groupLength = std::uint32_t(static_cast<unsigned char>(value[0]))
                    | std::uint32_t(static_cast<unsigned char>(value[1])) << 8
                    | std::uint32_t(static_cast<unsigned char>(value[2])) << 16
                    | std::uint32_t(static_cast<unsigned char>(value[3])) << 24;
                haveGroupLength = true;
            }
            if (tag == 0x00020010u)
                transferSyntax = trimmed(value);
        }
        metaGroupLength = haveGroupLength;
        // GDCM asserts on a meta group that ends before its declared length
        // or has no transfer syntax.
        if (haveGroupLength && position != metaStart + 12 + groupLength)
            fail("a file meta group of another length than it declares");
        if (transferSyntax.empty())
            fail("a file meta group without a transfer syntax");
    }

    // A data set without meta group is walked in the encoding the DICOM
    // library's reader takes for it, which that library guesses from the
    // first eight bytes (the first tag and what follows it). A guess of
    // its own could read another byte order than the library does, and a
    // length the walk finds small the library would then read as a
    // gigabyte (and allocate it before finding the file shorter).
    void inferRawSyntax(const char first[8])
    {
        // The library reads a meta group without VRs through a path that
        // asserts on what it does not expect.
        if (first[0] == 0x02 && first[1] == 0x00)
            fail("a file meta group in implicit VR");
        tovikMemoryStreamBuffer bytes(first, 8);
        std::istream head(&bytes);
        gdcm::FileMetaInformation header;
        gdcm::TransferSyntax::TSType guess = gdcm::TransferSyntax::TS_END;
        try {
            header.ReadCompat(head);
            guess = header.GetDataSetTransferSyntax();
        } catch (const std::exception&) {
            fail("neither a DICOM file nor a data set");
        }
        if (guess == gdcm::TransferSyntax::ImplicitVRLittleEndian)
            transferSyntax = implicitLittleEndian;
        else if (guess == gdcm::TransferSyntax::ExplicitVRLittleEndian)
            transferSyntax = explicitLittleEndian;
        else if (guess == gdcm::TransferSyntax::ExplicitVRBigEndian)
            transferSyntax = explicitBigEndian;
        else if (guess == gdcm::TransferSyntax::ImplicitVRBigEndianACRNEMA)
            fail("a data set in implicit VR big endian, which is not read");
        else
            fail("neither a DICOM file nor a data set");
        // A raw data set starts with an ordinary group.
        const unsigned char b0 = static_cast<unsigned char>(first[0]);
        const unsigned char b1 = static_cast<unsigned char>(first[1]);
        const std::uint32_t group
            = transferSyntax == explicitBigEndian ? (std::uint32_t(b0) << 8 | b1) : (std::uint32_t(b1) << 8 | b0);
        if (group < 0x0008 || (group & 1) != 0)
            fail("neither a DICOM file nor a data set");
    }

    // Elements up to `end`; inside an item of undefined length (`inItem`)
    // until its delimiter.
    void walkElements(std::uint64_t end, int depth, bool inItem)
    {
        if (depth > maxDepth)
            fail("sequences nested too deep");
        const std::uint64_t start = position;
        while (position < end) {
            if (inflated && depth == 0 && streamEnded()) {
                end = position;
                break;
            }
            if (position + 4 > end)
                fail("a damaged element");
            const std::uint32_t tag = readTag();
            if (tag == itemDelimiterTag) {
                if (!inItem)
                    fail("an item delimiter outside an item");
                if (position + 4 > end || readUInt32() != 0)
                    fail("an item delimiter of non-zero length");
                // Without a meta group length GDCM works out the length of
                // every item of undefined length, and asserts on an odd one
                // (of an element of odd value length).
                if (!metaGroupLength && (position - 8 - start) % 2 != 0)
                    fail("an item of an odd number of bytes in a file without a meta group length");
                return;
            }
            if (tag == itemTag || tag == sequenceDelimiterTag)
                fail("an item outside a sequence");
            char vr[2] = {0, 0};
            std::uint32_t length;
            if (explicitVR) {
                length = readExplicitLength(vr);
            } else {
                if (position + 4 > end)
                    fail("a damaged element");
                length = readUInt32();
            }
            if (depth == 0) {
                result.present.insert(tag);
                result.valueLengths.set(tag, length);
                if (length != 0)
                    result.withValue.insert(tag);
                if (tag == gridFrameOffsetVectorTag && length == 0)
                    result.gridFrameOffsets = 0;
            }
            if (explicitVR)
                checkExpected(tag, vr, length);
            else
                checkImplicitLength(tag, length);
            if (length == undefinedLength) {
                // GDCM asserts on an undefined length of any other VR.
                if (explicitVR && tag != pixelDataTag && std::memcmp(vr, "SQ", 2) != 0 && std::memcmp(vr, "UN", 2) != 0)
                    fail("an element of undefined length stored as " + std::string(vr, 2));
                if (tag == pixelDataTag)
                    walkFragments(end, depth == 0);
                else
                    walkSequence(end, depth, std::memcmp(vr, "UN", 2) == 0);
                continue;
            }
            if (position + length > end) {
                if (tag == pixelDataTag && depth == 0 && end == size && !inflated)
                    fail("Pixel Data declares " + std::to_string(length) + " bytes and the file holds "
                         + std::to_string(size - position));
                fail("an element longer than what holds it");
            }
            const bool sequence = explicitVR ? std::memcmp(vr, "SQ", 2) == 0 : implicitSequence(tag);
            if (explicitVR)
                checkWidth(vr, length);
            if (sequence) {
                const std::uint64_t sequenceEnd = position + length;
                walkSequenceItems(sequenceEnd, depth);
                if (position != sequenceEnd)
                    fail("a sequence of another length than it declares");
                continue;
            }
            if (depth == 0 && length <= maxShortValue) {
                char value[maxShortValue];
                read(value, length);
                result.shortValues.set(tag, std::string(value, length));
                if (tag == recognitionCodeTag)
                    result.recognitionCodeStart.assign(value, length);
                continue;
            }
            if (depth == 0 && tag == recognitionCodeTag) {
                const std::uint64_t valueEnd = position + length;
                char value[maxShortValue];
                read(value, maxShortValue);
                result.recognitionCodeStart.assign(value, maxShortValue);
                seek(valueEnd);
                continue;
            }
            if (depth == 0 && tag == gridFrameOffsetVectorTag && length <= (1u << 20)) {
                std::string value(length, '\0');
                read(&value[0], length);
                result.gridFrameOffsets = 1 + static_cast<std::uint64_t>(std::count(value.begin(), value.end(), '\\'));
                continue;
            }
            seek(position + length);
        }
        if (inItem || position != end)
            fail("an item without its delimiter");
    }

    // Items of a sequence of undefined length, up to its delimiter. A UN
    // element of undefined length holds implicit VR little endian items.
    void walkSequence(std::uint64_t end, int depth, bool implicitItems)
    {
        const bool savedExplicit = explicitVR;
        const bool savedBigEndian = bigEndian;
        if (implicitItems) {
            explicitVR = false;
            bigEndian = false;
        }
        for (;;) {
            if (position + 8 > end)
                fail("a sequence without its delimiter");
            const std::uint32_t tag = readTag();
            const std::uint32_t length = readUInt32();
            if (tag == sequenceDelimiterTag) {
                if (length != 0)
                    fail("a sequence delimiter of non-zero length");
                break;
            }
            if (tag != itemTag)
                fail("a sequence holding something else than items");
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
                fail("a damaged sequence item");
            const std::uint32_t tag = readTag();
            const std::uint32_t length = readUInt32();
            if (tag != itemTag)
                fail("a sequence holding something else than items");
            walkItem(length, end, depth);
        }
    }

    void walkItem(std::uint32_t length, std::uint64_t end, int depth)
    {
        if (length == undefinedLength) {
            walkElements(end, depth + 1, true);
            return;
        }
        if (position + length > end)
            fail("an item longer than its sequence");
        walkElements(position + length, depth + 1, false);
    }

    // Encapsulated Pixel Data: items of defined length up to the delimiter;
    // those of the image itself (`topLevel`, not an icon's) are kept.
    void walkFragments(std::uint64_t end, bool topLevel)
    {
        if (topLevel)
            sawEncapsulated = true;
        for (;;) {
            if (position + 8 > end)
                fail("compressed Pixel Data without its delimiter");
            const std::uint32_t tag = readTag();
            const std::uint32_t length = readUInt32();
            if (tag == sequenceDelimiterTag) {
                if (length != 0)
                    fail("a sequence delimiter of non-zero length after the compressed fragments");
                return;
            }
            if (tag != itemTag || length == undefinedLength || position + length > end)
                fail("a damaged compressed fragment");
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
            fail("a damaged element");
        read(vr, 2);
        // GDCM asserts on some VRs it does not know (in the meta group) and
        // re-reads the data set on a retry path that asserts.
        if (!knownVR(vr))
            fail("an element of unknown VR");
        static const char* const longForms[]
            = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
        for (const char* form : longForms)
            if (std::memcmp(vr, form, 2) == 0) {
                if (position + 6 > size)
                    fail("a damaged element");
                read(nullptr, 2);
                return readUInt32();
            }
        return readUInt16();
    }

    void checkExpected(std::uint32_t tag, const char vr[2], std::uint32_t length)
    {
        const auto& table = expectedElements();
        const auto found = table.find(tag);
        if (found == table.end())
            return;
        bool match = false;
        for (const char* v = found->second.vrs; *v; v += 2)
            match = match || std::memcmp(v, vr, 2) == 0;
        if (!match)
            fail(hexTag(tag) + " stored as " + std::string(vr, 2) + " instead of " + std::string(found->second.vrs, 2));
        checkExpectedLength(tag, length);
    }

    void checkExpectedLength(std::uint32_t tag, std::uint32_t length)
    {
        const auto& table = expectedElements();
        const auto found = table.find(tag);
        if (found != table.end() && found->second.length != 0 && length != found->second.length && length != 0)
            fail(hexTag(tag) + " of " + std::to_string(length) + " bytes instead of "
                 + std::to_string(found->second.length));
    }

    // GDCM reads two implicit VR lengths as others (for files of two makers
    // that wrote them wrongly): 13 as 10 (but for two tags) and 0x31f031c of
    // (031E,0324) as 202, then takes the rest of the value for the next
    // element, whose length may be anything.
    void checkImplicitLength(std::uint32_t tag, std::uint32_t length)
    {
        if ((length == 13 && tag != 0x00080070u && tag != 0x00080080u) || (length == 0x31f031cu && tag == 0x031e0324u))
            fail(hexTag(tag) + " of " + std::to_string(length)
                 + " bytes in implicit VR, a length the DICOM library reads as another");
        checkExpectedLength(tag, length);
    }

    // Implicit VR: the dictionary tells which elements are sequences.
    static bool implicitSequence(std::uint32_t tag)
    {
        const gdcm::Tag t(static_cast<std::uint16_t>(tag >> 16), static_cast<std::uint16_t>(tag & 0xffff));
        if (t.IsPrivate())
            return false;
        return gdcm::Global::GetInstance().GetDicts().GetDictEntry(t).GetVR() == gdcm::VR::SQ;
    }

    // Fixed-width binary values must hold whole numbers of their width.
    void checkWidth(const char vr[2], std::uint32_t length)
    {
        struct Width {
            const char* vr;
            std::uint32_t bytes;
        };
        static const Width widths[]
            = {{"US", 2}, {"SS", 2}, {"UL", 4}, {"SL", 4}, {"FL", 4}, {"AT", 4}, {"FD", 8}, {"SV", 8}, {"UV", 8}};
        for (const Width& w : widths)
            if (std::memcmp(vr, w.vr, 2) == 0 && length % w.bytes != 0)
                fail("a binary value of a length that is not a whole number of values");
    }

    [[noreturn]] void fail(const std::string& what)
    {
        throw Malformed{what + " (byte " + std::to_string(position) + ")"};
    }

    std::uint32_t readTag()
    {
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

    bool streamEnded()
    {
        return std::istream::traits_type::eq_int_type(stream.rdbuf()->sgetc(), std::istream::traits_type::eof());
    }

    // An inflated data set may go on to the image it declares and an
    // allowance beyond.
    void checkInflatedReach(std::uint64_t target)
    {
        if (inflated && target > inflatedAllowance && target > declaredImageBytes(result) + inflatedAllowance)
            fail("a deflated data set that inflates far more than the image it declares");
    }

    void read(char* target, std::uint64_t count)
    {
        checkInflatedReach(position + count);
        if (position + count > size)
            fail("the file ends inside an element");
        // Straight from the stream's buffer: these reads are a few bytes
        // each, several per element.
        if (stream.rdbuf()->sgetn(target ? target : scratch, static_cast<std::streamsize>(count))
            != static_cast<std::streamsize>(count))
            fail("the file ends inside an element");
        position += count;
    }

    void seek(std::uint64_t target)
    {
        checkInflatedReach(target);
        if (target > size)
            fail("the file ends inside an element");
        // Short skips are read through the stream's buffer: a seek would
        // discard it and cost a system call per element.
        if (target >= position && target - position <= sizeof scratch) {
            read(nullptr, target - position);
            return;
        }
        stream.seekg(static_cast<std::streamoff>(target));
        if (!stream)
            fail("the file ends inside an element");
        position = target;
    }

    std::istream& stream;
    const std::uint64_t size;
    tovikDicomFileCheck& result;
    std::uint64_t position = 0;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> fragments; // value offset, length
    bool metaGroupLength = false; // the file meta group declares its length
    char scratch[4096];
    bool explicitVR = true;
    bool bigEndian = false;
    bool sawEncapsulated = false;
    bool inflated = false;
    std::string transferSyntax;
};

// Bytes of the image the data set declares (all frames and samples).
std::uint64_t declaredImageBytes(const tovikDicomFileCheck& check)
{
    std::uint16_t rows = 0, columns = 0, bitsAllocated = 0, samples = 1;
    check.unsignedShort(0x00280010u, rows);
    check.unsignedShort(0x00280011u, columns);
    check.unsignedShort(0x00280100u, bitsAllocated);
    check.unsignedShort(0x00280002u, samples);
    const std::uint64_t frames = std::min<std::uint64_t>(check.frames(), 1u << 20);
    return (std::uint64_t(rows) * columns * samples * frames * bitsAllocated + 7) / 8;
}

// The deflated data set after the meta group, walked as it inflates.
void walkDeflated(std::istream& stream, std::uint64_t start, std::uint64_t end, tovikDicomFileCheck& result)
{
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(start));
    InflateBuffer buffer(stream, end - start);
    std::istream inflatedStream(&buffer);
    Walker inner(inflatedStream, maxInflated, result);
    try {
        inner.walkInflated();
    } catch (const Malformed&) {
        result.inflatedBytes = buffer.produced();
        throw;
    }
    result.inflatedBytes = buffer.produced();
    if (!buffer.complete())
        throw Malformed{"a damaged deflated data set"};
}

tovikDicomFileCheck checkStream(std::istream& stream, std::uint64_t size, bool codecStreams)
{
    tovikDicomFileCheck result;
    if (size == 0) {
        result.problem = "an empty file";
        return result;
    }
    Walker walker(stream, size, result);
    try {
        walker.walkMeta();
        if (!walker.deflated()) {
            walker.walkDataSet();
            if (codecStreams)
                walker.checkCodecStreams();
        } else {
            walkDeflated(stream, walker.offset(), size, result);
        }
        // A file without any data set element holds nothing to read.
        if (result.present.empty())
            throw Malformed{"no data set element"};
        result.wellFormed = true;
        result.pixelDataComplete = true;
    } catch (const Malformed& malformed) {
        result.wellFormed = false;
        result.pixelDataComplete = false;
        result.problem = malformed.reason;
    }
    return result;
}

tovikDicomFileCheck checkPath(const std::string& path, bool codecStreams)
{
    tovikFileStreamBuffer buffer(path);
    if (!buffer.isOpen()) {
        tovikDicomFileCheck result;
        result.problem = buffer.problem();
        result.unopened = true;
        return result;
    }
    std::istream stream(&buffer);
    return checkStream(stream, buffer.size(), codecStreams);
}
} // namespace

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

std::uint64_t tovikDicomFileCheck::frames() const
{
    const auto found = shortValues.find(0x00280008u);
    if (found == shortValues.end())
        return 1;
    return std::strtoull(found->second.c_str(), nullptr, 10);
}

tovikDicomFileCheck checkDicomFile(const std::string& path)
{
    return checkPath(path, true);
}

tovikDicomFileCheck checkDicomHeader(const std::string& path)
{
    return checkPath(path, false);
}

tovikDicomFileCheck checkDicomBuffer(const char* data, std::size_t size)
{
    tovikMemoryStreamBuffer buffer(data, size);
    std::istream stream(&buffer);
    return checkStream(stream, size, true);
}
