#include "tovikDicomSeries.h"

#include "tovikDicomElement.h"
#include "tovikDicomFileCheck.h"
#include "tovikDicomProcessor.h"
#include "tovikReadDicomImageSafely.h"
#include "tovikRegularFile.h"
#include "tovikSliceResampler.h"

#include <gdcmDataElement.h>
#include <gdcmDataSet.h>
#include <gdcmImageReader.h>
#include <gdcmMediaStorage.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {
// The attributes of the slice order, as the header walk found them.
gdcm::DataSet sortKeys(const tovikDicomFileCheck& check)
{
    static const std::pair<std::uint32_t, gdcm::VR::VRType> keys[] = {
        {0x00181060u, gdcm::VR::DS}, // Trigger Time
        {0x00200032u, gdcm::VR::DS}, // Image Position (Patient)
        {0x00201041u, gdcm::VR::DS}, // Slice Location
        {0x00200013u, gdcm::VR::IS}, // Instance Number
    };
    gdcm::DataSet dataSet;
    for (const auto& [tag, vr] : keys) {
        const auto found = check.shortValues.find(tag);
        if (found == check.shortValues.end())
            continue;
        gdcm::DataElement element(gdcm::Tag(static_cast<std::uint16_t>(tag >> 16), static_cast<std::uint16_t>(tag)));
        element.SetVR(vr);
        element.SetByteValue(found->second.data(), static_cast<std::uint32_t>(found->second.size()));
        dataSet.Insert(element);
    }
    return dataSet;
}

std::string textValue(const tovikDicomFileCheck& check, std::uint32_t tag, bool& present)
{
    const auto found = check.shortValues.find(tag);
    present = check.present.count(tag) > 0;
    return found == check.shortValues.end() ? std::string() : tovikDicomElement::stripPadding(found->second);
}
} // namespace

void refuseUnreadableFiles(const tovikDicomSeries& series, const std::string& folder, const std::string& where)
{
    if (series.unreadable.empty() || series.files.empty())
        return;
    const auto& [file, problem] = series.unreadable.front();
    std::string more;
    if (series.unreadable.size() > 1)
        more = " (and " + std::to_string(series.unreadable.size() - 1) + " other files)";
    throw std::runtime_error(where + " -> The file " + file + more + " in " + folder + " cannot be read (" + problem
                             + "); a series is read only whole!");
}

void refuseDifferingImages(const tovikDicomSeries& series, const std::string& folder, const std::string& where)
{
    if (series.differing.empty())
        return;
    const tovikDicomSeries::DifferingImages& pair = series.differing.front();
    std::string more;
    if (series.differing.size() > 1)
        more = " (and " + std::to_string(series.differing.size() - 1) + " other pairs of files)";
    throw std::runtime_error(where + " -> The files " + pair.first + " and " + pair.second + " of the series in "
                             + folder + " hold the same SOP Instance UID " + pair.uid + " at the same position but "
                             + pair.difference + more
                             + ": two versions of one image, and which of them is right cannot be told; leave the "
                               "wrong one out of the folder and open it again!");
}

std::vector<std::string> listDicomFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    fs::recursive_directory_iterator entry(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        const fs::path& path = entry->path();
        std::error_code statusError;
        const std::string name = path.filename().string();
        if (!name.empty() && name[0] == '.') {
            if (entry->is_directory(statusError))
                entry.disable_recursion_pending();
            continue;
        }
        const fs::file_status status = fs::status(path, statusError);
        if (entry->is_symlink(statusError) && !fs::exists(status)) {
            std::cerr << "tovikDicomSeries -> Warning: " << path.string()
                      << " is a link that leads nowhere; passed over" << std::endl;
            continue;
        }
        if (fs::is_regular_file(status))
            files.push_back(path.string());
    }
    if (error)
        std::cerr << "tovikDicomSeries -> Warning: the listing of " << folder << " stopped early: " << error.message()
                  << std::endl;
    std::sort(files.begin(), files.end());
    return files;
}

std::string tovikDicomSeriesSummary::words() const
{
    std::string text;
    if (number.empty())
        text = description.empty() ? "a series without a number or description" : "series \"" + description + "\"";
    else
        text = "series " + number + (description.empty() ? " without a description" : " \"" + description + "\"");
    text += " (" + (modality.empty() ? std::string("no modality") : modality) + ", " + std::to_string(files)
        + (files == 1 ? " file)" : " files)");
    if (!study.empty())
        text += ", " + study;
    return text;
}

std::size_t volumesAtSamePositions(const std::vector<std::array<double, 3>>& positions,
                                   const std::array<double, 3>& normal)
{
    // Slices at one position along the normal, within the stack's own
    // tolerance of 0.01 mm: a series that repeats every position the same
    // number of times is that many volumes (a time, diffusion or echo series).
    std::vector<double> along;
    for (const auto& p : positions)
        along.push_back(p[0] * normal[0] + p[1] * normal[1] + p[2] * normal[2]);
    std::sort(along.begin(), along.end());
    std::vector<std::size_t> repeats;
    for (std::size_t k = 0; k < along.size(); ++k) {
        if (k == 0 || along[k] - along[k - 1] >= 0.01)
            repeats.push_back(0);
        ++repeats.back();
    }
    if (repeats.empty() || repeats.front() < 2)
        return 0;
    const std::size_t volumes = repeats.front();
    return std::all_of(repeats.begin(), repeats.end(), [&](std::size_t r) { return r == volumes; }) ? volumes : 0;
}

std::string volumeKinds(const std::vector<std::string>& echoNumbers, const std::vector<std::string>& imageTypes)
{
    std::set<std::string> echoes, types;
    for (const std::string& e : echoNumbers)
        if (!e.empty())
            echoes.insert(e);
    for (const std::string& t : imageTypes)
        if (!t.empty())
            types.insert(t);
    std::string text;
    if (echoes.size() > 1)
        text = std::to_string(echoes.size()) + " echoes";
    if (types.size() > 1) {
        text += (text.empty() ? "" : " and ") + std::to_string(types.size()) + " image types: ";
        std::size_t k = 0;
        for (const std::string& t : types)
            text += (k++ == 0 ? "" : k == types.size() ? " and " : ", ") + t;
    }
    return text;
}

namespace {
// One file of a series as the header walk found it.
struct Member {
    std::string file;
    tovikDicomProcessor::SliceOrderKeys keys;
    std::vector<double> orientation;
    std::string echoNumber, imageType;
    std::uint64_t frames = 1;
    std::string sopInstanceUID;
    std::vector<double> pixelSpacing; // between rows, between columns
    std::uint16_t columns = 0, rows = 0;
    double slope = 1.0, intercept = 0.0; // as stored, 1 and 0 when absent
};

std::vector<double> decimalsOf(const tovikDicomFileCheck& check, std::uint32_t tag)
{
    std::vector<double> values;
    const auto found = check.shortValues.find(tag);
    if (found == check.shortValues.end())
        return values;
    std::size_t start = 0;
    const std::string& text = found->second;
    while (start <= text.size()) {
        std::size_t end = text.find('\\', start);
        if (end == std::string::npos)
            end = text.size();
        values.push_back(tovikDicomElement::parseDecimal(text.substr(start, end - start)));
        start = end + 1;
    }
    return values;
}

// Several slices at distinct positions along one normal, of one orientation,
// and no localizer: the files form one 3-D volume.
bool formVolume(const std::vector<Member>& members)
{
    if (members.size() < 2)
        return false;
    const std::vector<double>& first = members.front().orientation;
    if (first.size() != 6)
        return false;
    std::vector<std::array<double, 3>> positions;
    for (const Member& m : members) {
        if (!m.keys.hasPosition || m.orientation.size() != 6 || m.frames > 1)
            return false;
        for (int i = 0; i < 6; ++i)
            if (!(std::fabs(m.orientation[std::size_t(i)] - first[std::size_t(i)]) <= 1e-3))
                return false;
        // "ORIGINAL\PRIMARY\LOCALIZER" and the like.
        if (m.imageType.find("LOCALIZER") != std::string::npos)
            return false;
        positions.push_back({m.keys.position[0], m.keys.position[1], m.keys.position[2]});
    }
    std::array<double, 3> normal{first[1] * first[5] - first[2] * first[4], first[2] * first[3] - first[0] * first[5],
                                 first[0] * first[4] - first[1] * first[3]};
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (!(length > 0.5))
        return false;
    for (double& c : normal)
        c /= length;
    std::vector<double> along;
    for (const auto& p : positions)
        along.push_back(p[0] * normal[0] + p[1] * normal[1] + p[2] * normal[2]);
    std::sort(along.begin(), along.end());
    for (std::size_t k = 1; k < along.size(); ++k)
        if (along[k] - along[k - 1] < 0.01)
            return false;
    return true;
}

// Both files' slices lie at one position (within the stack's 0.01 mm), or
// neither has one.
bool samePosition(const Member& a, const Member& b)
{
    if (a.keys.hasPosition != b.keys.hasPosition)
        return false;
    if (!a.keys.hasPosition)
        return true;
    const double dx = a.keys.position[0] - b.keys.position[0];
    const double dy = a.keys.position[1] - b.keys.position[1];
    const double dz = a.keys.position[2] - b.keys.position[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz) < 0.01;
}

// The files of one series in slice order, one of each image: a later file
// of the same SOP Instance UID at the same position is that image again
// (`repeats`: its index, and that of the first file of the image).
struct Images {
    std::vector<Member> firsts;
    std::vector<std::pair<std::size_t, std::size_t>> repeats;
};

Images imagesOf(const std::vector<Member>& members)
{
    Images images;
    std::map<std::string, std::vector<std::size_t>> byUID; // UID -> indices of firsts
    for (std::size_t k = 0; k < members.size(); ++k) {
        const Member& m = members[k];
        bool repeat = false;
        if (!m.sopInstanceUID.empty()) {
            std::vector<std::size_t>& firsts = byUID[m.sopInstanceUID];
            for (const std::size_t j : firsts)
                if (samePosition(members[j], m)) {
                    images.repeats.push_back({k, j});
                    repeat = true;
                    break;
                }
            if (!repeat)
                firsts.push_back(k);
        }
        if (!repeat)
            images.firsts.push_back(m);
    }
    return images;
}

// The slices of a volume (formVolume) stack whole: evenly, or resampled
// without a gap the stacking takes for missing slices, and none off the
// stack. From the headers, by the rule the stacking applies to the pixels.
bool stacksWhole(const std::vector<Member>& members)
{
    const Member& first = members.front();
    tovikSliceResampler::Stack stack;
    for (int c = 0; c < 3; ++c) {
        stack.row[std::size_t(c)] = first.orientation[std::size_t(c)];
        stack.column[std::size_t(c)] = first.orientation[std::size_t(c) + 3];
    }
    // Without a Pixel Spacing the import shows 1 mm pixels.
    if (first.pixelSpacing.size() == 2 && first.pixelSpacing[0] > 0.0 && first.pixelSpacing[1] > 0.0) {
        stack.spacing[0] = first.pixelSpacing[1];
        stack.spacing[1] = first.pixelSpacing[0];
    }
    stack.columns = first.columns;
    stack.rows = first.rows;
    std::vector<std::string> names;
    for (const Member& m : members) {
        stack.positions.push_back({m.keys.position[0], m.keys.position[1], m.keys.position[2]});
        names.push_back(m.file);
    }
    const tovikSliceResampler::Plan plan = tovikSliceResampler::plan(stack, std::numeric_limits<std::size_t>::max());
    if (plan.verdict == tovikSliceResampler::Verdict::Even)
        return true;
    return plan.verdict == tovikSliceResampler::Verdict::Resampled
        && tovikDicomProcessor::missingSlices(stack.positions, names, plan).empty();
}

// The two files hold the same bytes; false also when either cannot be read.
bool sameBytes(const std::string& a, const std::string& b)
{
    std::string problem;
    const tovikPlatform::FileHandle first = tovikOpenRegularFile(a, problem);
    if (first == tovikPlatform::kNoFile)
        return false;
    const tovikPlatform::FileHandle second = tovikOpenRegularFile(b, problem);
    int error = 0;
    bool same = second != tovikPlatform::kNoFile && tovikPlatform::fileSize(first) == tovikPlatform::fileSize(second);
    std::vector<char> one(std::size_t(1) << 16), other(one.size());
    for (std::uint64_t offset = 0; same;) {
        const long long got = tovikPlatform::readAt(first, one.data(), one.size(), offset, error);
        const long long gotOther = tovikPlatform::readAt(second, other.data(), other.size(), offset, error);
        same = got >= 0 && got == gotOther && std::memcmp(one.data(), other.data(), std::size_t(got)) == 0;
        if (got <= 0)
            break;
        offset += std::uint64_t(got);
    }
    tovikPlatform::closeFile(first, error);
    if (second != tovikPlatform::kNoFile)
        tovikPlatform::closeFile(second, error);
    return same;
}

// The decoded image of `file` (dimensions, pixel format and samples); false
// with `problem` when the file cannot be read.
bool decodedImage(const std::string& file, std::vector<char>& samples, std::string& layout, std::string& problem)
{
    gdcm::ImageReader reader;
    bool complete = false;
    if (!tovikReadDicomImageSafely(file, reader, complete, problem))
        return false;
    const gdcm::Image& image = reader.GetImage();
    const unsigned int* dimensions = image.GetDimensions();
    std::ostringstream text;
    text << image.GetNumberOfDimensions() << ' ' << dimensions[0] << ' ' << dimensions[1] << ' '
         << (image.GetNumberOfDimensions() > 2 ? dimensions[2] : 1) << ' ' << image.GetPixelFormat();
    layout = text.str();
    samples.resize(image.GetBufferLength());
    if (!image.GetBuffer(samples.data())) {
        problem = "its pixel data cannot be decoded";
        return false;
    }
    return true;
}

// The meta group names a storage class that holds no image (a DICOMDIR, a
// report): a damaged file of that kind is no missing slice.
bool namesNoImage(const tovikDicomFileCheck& check)
{
    bool present = false;
    const std::string sopClass = textValue(check, 0x00020002u, present);
    if (sopClass.empty())
        return false;
    const gdcm::MediaStorage::MSType type = gdcm::MediaStorage::GetMSType(sopClass.c_str());
    return type != gdcm::MediaStorage::MS_END && !gdcm::MediaStorage::IsImage(type);
}

// A sound data set of an image storage class (by its SOP Class UID, else
// its meta group's) without Rows and without Pixel Data: an image file cut
// where one element ends and the next would start.
bool cutAtAnElement(const tovikDicomFileCheck& check)
{
    if (check.present.count(0x00280010u) || check.present.count(0x7fe00010u) || check.present.count(0x7fe00008u)
        || check.present.count(0x7fe00009u))
        return false;
    bool present = false;
    std::string sopClass = textValue(check, 0x00080016u, present);
    if (sopClass.empty())
        sopClass = textValue(check, 0x00020002u, present);
    if (sopClass.empty())
        return false;
    const gdcm::MediaStorage::MSType type = gdcm::MediaStorage::GetMSType(sopClass.c_str());
    return type != gdcm::MediaStorage::MS_END && gdcm::MediaStorage::IsImage(type);
}

// The first bytes of a file that is no sound data set tell that it was a
// DICOM file before it was cut or damaged, whatever its preamble holds
// (zeros, or the bytes GE and others write there): shorter than the
// preamble and "DICM" (empty, or cut before its data set could show), or
// "DICM" after the preamble, or in its place other bytes followed by a meta
// group element. A short file of text lines (printable characters, ending
// in a line end) is a note beside the images, and a longer file without
// any of these (an index, a text, a picture) was no DICOM file.
bool cutDicomFile(const std::string& name)
{
    std::string problem;
    const tovikPlatform::FileHandle file = tovikOpenRegularFile(name, problem);
    if (file == tovikPlatform::kNoFile)
        return false;
    unsigned char head[138] = {};
    int error = 0;
    const long long got = tovikPlatform::readAt(file, head, sizeof head, 0, error);
    tovikPlatform::closeFile(file, error);
    if (got < 0)
        return false;
    if (got < 132) {
        const bool text = got > 0 && head[got - 1] == '\n' && std::all_of(head, head + got, [](unsigned char c) {
                              return (c >= 0x20 && c < 0x7f) || c == '\t' || c == '\r' || c == '\n';
                          });
        return !text;
    }
    if (std::memcmp(head + 128, "DICM", 4) == 0)
        return true;
    const auto letter = [](unsigned char c) { return c >= 'A' && c <= 'Z'; };
    return got == 138 && head[132] == 0x02 && head[133] == 0x00 && letter(head[136]) && letter(head[137]);
}

// "20220407" as 2022-04-07 and "150138.003" as 15:01:38; other values as
// they stand.
std::string dateAndTime(const std::string& date, const std::string& time)
{
    const auto digits = [](const std::string& text, std::size_t count) {
        return text.size() >= count && std::all_of(text.begin(), text.begin() + std::ptrdiff_t(count), [](char c) {
                   return c >= '0' && c <= '9';
               });
    };
    std::string when = date.size() == 8 && digits(date, 8)
        ? date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2)
        : date;
    std::string clock = time;
    if (digits(time, 6))
        clock = time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 2);
    else if (digits(time, 4))
        clock = time.substr(0, 2) + ":" + time.substr(2, 2);
    if (!clock.empty())
        when += (when.empty() ? "" : " ") + clock;
    return when;
}

// Each series' study in words, when the series are of several studies;
// studies that would read alike carry their Study Instance UID.
void nameStudies(std::vector<tovikDicomSeriesSummary>& summaries)
{
    std::map<std::string, std::string> wordsOf; // study UID -> words
    for (const tovikDicomSeriesSummary& s : summaries) {
        std::string text = "study";
        if (!s.studyDescription.empty())
            text += " \"" + s.studyDescription + "\"";
        const std::string when = dateAndTime(s.studyDate, s.studyTime);
        if (!when.empty())
            text += " of " + when;
        wordsOf.emplace(s.studyUID, text);
    }
    if (wordsOf.size() < 2)
        return;
    std::map<std::string, std::size_t> alike;
    for (const auto& [uid, text] : wordsOf)
        ++alike[text];
    for (tovikDicomSeriesSummary& s : summaries) {
        s.study = wordsOf[s.studyUID];
        if (alike[s.study] > 1)
            s.study += s.studyUID.empty() ? " (no Study Instance UID)" : " (Study Instance UID " + s.studyUID + ")";
    }
}
} // namespace

tovikDicomSeries findDicomSeries(const std::string& folder)
{
    tovikDicomSeries series;
    const std::vector<std::string> listed = listDicomFolder(folder);
    series.filesListed = listed.size();

    // UID -> its files in listing order.
    std::map<std::string, std::vector<Member>> bySeries;
    std::map<std::string, tovikDicomSeriesSummary> summaries;
    // Damaged files by the series their header names, as far as it was read.
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> damaged;
    for (const std::string& name : listed) {
        const tovikDicomFileCheck check = checkDicomHeader(name);
        if (!check.wellFormed) {
            bool present = false;
            const std::string uid = textValue(check, 0x0020000eu, present);
            if (check.unopened)
                series.unreadable.push_back({name, check.problem});
            else if (!uid.empty())
                damaged.push_back({uid, {name, check.problem}});
            else if ((!check.present.empty() || check.shortValues.count(0x00020010u) || check.metaGroup
                      || cutDicomFile(name))
                     && !namesNoImage(check))
                // A DICOM file cut or damaged before its series: any
                // series' file, the chosen one's included.
                series.passedOver.push_back({name, check.problem});
            continue;
        }
        bool present = false;
        const std::string uid = textValue(check, 0x0020000eu, present);
        if (cutAtAnElement(check)) {
            // Sound as far as it goes, but its image is gone: a file cut
            // between two elements.
            const std::string problem = "the file ends before its Rows and Pixel Data";
            if (!uid.empty())
                damaged.push_back({uid, {name, problem}});
            else
                series.passedOver.push_back({name, problem});
            continue;
        }
        if (uid.empty())
            continue;
        // An object without Rows holds no image.
        if (!check.present.count(0x00280010u))
            continue;
        const std::string sopClass = textValue(check, 0x00080016u, present);
        if (present) {
            const gdcm::MediaStorage::MSType type = gdcm::MediaStorage::GetMSType(sopClass.c_str());
            if (type != gdcm::MediaStorage::MS_END && !gdcm::MediaStorage::IsImage(type))
                continue;
        }
        Member member{name,
                      tovikDicomProcessor::sliceOrderKeys(sortKeys(check)),
                      decimalsOf(check, 0x00200037u),
                      textValue(check, 0x00180086u, present),
                      textValue(check, 0x00080008u, present),
                      check.frames(),
                      textValue(check, 0x00080018u, present),
                      decimalsOf(check, 0x00280030u)};
        check.unsignedShort(0x00280011u, member.columns);
        check.unsignedShort(0x00280010u, member.rows);
        const std::vector<double> slope = decimalsOf(check, 0x00281053u);
        const std::vector<double> intercept = decimalsOf(check, 0x00281052u);
        if (!slope.empty())
            member.slope = slope.front();
        if (!intercept.empty())
            member.intercept = intercept.front();
        bySeries[uid].push_back(member);
        tovikDicomSeriesSummary& summary = summaries[uid];
        if (summary.files++ == 0) {
            summary.uid = uid;
            summary.number = textValue(check, 0x00200011u, present);
            summary.description = textValue(check, 0x0008103eu, present);
            summary.modality = textValue(check, 0x00080060u, present);
            summary.studyUID = textValue(check, 0x0020000du, present);
            summary.studyDescription = textValue(check, 0x00081030u, present);
            summary.studyDate = textValue(check, 0x00080020u, present);
            summary.studyTime = textValue(check, 0x00080030u, present);
        }
    }
    series.seriesFound = bySeries.size();
    if (bySeries.empty())
        return series;
    const auto bySliceOrder
        = [](const Member& a, const Member& b) { return tovikDicomProcessor::compareSliceOrder(a.keys, b.keys) < 0; };
    for (auto& [uid, members] : bySeries) {
        std::stable_sort(members.begin(), members.end(), bySliceOrder);
        // A copy of a file beside it is no second slice.
        const std::vector<Member> images = imagesOf(members).firsts;
        tovikDicomSeriesSummary& summary = summaries[uid];
        summary.formsVolume = formVolume(images);
        summary.formsCompleteVolume = summary.formsVolume && stacksWhole(images);
        summary.oneMultiFrameFile = members.size() == 1 && members.front().frames > 1
            && members.front().imageType.find("LOCALIZER") == std::string::npos;
        series.summaries.push_back(summary);
    }
    nameStudies(series.summaries);
    // The first series that forms a complete volume, else the first that
    // forms a volume, else the first of one multi-frame file, else the first
    // (the map is in UID order).
    const auto first = [&](bool (*wanted)(const tovikDicomSeriesSummary&)) {
        return std::find_if(series.summaries.begin(), series.summaries.end(), wanted);
    };
    auto chosen = first([](const tovikDicomSeriesSummary& s) { return s.formsCompleteVolume; });
    if (chosen == series.summaries.end())
        chosen = first([](const tovikDicomSeriesSummary& s) { return s.formsVolume; });
    if (chosen == series.summaries.end())
        chosen = first([](const tovikDicomSeriesSummary& s) { return s.oneMultiFrameFile; });
    if (chosen == series.summaries.end())
        chosen = series.summaries.begin();
    series.chosen = *chosen;
    series.seriesUID = chosen->uid;
    for (const auto& [uid, file] : damaged)
        if (uid == series.seriesUID)
            series.unreadable.push_back(file);

    // The chosen series' files that repeat an image, compared whole: the
    // same bytes, else the same decoded pixels and rescale, make a copy.
    const std::vector<Member>& members = bySeries[series.seriesUID];
    const Images images = imagesOf(members);
    for (const auto& [repeat, original] : images.repeats) {
        const Member& copy = members[repeat];
        const Member& kept = members[original];
        std::string difference;
        if (!sameBytes(kept.file, copy.file)) {
            std::vector<char> keptSamples, copySamples;
            std::string keptLayout, copyLayout, problem;
            if (!decodedImage(kept.file, keptSamples, keptLayout, problem)) {
                series.unreadable.push_back({kept.file, problem});
                continue;
            }
            if (!decodedImage(copy.file, copySamples, copyLayout, problem)) {
                series.unreadable.push_back({copy.file, problem});
                continue;
            }
            if (keptLayout != copyLayout || keptSamples != copySamples)
                difference = "other pixels";
            else if (kept.slope != copy.slope || kept.intercept != copy.intercept)
                difference = "another rescale";
        }
        if (difference.empty())
            series.copies.push_back({copy.file, kept.file});
        else
            series.differing.push_back({kept.file, copy.file, kept.sopInstanceUID, difference});
    }
    std::map<std::string, std::size_t> filesOfUID;
    for (const Member& member : images.firsts)
        if (!member.sopInstanceUID.empty())
            ++filesOfUID[member.sopInstanceUID];
    for (const Member& member : images.firsts) {
        if (!member.sopInstanceUID.empty() && filesOfUID[member.sopInstanceUID] > 1)
            ++series.sharingUID;
        series.files.push_back(member.file);
        series.positions.push_back(member.keys.hasPosition
                                       ? std::vector<double>(member.keys.position, member.keys.position + 3)
                                       : std::vector<double>());
        series.orientations.push_back(member.orientation);
        series.echoNumbers.push_back(member.echoNumber);
        series.imageTypes.push_back(member.imageType);
    }
    return series;
}
