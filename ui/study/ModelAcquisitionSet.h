#ifndef MODELACQUISITIONSET_H
#define MODELACQUISITIONSET_H

#include "ModelAcquisition.h"
#include "tovikImportProgress.h"
#include "tovikStudyId.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PreAlignmentOptions;
class RegistrationListener;
class tovikAbstractRender;
class tovikAcquisition;
class tovikTransferFunction;

// The study model: every study and registration entry opened in this run,
// in creation order. Entry i belongs to tab i of the main window's study tab
// widget: an entry is stored first and its tab is added right after it, so a
// raw tab index is also an entry index.
//
// The model makes the renderers, so it lives with the user interface rather
// than with the headless volume model. It holds no window: each new entry is
// announced through the window registry (WindowRegistry::createNewWindow),
// whose announcement the main window connects to its tab building
// (addStudyTab). At most two study entries and one registration
// entry are open at a time; studies are not closed one by one: closeStudies
// closes them all when their window goes. GUI thread only; needs no GL
// context (texture uploads wait for the first paint).
class ModelAcquisitionSet : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxStudies = 2;

    // The program's single instance, created empty on first use and never
    // destroyed.
    static ModelAcquisitionSet* instance();

    // A model of its own (the program uses instance()). The destructor
    // releases the list only: entries live until the process ends.
    ModelAcquisitionSet() = default;
    ~ModelAcquisitionSet() override = default;
    ModelAcquisitionSet(const ModelAcquisitionSet&) = delete;
    ModelAcquisitionSet& operator=(const ModelAcquisitionSet&) = delete;

    // Reads one volume (a NIfTI-1 or Analyze file when isNifti, else a DICOM
    // file or folder) and opens it as a study (openStudy). Throws
    // std::runtime_error, with nothing stored and no tab added, when two
    // studies are open already (checked before reading), when the NIfTI
    // import cannot read the file ("ModelAcquisitionSet::loadNiftiFile ->
    // Can't handle this file! " and the import's reason), with the DICOM
    // import's own text, or when openStudy refuses the volume. Throws
    // tovikMemoryRefusal (a std::bad_alloc), before the samples are read,
    // when the open would not fit the memory the process may still take
    // (tovikStudyMemory: the imports ask it once they know the grid).
    void loadAcquisition(const std::string& path, bool isNifti);
    // The reading half of loadAcquisition: the new volume (the caller's),
    // with its refusals thrown as loadAcquisition throws them. Touches no
    // state of the model, so it may run on any thread (the open actions run
    // it on one of its own and hand the volume to openStudy). The import
    // reports its progress to `progress` on the thread that calls it; what
    // that throws ends the read.
    static tovikAcquisition* readVolume(const std::string& path, bool isNifti,
                                        const tovikImportProgressReceiver& progress = {});

    // Takes the volume (never null) and, when it is MR, PET or CT, gives it
    // its study id (takeStudyId: the key of its textures, of its renderers'
    // checks and of the registration's reference and floating study), sets its
    // noise threshold to tovikVolumeHistogram::noiseFloor (the level the
    // study's tab starts its threshold at), stores its study entry and asks
    // the window registry for its tab (createNewWindow, once the entry is
    // stored: a receiver sees it as the last entry). Throws
    // std::runtime_error after releasing the volume when its type is another
    // one, when a side is longer than the largest 3D texture (see
    // setMaxVolumeSide) or when two studies are open already. Whatever
    // fails after the volume was taken (an allocation in the set-up, or the
    // window's tab) passes through with the study released whole, its
    // textures too: no entry is left without its tab.
    void openStudy(tovikAcquisition* volume);

    // The longest side, in voxels, of a volume the graphics driver can hold
    // as one 3D texture (GL_MAX_3D_TEXTURE_SIZE), told by the main window,
    // which has the GL context; 0, the start, checks nothing.
    void setMaxVolumeSide(int voxels) { maxVolumeSide = voxels; }
    int getMaxVolumeSide() const { return maxVolumeSide; }

    // What the user is told when loading `path` failed with the error text
    // `what`: the file or folder, then the reason in plain words (the class
    // and operation names of the error text left out), then what the action
    // reads. `source` says which action it was.
    enum class Source { DicomFile, DicomFolder, Nifti };
    static std::string describeLoadFailure(const std::string& path, const std::string& what, Source source);

    // A new study entry for the volume (not stored): textures set up, then
    // the renderers of types 1, 3, 2, 4, each holding the volume and the
    // entry's table. `counts`, when given, are the volume's samples counted
    // by countSampleValues, for the equalisation.
    ModelAcquisition* createStudyEntry(tovikAcquisition* volume, const std::vector<std::int64_t>* counts = nullptr);

    // The volume's equalisation table (umax + 1 entries, also published as
    // tovikControl::volumeData and tovikControl::Umax), the entry's default
    // 256-entry grey ramp, and the two texture descriptions under the
    // volume's id: the ramp (kind 1) and the equalised samples (kind 0).
    // The table comes from `counts` when given, else from the samples.
    void setupStudyTextures(ModelAcquisition* entry, const std::vector<std::int64_t>* counts = nullptr);

    // A new array (new[], dimX x dimY x dimZ samples, x fastest) of the
    // volume's samples mapped through table, which holds tableSize entries;
    // a sample beyond the table takes its last entry. Zeros when the table
    // is empty.
    static unsigned short* equalizeVolume(const tovikAcquisition* volume, const unsigned short* table,
                                          std::size_t tableSize);

    // Replaces the table of study entry index with table and describes the
    // new 1D texture (RGBA, the table's entry count wide) under the study's
    // volume id. The model takes the table in every case: for an index
    // outside the list, an entry without a volume (a registration) or a null
    // table it is released (when not null) and nothing changes. Returns
    // whether the table was taken into the entry.
    bool setTransferFunction(int index, tovikTransferFunction* table);

    // A registration entry fusing study entries referenceIndex and
    // floatingIndex, stored and handed to the window registry
    // (createNewWindow). Throws
    // std::runtime_error, with nothing stored, when either index is not a
    // study entry or this build cannot make the registration renderers.
    void createRegistrationView(int referenceIndex, int floatingIndex);
    // The same, and the registration 3D renderer also gets the listener and
    // the pre-alignment record; returns the stored entry.
    ModelAcquisition* createRegistration(int referenceIndex, int floatingIndex, RegistrationListener* listener,
                                         const PreAlignmentOptions* options);

    // The next study id (idCounter's value, then advanced), unique in the
    // process whichever model opens the study: openStudy gives every study
    // its id, the one place a volume's id is set. The ids run from 0 to
    // kStudyIdCount - 1 (the ids the texture manager keys by), then start
    // at 0 again; kNoStudy is never handed out. GUI thread only.
    static tovikStudyId takeStudyId();

    // Closes every entry, the registration entries first (they draw the
    // studies' volumes): its renderers, its table, its volume with the
    // volume's equalisation table, and the volume's two textures
    // (tovikTextureManager::removeTextures) with what is pending for them.
    // The texture names are deleted when a context of their group is
    // current, forgotten otherwise. The views on the renderers must be gone.
    // The list is empty afterwards; tovikControl::volumeData no longer
    // points at a released table.
    void closeStudies();

    // Takes one entry out of the list and releases it (a registration whose
    // run failed); the views on its renderers must be gone.
    void discardEntry(ModelAcquisition* entry);

    const std::vector<ModelAcquisition*>& getEntries() const { return entries; }
    // Null for an index outside the list.
    ModelAcquisition* getEntry(int index) const;
    // Entries that hold a volume.
    int countStudies() const;

    std::vector<ModelAcquisition*> entries;

private:
    // The next study id; 0 when the program starts.
    static tovikStudyId idCounter;

    int maxVolumeSide = 0;

    // Releases one entry taken out of the list (see closeStudies).
    static void releaseEntry(ModelAcquisition* entry);

    ModelAcquisition* buildRegistrationEntry(int referenceIndex, int floatingIndex, RegistrationListener* listener,
                                             const PreAlignmentOptions* options);
};

#endif
