/*
 * Turns image files into open studies, fuses two of them into registrations, and frees both. A
 * load runs from readVolume to openStudy, which checks the volume, gives it an id, has its
 * textures and renderers made, lists the entry and then asks for its window. That id is the key of
 * the study's textures, so it is set before any texture is described and used again when they are
 * removed. Each step that fails while a study opens undoes its own work and throws on.
 * Registration entries borrow the volumes of their studies and must be released before them.
 */
#include "ModelAcquisitionSet.h"

#include "DicomFileLoader3DAcquisition.h"
#include "NiftiFileLoader3DAcquisition.h"
#include "RendererFactory.h"
#include "WindowRegistry.h"
#include "equalizeHistogram.h"
#include "tovikVolumeHistogram.h"
#include "tovikAbstractRender.h"
#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikRenderRegistration2D.h"
#include "tovikRenderRegistration3D.h"
#include "tovikRendererType.h"
#include "tovikTextureManager.h"
#include "tovikTransferFunction.h"
#include "tovikTransferFunctionCurves.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace {

const char* const kTooManyStudies = "This version only supports simultaneous studies of two modalities.";
// Shared by the code that throws it and by plainReason, which strips it; the two must stay the
// same text.
const char* const kNiftiRefusal = "Can't handle this file!";

// The text from its first non-blank character at or after `at`.
std::string fromNonBlank(const std::string& text, std::size_t at)
{
    // An `at` at or past the end finds nothing and gives an empty text, so callers need no length
    // check.
    const std::size_t first = text.find_first_not_of(' ', at);
    return first == std::string::npos ? std::string() : text.substr(first);
}

// An error text without its leading "Class::operation -> " parts (any number
// of them, with arrows of any length) and without the generic NIfTI refusal:
// the reason itself, as a sentence.
std::string plainReason(std::string text)
{
    // Blank is absent from this set, so a prefix with a space in it counts as prose and is kept.
    static const char* const nameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_:";
    // "ModelAcquisitionSet::loadNiftiFile -> Can't handle this file! bad header" loses its prefix
    // in the first round, finds no arrow in the second, then loses the refusal and ends as "Bad
    // header.". Each round that continues shortens the text, so the loop ends.
    for (;;) {
        const std::size_t arrow = text.find(" -");
        if (arrow == std::string::npos)
            break;
        const std::string name = text.substr(0, arrow);
        std::size_t end = arrow + 2;
        while (end < text.size() && text[end] == '-')
            ++end;
        // A prefix is cut when it holds "::", has nothing but name characters and its dashes run
        // into a '>'. A reason such as "found 3 - expected 4" fails the first test and stays
        // whole.
        if (name.find("::") == std::string::npos || name.find_first_not_of(nameCharacters) != std::string::npos
            || end >= text.size() || text[end] != '>')
            break;
        while (end < text.size() && text[end] == '>')
            ++end;
        text = fromNonBlank(text, end);
    }
    // A text that was nothing but the refusal becomes empty here, and describeLoadFailure then
    // puts its own sentence in its place.
    if (text.compare(0, std::strlen(kNiftiRefusal), kNiftiRefusal) == 0)
        text = fromNonBlank(text, std::strlen(kNiftiRefusal));
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = char(text[0] - 'a' + 'A');
    // A reason that ends in blanks ends its sentence before them.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
        text.pop_back();
    if (!text.empty() && text.back() != '.' && text.back() != '!')
        text += '.';
    return text;
}

bool isStudyType(AcquisitionType type)
{
    return type == MRI_T1_T2_ACQUISITION || type == PET_ACQUISITION || type == CT_ACQUISITION;
}

// The order the main window expects of a study's and of a registration's
// renderers: 3D, sagittal, coronal, axial.
const int kStudyRendererTypes[4] = {TOVIK_RENDERER_3D_GL_330_CORE_FLINDO, TOVIK_RENDERER_2D_SAGITTAL_GL_330_CORE,
                                    TOVIK_RENDERER_2D_CORONAL_GL_330_CORE, TOVIK_RENDERER_2D_AXIAL_GL_330_CORE};
const int kRegistrationRendererTypes[4]
    = {TOVIK_RENDERER_REGISTRATION_3D_GL_330_CORE, TOVIK_RENDERER_REGISTRATION_2D_SAGITTAL_GL_330_CORE,
       TOVIK_RENDERER_REGISTRATION_2D_CORONAL_GL_330_CORE, TOVIK_RENDERER_REGISTRATION_2D_AXIAL_GL_330_CORE};

} // namespace

ModelAcquisitionSet* ModelAcquisitionSet::instance()
{
    // Made on the first call and never deleted, so the entries are freed by closeStudies and not
    // by a destructor at exit.
    static ModelAcquisitionSet* const model = new ModelAcquisitionSet;
    return model;
}

tovikStudyId ModelAcquisitionSet::idCounter = 0;

tovikStudyId ModelAcquisitionSet::takeStudyId()
{
    // Ids run from 0 to kStudyIdCount - 1 and then start again at 0. An opening that fails after
    // this point has still used up its id.
    const tovikStudyId id = idCounter;
    idCounter = tovikStudyId((idCounter + 1) % kStudyIdCount);
    return id;
}

ModelAcquisition* ModelAcquisitionSet::getEntry(int index) const
{
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. Indices count studies and registrations together, in list order.
    if (index < 0 || std::size_t(index) >= entries.size())
        return nullptr;
    return entries[std::size_t(index)];
}

int ModelAcquisitionSet::countStudies() const
{
    int count = 0;
    // Registrations have no volume and are passed over, so they don't use up the study limit.
    for (const ModelAcquisition* entry : entries)
        if (entry->acquisition != nullptr)
            ++count;
    return count;
}

void ModelAcquisitionSet::loadAcquisition(const std::string& path, bool isNifti)
{
    // Refused before the import, which can take long on a folder.
    if (countStudies() >= kMaxStudies)
        throw std::runtime_error(std::string("ModelAcquisitionSet::loadAcquisition -> ") + kTooManyStudies);

    // openStudy takes the volume over at once, so nothing is left to free here if it throws.
    openStudy(readVolume(path, isNifti));
}

// Leaves the entries alone and hands the new volume to the caller, who owns it until openStudy
// takes it. A loader's null result becomes an exception, so the returned pointer is never null.
tovikAcquisition* ModelAcquisitionSet::readVolume(const std::string& path, bool isNifti,
                                                  const tovikImportProgressReceiver& progress)
{
    tovikAcquisition* volume = nullptr;
    if (isNifti) {
        NiftiFileLoader3DAcquisition loader(progress);
        std::string reason;
        // The loader fills `reason` when it can; it is added after the refusal so that plainReason
        // can later show it alone.
        volume = loader.loadImage(path, reason);
        if (volume == nullptr)
            throw std::runtime_error("ModelAcquisitionSet::loadNiftiFile -> " + std::string(kNiftiRefusal)
                                     + (reason.empty() ? std::string() : " " + reason));
    } else {
        DicomFileLoader3DAcquisition loader(path, progress);
        volume = loader.loadImage();
        if (volume == nullptr)
            throw std::runtime_error("ModelAcquisitionSet::loadDicomFile -> Can't handle this file!");
    }
    std::cout << "fim leitura!" << std::endl;
    return volume;
}

std::string ModelAcquisitionSet::describeLoadFailure(const std::string& path, const std::string& what, Source source)
{
    // The exception text serves as the reason once its technical parts are gone; a fixed sentence
    // on what the chosen button reads follows it.
    std::string reason = plainReason(what);
    if (reason.empty())
        reason = "The import gave no reason.";
    const char* reads = source == Source::Nifti
        ? "The NIfTI button reads uncompressed NIfTI-1 files (.nii, or .hdr with its .img) and Analyze 7.5 pairs that "
          "hold one 3-D volume of 8-, 16- or 32-bit integers or 32-bit floats."
        : source == Source::DicomFile
        ? "Open File reads one DICOM image file of modality MR, NM, PT or CT; NIfTI and Analyze files open through "
          "the NIfTI button."
        : "Open Directory reads one series of DICOM image files of modality MR, NM, PT or CT from the folder and the "
          "folders below it.";
    return std::string(source == Source::DicomFolder ? "The folder " : "The file ") + path + " could not be opened.\n\n"
        + reason + "\n\n" + reads;
}

void ModelAcquisitionSet::openStudy(tovikAcquisition* volume)
{
    // Ownership starts here: every throw up to the release below deletes the volume, the refusals
    // included.
    std::unique_ptr<tovikAcquisition> owned(volume);
    if (!owned)
        throw std::invalid_argument("ModelAcquisitionSet::openStudy -> No volume!");
    // A volume of another kind has no views to show it in; saying so keeps
    // the user from waiting for a tab that never comes.
    if (!isStudyType(owned->type))
        throw std::runtime_error("ModelAcquisitionSet::openStudy -> Only MR, PET and CT volumes can be opened (type "
                                 + std::to_string(int(owned->type)) + ")!");
    const int dims[3] = {owned->getDimensions(0), owned->getDimensions(1), owned->getDimensions(2)};
    // A limit of 0 or less turns this check off. With a limit of 2048, a volume of 512 x 512 x
    // 2049 is refused for its third side alone.
    if (maxVolumeSide > 0 && (dims[0] > maxVolumeSide || dims[1] > maxVolumeSide || dims[2] > maxVolumeSide))
        throw std::runtime_error("ModelAcquisitionSet::openStudy -> The volume of " + std::to_string(dims[0]) + " x "
                                 + std::to_string(dims[1]) + " x " + std::to_string(dims[2])
                                 + " voxels is larger than this graphics driver can show: at most "
                                 + std::to_string(maxVolumeSide) + " voxels along each side.");
    // Counted again because loadAcquisition's test came before the import, and this function also
    // accepts a volume read separately.
    if (countStudies() >= kMaxStudies)
        throw std::runtime_error(std::string("ModelAcquisitionSet::openStudy -> ") + kTooManyStudies);

    // Must come before createStudyEntry, which files the textures under this id.
    owned->id = takeStudyId();

    // The level below which the views leave the background out: the noise
    // floor of a noisy background, 0 for a clean one. One count of the
    // samples' values serves it and the equalisation, where both count the
    // same samples.
    const std::size_t samples = std::size_t(dims[0]) * dims[1] * dims[2];
    // Stays empty when the samples can't be counted as one full block; the empty vector later
    // tells createStudyEntry to let the equalisation do its own count.
    std::vector<std::int64_t> counts;
    // The data size must be exactly two per voxel: 256 x 256 x 100 gives 6553600 samples and needs
    // a size of 13107200.
    if (owned->getData() != nullptr && owned->getDataSize() / 2 == samples) {
        counts = countSampleValues(owned->getData(), samples);
        owned->setNoiseThreshold(
            tovikVolumeHistogram::noiseFloor(std::vector<double>(counts.begin(), counts.end()), *owned));
    } else {
        owned->setNoiseThreshold(tovikVolumeHistogram::noiseFloor(*owned));
    }
    // If this throws, the entry's parts are already undone and `owned` still deletes the volume,
    // so nothing is freed twice.
    ModelAcquisition* entry = createStudyEntry(owned.get(), counts.empty() ? nullptr : &counts);
    owned.release(); // the entry holds it now
    std::cout << "createAcquisitionWindow" << std::endl;
    try {
        // Listed before the window is made, so the entry can already be found by index while its
        // tab is being built.
        entries.push_back(entry);
    } catch (...) {
        releaseEntry(entry);
        throw;
    }
    try {
        WindowRegistry::instance()->createNewWindow(entry->renderers);
    } catch (...) {
        // The window took out what it had made of the tab: the study goes
        // whole, its textures with it, and the entries stay the tabs.
        entries.pop_back();
        releaseEntry(entry);
        throw;
    }
    std::cout << "createNewWindow" << std::endl;
}

// Builds the textures first, as they also create the transfer function that each renderer is
// given. On failure the volume is handed back without its table, on success the entry owns it.
ModelAcquisition* ModelAcquisitionSet::createStudyEntry(tovikAcquisition* volume,
                                                        const std::vector<std::int64_t>* counts)
{
    auto entry = std::make_unique<ModelAcquisition>();
    entry->acquisition = volume;
    try {
        setupStudyTextures(entry.get(), counts);
        RendererFactory factory;
        // With the room taken beforehand, push_back below can't fail on memory and lose a renderer
        // just created.
        entry->renderers.reserve(std::size(kStudyRendererTypes));
        for (int type : kStudyRendererTypes) {
            tovikAbstractRender* renderer = factory.createRenderer(type);
            if (renderer == nullptr)
                throw std::logic_error("ModelAcquisitionSet::createStudyEntry -> No renderer of type "
                                       + std::to_string(type) + "!");
            renderer->setAcquisition(volume);
            renderer->setTransferFunction(entry->transferFunction);
            entry->renderers.push_back(renderer);
        }
    } catch (...) {
        // What was made for the volume goes; the volume stays the caller's.
        tovikTextureManager::instance().removeTextures(volume->id);
        for (tovikAbstractRender* renderer : entry->renderers)
            RendererFactory::destroyRenderer(renderer);
        delete entry->transferFunction;
        // The shared pointer may by now belong to another study, so it is cleared only when it
        // points at the table about to be deleted.
        if (tovikControl::volumeData == volume->equalizationTable)
            tovikControl::volumeData = nullptr;
        delete[] volume->equalizationTable;
        // The volume outlives this failure, so its pointer and size are reset to keep later code
        // from reading or freeing the table again.
        volume->equalizationTable = nullptr;
        volume->equalizationTableSize = 0;
        throw;
    }
    return entry.release();
}

// Makes the equalisation table and the default transfer function, stores each on its owner as soon
// as it exists so that the caller's cleanup finds it, and then describes both textures to the
// manager.
void ModelAcquisitionSet::setupStudyTextures(ModelAcquisition* entry, const std::vector<std::int64_t>* counts)
{
    tovikAcquisition* volume = entry->acquisition;
    const int umax = volume->getUMax();
    const int bits = volume->getBitsAllocated();
    const int dimX = volume->getDimensions(0), dimY = volume->getDimensions(1), dimZ = volume->getDimensions(2);

    std::uint16_t* table = nullptr;
    // Both branches fill the same kind of table; given counts spare a second pass over the
    // samples.
    if (counts != nullptr)
        equalizeHistogramOfCounts(*counts, bits, umax, table);
    else
        equalizeHistogram(dimX, dimY, dimZ, volume->getData(), bits, umax, table);
    // A shared alias for the study set up last; the volume owns the table.
    tovikControl::volumeData = table;
    tovikControl::Umax = umax;
    volume->equalizationTable = table;
    // Values run from 0 to umax inclusive, so a umax of 4095 makes a table of 4096 entries.
    volume->equalizationTableSize = std::uint32_t(umax) + 1;

    int size = 0;
    unsigned char* ramp = nullptr;
    // The length is two to the power of the allocated bits: 12 bits give 4096 steps.
    createDefaultTransferFunction(4, 0, int(std::pow(2.0, bits)), &size, &ramp, std::uint16_t(bits));
    entry->transferFunction = new tovikTransferFunction(ramp, std::uint16_t(size), 3);

    tovikTextureManager& textures = tovikTextureManager::instance();
    const tovikStudyId id = volume->id;
    // The default ramp is described with one channel per entry, whereas setTransferFunction later
    // describes four-channel tables under the same id.
    textures.setTransferFunctionData(id, GL_RGBA8, size, GL_RED, GL_UNSIGNED_BYTE, ramp, 1);
    // The equalised copy is not kept in the entry; it goes to the texture manager, and
    // removeTextures with this id is what lets it go.
    textures.setVolumeData(id, GL_R16, dimX, dimY, dimZ, GL_RED, GL_UNSIGNED_SHORT,
                           equalizeVolume(volume, table, volume->equalizationTableSize), 0);
}

unsigned short* ModelAcquisitionSet::equalizeVolume(const tovikAcquisition* volume, const unsigned short* table,
                                                    std::size_t tableSize)
{
    // The first factor is widened so that the product is formed in size_t; 2048 x 2048 x 2048
    // would overflow an int.
    const std::size_t count
        = std::size_t(volume->getDimensions(0)) * volume->getDimensions(1) * volume->getDimensions(2);
    // A block of the volume's size, written whole below.
    unsigned short* out = tovikAcquisition::newSamples(count);
    // Reads the volume's samples and writes to the new block, so the original values stay
    // available for measuring and display.
    equalizeSamples(volume->getData(), count, table, tableSize, out);
    return out;
}

bool ModelAcquisitionSet::setTransferFunction(int index, tovikTransferFunction* table)
{
    // The table is taken over on every path: when the answer is false it has been deleted, and the
    // caller must not use it again.
    std::unique_ptr<tovikTransferFunction> owned(table);
    ModelAcquisition* entry = getEntry(index);
    // A registration entry draws from its studies' tables and keeps none.
    if (entry == nullptr || entry->acquisition == nullptr || !owned)
        return false;
    // The new description replaces the pending one under the same key before
    // the old bytes go, so no upload can read freed memory.
    tovikTextureManager::instance().setTransferFunctionData(entry->acquisition->id, GL_RGBA32F, owned->getSize(),
                                                            GL_RGBA, GL_UNSIGNED_BYTE, owned->getData(), 1);
    delete entry->transferFunction;
    // The renderers were given the earlier table by createStudyEntry; this function changes the
    // entry and the texture and does not call them.
    entry->transferFunction = owned.release();
    return true;
}

// Frees an entry that is no longer listed, or never was. Renderers go first because they hold
// pointers to the volume and table, then the textures, which need the volume's id, and the volume
// after its table. A registration has just its renderers to free.
void ModelAcquisitionSet::releaseEntry(ModelAcquisition* entry)
{
    if (entry == nullptr)
        return;
    for (tovikAbstractRender* renderer : entry->renderers)
        RendererFactory::destroyRenderer(renderer);
    entry->renderers.clear();
    if (tovikAcquisition* volume = entry->acquisition) {
        // The equalised copy is the largest block a study holds after its
        // own samples: on the GPU, or still waiting for its upload.
        tovikTextureManager::instance().removeTextures(volume->id);
        // Cleared before the delete so that the shared pointer is not left on freed memory;
        // another study's table is left in place.
        if (tovikControl::volumeData == volume->equalizationTable)
            tovikControl::volumeData = nullptr;
        delete[] volume->equalizationTable;
        volume->equalizationTable = nullptr;
        delete volume;
    }
    delete entry->transferFunction;
    delete entry;
}

void ModelAcquisitionSet::discardEntry(ModelAcquisition* entry)
{
    // Only the address is compared, so an entry already discarded is not read and the call does
    // nothing.
    const auto found = std::find(entries.begin(), entries.end(), entry);
    if (found == entries.end())
        return;
    // Taken off the list before it is freed, so no lookup can return it half released. Later
    // entries move down: after discarding index 1, the former index 2 answers to 1.
    entries.erase(found);
    releaseEntry(entry);
}

void ModelAcquisitionSet::closeStudies()
{
    // Registration entries first: their renderers draw the studies' volumes.
    std::vector<ModelAcquisition*> closing;
    // The member list is empty from here on, so getEntry and countStudies see no entry while the
    // renderers are being destroyed.
    closing.swap(entries);
    // Study, study, registration becomes registration, study, study; entries of the same kind keep
    // their order.
    std::stable_partition(closing.begin(), closing.end(),
                          [](const ModelAcquisition* entry) { return entry->acquisition == nullptr; });
    for (ModelAcquisition* entry : closing)
        releaseEntry(entry);
}

// Checks both indices before making anything, then creates four renderers on the two borrowed
// volumes, lists the entry and opens its window. The entry's own volume and table stay null, which
// is how the rest of the class recognises a registration.
ModelAcquisition* ModelAcquisitionSet::buildRegistrationEntry(int referenceIndex, int floatingIndex,
                                                              RegistrationListener* listener,
                                                              const PreAlignmentOptions* options)
{
    const ModelAcquisition* reference = getEntry(referenceIndex);
    const ModelAcquisition* floating = getEntry(floatingIndex);
    // The same index twice is refused too, as is an index that leads to another registration.
    if (reference == nullptr || floating == nullptr || reference->acquisition == nullptr
        || floating->acquisition == nullptr || referenceIndex == floatingIndex)
        throw std::runtime_error("ModelAcquisitionSet::createRegistration -> A registration needs two studies!");

    auto entry = std::make_unique<ModelAcquisition>();
    RendererFactory factory;
    for (int type : kRegistrationRendererTypes) {
        tovikAbstractRender* renderer = factory.createRenderer(type);
        if (renderer == nullptr)
            throw std::runtime_error(
                "ModelAcquisitionSet::createRegistration -> This build has no registration views!");
        entry->renderers.push_back(renderer);
    }
    // The registration renderers take the reference and the floating volume
    // (setAcquisitions), and the 3D one the listener and the pre-alignment
    // record.
    for (tovikAbstractRender* renderer : entry->renderers) {
        // The type decides the cast: the 3D renderer is a different class from the three slice
        // renderers, and it alone receives the listener and options.
        if (renderer->getType() != TOVIK_RENDERER_REGISTRATION_3D_GL_330_CORE) {
            static_cast<tovikRenderRegistration2D*>(renderer)->setAcquisitions(reference->acquisition,
                                                                               floating->acquisition);
            continue;
        }
        auto* fused = static_cast<tovikRenderRegistration3D*>(renderer);
        fused->setAcquisitions(reference->acquisition, floating->acquisition);
        // Null when the call comes from createRegistrationView. The pointer is handed on and not
        // owned here, as is the options pointer.
        fused->setRegistrationListener(listener);
        fused->setPreAlignment(options);
    }

    entries.push_back(entry.release());
    WindowRegistry::instance()->createNewWindow(entries.back()->renderers);
    return entries.back();
}

void ModelAcquisitionSet::createRegistrationView(int referenceIndex, int floatingIndex)
{
    // Passes no listener and no options, and drops the returned pointer since the entry stays in
    // the list.
    buildRegistrationEntry(referenceIndex, floatingIndex, nullptr, nullptr);
}

ModelAcquisition* ModelAcquisitionSet::createRegistration(int referenceIndex, int floatingIndex,
                                                          RegistrationListener* listener,
                                                          const PreAlignmentOptions* options)
{
    // The returned entry still belongs to this set; a caller that gives up the registration passes
    // it to discardEntry and does not delete it.
    return buildRegistrationEntry(referenceIndex, floatingIndex, listener, options);
}
