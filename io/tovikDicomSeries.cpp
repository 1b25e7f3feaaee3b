/*
 * Picks one image series out of a folder searched recursively. The files that pass checkDicomFile
 * are scanned for three tags, those that can hold an image are grouped by series UID, and the
 * group whose UID sorts first is returned along with the counts of files and series.
 */
#include "tovikDicomSeries.h"

#include "tovikDicomElement.h"
#include "tovikDicomFileCheck.h"

#include <gdcmDirectory.h>
#include <gdcmMediaStorage.h>
#include <gdcmScanner.h>

#include <map>

tovikDicomSeries findDicomSeries(const std::string& folder)
{
    tovikDicomSeries series;
    gdcm::Directory directory;
    series.filesListed = directory.Load(folder, true);
    const gdcm::Directory::FilenamesType& listed = directory.GetFilenames();
    series.filesListed = listed.size();
    if (listed.empty())
        return series;

    const gdcm::Tag seriesTag(0x0020, 0x000e);
    const gdcm::Tag sopClassTag(0x0008, 0x0016);
    const gdcm::Tag rowsTag(0x0028, 0x0010);
    gdcm::Scanner scanner;
    scanner.AddTag(seriesTag);
    scanner.AddTag(sopClassTag);
    scanner.AddTag(rowsTag);
    // GDCM's scanner asserts on some malformed files: it sees only files
    // whose structure is sound.
    gdcm::Directory::FilenamesType sound;
    for (const std::string& name : listed)
        if (checkDicomFile(name).wellFormed)
            sound.push_back(name);
    scanner.Scan(sound);

    // UID -> its files in listing order.
    std::map<std::string, std::vector<std::string>> bySeries;
    for (const std::string& name : listed) {
        // Files left out of the scan have no key, so walking the full listing still skips the
        // malformed ones.
        if (!scanner.IsKey(name.c_str()))
            continue;
        const char* uidValue = scanner.GetValue(name.c_str(), seriesTag);
        if (!uidValue)
            continue;
        const std::string uid = tovikDicomElement::stripPadding(uidValue);
        if (uid.empty())
            continue;
        // An object without Rows holds no image.
        if (!scanner.GetValue(name.c_str(), rowsTag))
            continue;
        const char* sopClass = scanner.GetValue(name.c_str(), sopClassTag);
        if (sopClass) {
            const std::string sopClassUID = tovikDicomElement::stripPadding(sopClass);
            const gdcm::MediaStorage::MSType type = gdcm::MediaStorage::GetMSType(sopClassUID.c_str());
            // Only a recognised class that is not an image is dropped. MS_END means GDCM does not
            // know the UID; such a file stays, as does one with no SOP class.
            if (type != gdcm::MediaStorage::MS_END && !gdcm::MediaStorage::IsImage(type))
                continue;
        }
        bySeries[uid].push_back(name);
    }
    series.seriesFound = bySeries.size();
    if (!bySeries.empty()) {
        // The map orders UIDs as text, so 1.2.10 comes before 1.2.9. The choice does not depend on
        // listing order or on how many files a series has.
        series.seriesUID = bySeries.begin()->first;
        series.files = bySeries.begin()->second;
    }
    return series;
}
