#include "tovikDicomSeries.h"

#include "tovikDicomElement.h"
#include "tovikDicomFileCheck.h"
#include "tovikDicomProcessor.h"

#include <gdcmDataElement.h>
#include <gdcmDataSet.h>
#include <gdcmMediaStorage.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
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

tovikDicomSeries findDicomSeries(const std::string& folder)
{
    tovikDicomSeries series;
    const std::vector<std::string> listed = listDicomFolder(folder);
    series.filesListed = listed.size();

    struct Member {
        std::string file;
        tovikDicomProcessor::SliceOrderKeys keys;
    };
    // UID -> its files in listing order.
    std::map<std::string, std::vector<Member>> bySeries;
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
            else if (!check.present.empty() || check.shortValues.count(0x00020010u))
                // DICOM elements before the damage, but no series: any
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
        bySeries[uid].push_back(Member{name, tovikDicomProcessor::sliceOrderKeys(sortKeys(check))});
    }
    series.seriesFound = bySeries.size();
    if (bySeries.empty())
        return series;
    series.seriesUID = bySeries.begin()->first;
    for (const auto& [uid, file] : damaged)
        if (uid == series.seriesUID)
            series.unreadable.push_back(file);
    std::vector<Member>& members = bySeries.begin()->second;
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return tovikDicomProcessor::sortFunc(a.keys, b.keys); });
    for (const Member& member : members)
        series.files.push_back(member.file);
    return series;
}
