#include "tovikDicomSeries.h"

#include "tovikDicomElement.h"
#include "tovikDicomFileCheck.h"
#include "tovikDicomProcessor.h"

#include <gdcmDataElement.h>
#include <gdcmDataSet.h>
#include <gdcmMediaStorage.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <map>
#include <set>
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

// The first bytes of a file tell that it was a DICOM file before it was cut:
// nothing at all, a preamble of zeros cut short, or "DICM" after it.
bool cutDicomFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    char head[132] = {};
    in.read(head, sizeof head);
    const std::streamsize got = in.gcount();
    if (got == 0)
        return true;
    if (got == 132)
        return std::memcmp(head + 128, "DICM", 4) == 0;
    return std::all_of(head, head + std::min<std::streamsize>(got, 128), [](char c) { return c == 0; })
        && (got <= 128 || std::memcmp(head + 128, "DICM", std::size_t(got - 128)) == 0);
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
                      check.frames()};
        bySeries[uid].push_back(member);
        tovikDicomSeriesSummary& summary = summaries[uid];
        if (summary.files++ == 0) {
            summary.uid = uid;
            summary.number = textValue(check, 0x00200011u, present);
            summary.description = textValue(check, 0x0008103eu, present);
            summary.modality = textValue(check, 0x00080060u, present);
        }
    }
    series.seriesFound = bySeries.size();
    if (bySeries.empty())
        return series;
    for (auto& [uid, members] : bySeries) {
        tovikDicomSeriesSummary& summary = summaries[uid];
        summary.formsVolume = formVolume(members);
        summary.oneMultiFrameFile = members.size() == 1 && members.front().frames > 1
            && members.front().imageType.find("LOCALIZER") == std::string::npos;
        series.summaries.push_back(summary);
    }
    // The first series that forms a volume, else the first of one
    // multi-frame file, else the first (the map is in UID order).
    auto chosen = std::find_if(series.summaries.begin(), series.summaries.end(),
                               [](const tovikDicomSeriesSummary& s) { return s.formsVolume; });
    if (chosen == series.summaries.end())
        chosen = std::find_if(series.summaries.begin(), series.summaries.end(),
                              [](const tovikDicomSeriesSummary& s) { return s.oneMultiFrameFile; });
    if (chosen == series.summaries.end())
        chosen = series.summaries.begin();
    series.chosen = *chosen;
    series.seriesUID = chosen->uid;
    for (const auto& [uid, file] : damaged)
        if (uid == series.seriesUID)
            series.unreadable.push_back(file);
    std::vector<Member>& members = bySeries[series.seriesUID];
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        return tovikDicomProcessor::compareSliceOrder(a.keys, b.keys) < 0;
    });
    for (const Member& member : members) {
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
