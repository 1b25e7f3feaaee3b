#include "tovikDicomModule.h"

#include "tovikDicomModuleEntry.h"
#include "tovikImportProgress.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

std::string& moduleFile()
{
    static std::string file = TOVIK_DICOM_MODULE_FILE;
    return file;
}

// Found once; a module that could not be loaded is tried again at the next
// open (the user may have put it back).
tovikDicomModuleImportFunction g_entry = nullptr;

tovikDicomModuleImportFunction loadEntry()
{
    if (g_entry)
        return g_entry;
    const std::string& file = moduleFile();
    // By its full path, so that no search path decides which file is loaded.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw std::runtime_error("tovikDicomModule::load -> The DICOM import (" + file
                                 + ") could not be loaded: " + (why ? why : "no reason given") + ".");
    }
    auto* entry = reinterpret_cast<tovikDicomModuleImportFunction>(dlsym(handle, TOVIK_DICOM_MODULE_ENTRY));
    if (!entry) {
        dlclose(handle);
        throw std::runtime_error("tovikDicomModule::load -> The DICOM import (" + file + ") has no "
                                 + TOVIK_DICOM_MODULE_ENTRY + ".");
    }
    // Never closed: the volumes it makes use its code.
    g_entry = entry;
    return g_entry;
}

void handOnProgress(const char* text, float value)
{
    publishImportProgress(text ? text : "", value);
}

} // namespace

tovikAcquisition* tovikImportDicomThroughModule(const std::string& path)
{
    const tovikDicomModuleImportFunction entry = loadEntry();
    tovikAcquisition* volume = nullptr;
    char* error = nullptr;
    const int result = entry(path.c_str(), &handOnProgress, &volume, &error);
    const std::unique_ptr<char, decltype(&std::free)> text(error, &std::free);
    if (result != 0)
        throw std::runtime_error(text ? text.get() : "tovikDicomModule::import -> The import failed.");
    return volume;
}

void tovikSetDicomModuleFile(const std::string& file)
{
    moduleFile() = file;
    // The next open loads this file; a module loaded before stays mapped,
    // as the volumes it made use its code.
    g_entry = nullptr;
}

std::string tovikDicomModuleFile()
{
    return moduleFile();
}
