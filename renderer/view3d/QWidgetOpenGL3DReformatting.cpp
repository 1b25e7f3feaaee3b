// The reformatting entry points of the 3D view: the head surface, its
// layers and export through the view's HeadSurfaceBuilder, the voxel index
// of a picked point, the reset of the program-wide reformatting state, and
// the painting-to-surface, crop and zip steps that work on the view's mask
// and on tovikControl's meshes.
#include "QWidgetOpenGL3D.h"

#include "tovikAcquisition.h"
#include "tovikAtomicFile.h"
#include "tovikControl.h"
#include "tovikCursorFrame.h"
#include "tovikHalfMesh.h"
#include "tovikMeshSnapping.h"
#include "tovikMeshZipping.h"
#include "tovikPaintedSurface.h"
#include "tovikRender3D.h"
#include "tovikSharedDepthBuffers.h"
#include "tovikSurfaceCrop.h"
#include "tovikTissueStatistics.h"

#include <QMessageBox>

#include <algorithm>
#include <array>
#include <iostream>
#include <map>

// m_mesh is a borrowed pointer that may outlive its surface, so it is only compared by address
// with the shared list and handed out when found there. Callers must not dereference m_mesh
// directly, and they take null as "no surface".
tovikHalfMesh* QWidgetOpenGL3D::liveMesh() const
{
    // A reset through any view deletes every surface.
    const std::vector<tovikHalfMesh*>& meshes = tovikControl::crMeshes;
    return std::find(meshes.begin(), meshes.end(), m_mesh) != meshes.end() ? m_mesh : nullptr;
}

HeadSurfaceBuilder::HeadSurface QWidgetOpenGL3D::computeCR(int position)
{
    tovikAcquisition* volume = getRenderer() ? getRenderer()->getAcquisition() : nullptr;
    if (volume == nullptr) {
        HeadSurfaceBuilder::HeadSurface none;
        none.refusal = "There is no volume in this view.";
        return none;
    }
    HeadSurfaceBuilder::HeadSurface built
        = m_surfaceBuilder.buildHeadSurfaceFor(*volume, position, tovikControl::noiseThreshold);
    tovikHalfMesh* mesh = built.mesh;
    // A refusal returns before any state is touched: the surface built earlier, if there is one,
    // stays in the shared list and stays current.
    if (mesh == nullptr) {
        std::cerr << "QWidgetOpenGL3D::computeCR -> " << built.refusal << std::endl;
        return built;
    }
    // The shared list owns the mesh from here on; m_mesh and currentCRMesh only point at it.
    // Without the entry in the list, liveMesh would answer null for this surface and no reset
    // would delete it.
    m_mesh = mesh;
    tovikControl::crMeshes.push_back(mesh);
    tovikControl::currentCRMesh = mesh;
    // The head surface of every computation, in the working folder.
    writeMeshOBJ(*mesh, "cabeca.obj", &built.unsaved);
    // A failed write of the file does not undo the surface: it is still returned and current, and
    // the reason travels in built.unsaved.
    return built;
}

bool QWidgetOpenGL3D::writeMeshOBJ(tovikHalfMesh& mesh, const std::string& fileName, std::string* error)
{
    tovikAtomicFile file(fileName);
    std::ostream& out = file.stream();
    std::vector<int> vertices;
    mesh.getVertexIds(vertices);
    // Vertex ids may have gaps while OBJ counts its "v" lines from 1, so the faces need a
    // translation. Ids 3, 7 and 9 become 1, 2 and 3, and a face with corners 9, 3, 7 is written as
    // "f 3 1 2".
    std::map<int, int> number;
    for (int id : vertices) {
        // The size is read before the insertion, so the first vertex finds an empty map and gets
        // number 1.
        number.emplace(id, static_cast<int>(number.size()) + 1);
        const VertexGeometry* g = mesh.getVGeomPtr(id);
        const float zero[3] = {0.0f, 0.0f, 0.0f};
        // A vertex without geometry is still written, at the origin: leaving out its line would
        // shift the number of every later vertex and bend the faces onto wrong corners.
        const float* p = g ? g->values : zero;
        out << "v " << double(p[0]) << " " << double(p[1]) << " " << double(p[2]) << "\n";
    }
    std::vector<int> faces;
    mesh.getFaceIds(faces);
    std::vector<int> corners;
    for (int id : faces) {
        corners.clear();
        mesh.getFaceVertices(id, corners);
        out << "f";
        for (int v : corners)
            out << " " << number[v];
        out << "\n";
    }
    // No write to the stream is checked on its own; the result of commit alone decides between
    // success and failure.
    if (!file.commit()) {
        std::cerr << "QWidgetOpenGL3D::writeMeshOBJ -> Can't write " << fileName << ": " << file.errorString()
                  << std::endl;
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool QWidgetOpenGL3D::buildAutomaticCR()
{
    tovikAcquisition* volume = getRenderer() ? getRenderer()->getAcquisition() : nullptr;
    tovikHalfMesh* mesh = liveMesh();
    if (volume == nullptr || mesh == nullptr) {
        std::cerr << "QWidgetOpenGL3D::buildAutomaticCR -> No head surface to build the layers from!" << std::endl;
        return false;
    }
    // The builder's result is a number, and anything not above zero counts as no layers built. The
    // layers are taken from the surface liveMesh still finds, so computeCR has to succeed first
    // and no reset may come between.
    return m_surfaceBuilder.buildAutomaticLayers(*volume, *mesh, tovikControl::crLayerTriangles,
                                                 tovikControl::crLayerLoops)
        > 0;
}

bool QWidgetOpenGL3D::buildTemporalCR()
{
    tovikAcquisition* volume = getRenderer() ? getRenderer()->getAcquisition() : nullptr;
    tovikHalfMesh* mesh = liveMesh();
    if (volume == nullptr || mesh == nullptr) {
        std::cerr << "QWidgetOpenGL3D::buildTemporalCR -> No head surface to build the layers from!" << std::endl;
        return false;
    }
    return m_surfaceBuilder.buildTemporalLayers(*volume, *mesh, tovikControl::crLayerTriangles,
                                                tovikControl::crLayerLoops)
        > 0;
}

bool QWidgetOpenGL3D::exportMesh(const std::string& fileName, QString* reason)
{
    tovikHalfMesh* mesh = liveMesh();
    QString failure;
    std::string error;
    if (mesh == nullptr)
        failure = tr("there is no head surface to export");
    else if (!m_surfaceBuilder.writeOBJ(*mesh, fileName, &error))
        failure = QString::fromStdString(error);
    // The reason is written on success too, where it is empty, so a caller never reads a text left
    // from an earlier export.
    if (reason)
        *reason = failure;
    return failure.isEmpty();
}

void QWidgetOpenGL3D::toVoxelIndex(const float point[3], std::uint16_t index[3]) const
{
    tovikAcquisition* volume = getRenderer() ? getRenderer()->getAcquisition() : nullptr;
    if (volume == nullptr) {
        index[0] = index[1] = index[2] = 0;
        return;
    }
    const std::array<int, 3> voxel = volume->cursorFrame().voxelAt(point);
    // The narrowing relies on voxelAt keeping each index inside the volume; a negative index such
    // as -1 would wrap to 65535 here.
    for (int i = 0; i < 3; ++i)
        index[i] = static_cast<std::uint16_t>(voxel[i]);
}

// A linear scan with exact float comparison: the point has to carry the very values stored for the
// vertex, since a recomputed position that differs in its last bit finds nothing. Entries without
// a position are skipped, and among equal positions the first in the list wins.
int QWidgetOpenGL3D::findVertexId(const std::vector<std::pair<const float*, int>>& vertices, const float point[3])
{
    for (const auto& v : vertices)
        if (v.first != nullptr && v.first[0] == point[0] && v.first[1] == point[1] && v.first[2] == point[2])
            return v.second;
    return -1;
}

void QWidgetOpenGL3D::resetCR()
{
    // The layers are cleared while crLayerCount still holds their number; setting it to zero first
    // would pass zero here.
    tovikControl::clearLayers(tovikControl::crLayerCount);
    for (tovikHalfMesh* mesh : tovikControl::crMeshes)
        delete mesh;
    tovikControl::crMeshes.clear();
    tovikControl::crLayerCount = 0;
    tovikControl::crZeroDepthLayer = 0;
    tovikControl::currentCRMesh = nullptr;
    tovikControl::cropActive = false;
    tovikControl::showCropLine = false;
    // Only this view's pointer is nulled. Other views may still hold the address of a deleted
    // surface, which is why they have to go through liveMesh.
    m_mesh = nullptr;
}

void QWidgetOpenGL3D::snapMeshToThreshold(tovikHalfMesh* mesh, bool below, float threshold, float depth)
{
    if (mesh && getRenderer() && getRenderer()->getAcquisition())
        tovikMeshSnapping::snapToThreshold(*mesh, *getRenderer()->getAcquisition(), below, threshold, depth);
}

void QWidgetOpenGL3D::fillPaintedMask()
{
    m_paintMask.fill();
}

// The filled region of the mask, lifted onto the head through the depth
// the painting pass captured, becomes a surface appended to the shared
// list; a second surface is zipped onto the first.
bool QWidgetOpenGL3D::meshFromPaintedRegion()
{
    makeCurrent();
    tovikAcquisition* volume = getRenderer() ? getRenderer()->getAcquisition() : nullptr;
    if (volume == nullptr)
        return false;
    // The capture belongs to the window as it was painted: a mask of another
    // size (the window was resized while painting) cannot be lifted.
    if (tovikControl::paintDepthBuffer == nullptr || m_paintMask.getWidth() != width()
        || m_paintMask.getHeight() != height()) {
        emit statusMessage(tr("The painted stroke has no depth of its own size; paint again."));
        return false;
    }
    // The capture borrows the mask's bytes and the depth array, so neither may be reset while it
    // is in use. mouseReleaseEvent clears the mask only after this method has returned.
    tovikPaintCapture capture;
    capture.width = m_paintMask.getWidth();
    capture.height = m_paintMask.getHeight();
    capture.mask = m_paintMask.getData().data();
    capture.depth = tovikControl::paintDepthBuffer;
    std::copy(tovikControl::paintViewport, tovikControl::paintViewport + 4, capture.viewport);
    capture.paintMatrix = tovikControl::paintInverseMatrix;
    // The leading :: picks the free function; without it the member of the same name would hide
    // it.
    tovikHalfMesh* mesh = ::meshFromPaintedRegion(capture);
    if (mesh == nullptr) {
        // The samples are counted only to choose the message. With 500 painted and 0 on the head
        // the stroke missed it; with 500 painted and 3 on the head, or with none painted, the
        // region is called too small.
        const tovikPaintedSamples samples = countPaintedSamples(capture);
        if (samples.painted > 0 && samples.onHead == 0)
            emit statusMessage(tr("The painted stroke missed the head; paint over the head."));
        else
            emit statusMessage(tr("The painted region is too small for a surface; paint a larger one."));
        return false;
    }
    appendPaintedMesh(mesh, volume->cursorFrame());
    m_mesh = mesh;
    // The repaint reads back the depth maps of the last two surfaces, which
    // the zip compares.
    updateGL();
    // For the first surface this returns at once, as there is nothing to join. The true returned
    // below means that a mesh was built, not that the join succeeded; mouseReleaseEvent then
    // leaves paint mode.
    on_m_Zip();
    tovikControl::cropActive = false;
    return true;
}

void QWidgetOpenGL3D::saveMesh(tovikHalfMesh*, tovikHalfMesh*) { }

// Fits the current painted surface to the dark band beneath it and peels it
// into the shared layers; refused, changing nothing, without a surface.
bool QWidgetOpenGL3D::on_m_Crop(QString* reason)
{
    makeCurrent();
    tovikAcquisition* volume = getRenderer() ? getRenderer()->getAcquisition() : nullptr;
    auto refuse = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (volume == nullptr)
        return refuse(tr("There is no volume to crop."));
    // Refusals of the builders arrive as exceptions and are turned into a reason here, so that
    // they do not escape through a Qt slot.
    try {
        cropCurrentSurface(*volume, &m_surfaceBuilder);
        m_mesh = tovikControl::currentCRMesh;
    } catch (const std::exception& e) {
        // The builders name themselves before "->"; the user reads the rest.
        const QString what = QString::fromStdString(e.what());
        const int arrow = what.indexOf("->");
        // Two characters are skipped for the arrow itself: in "A::b -> no band" it stands at 5,
        // and the text from 7 on, trimmed, is "no band". A message without an arrow is passed on
        // whole.
        return refuse(arrow < 0 ? what : what.mid(arrow + 2).trimmed());
    }
    updateGL();
    return true;
}

void QWidgetOpenGL3D::on_m_Zip()
{
    makeCurrent();
    if (tovikControl::crMeshes.size() < 2)
        return;
    // The zip reads this window's pixels of the shared depth arrays.
    tovikSharedDepthBuffers::reserve(static_cast<std::size_t>(width()) * static_cast<std::size_t>(height()));
    // The arrays must hold one entry per pixel before the zip runs, so a view of 800 by 600
    // reserves 480000 first. The product is formed in size_t, which keeps it clear of int
    // overflow.
    const int code = zipLastTwoPaintedMeshes(width(), height());
    if (code != kZipJoined) {
        // A stroke apart from the painted region cannot be joined to it, and
        // the join takes both away: the user is told the rule.
        const QString text = tr("This stroke did not overlap the painted region, so the two could not be joined and "
                                "the painted region was cleared. Each further stroke must overlap the region "
                                "painted so far: paint again.");
        emit statusMessage(text);
        QMessageBox::warning(this, tr("Curvilinear Reformation - Warning"), text, QMessageBox::Ok,
                             QMessageBox::NoButton);
    }
    // Read again after either outcome, because the zip may have replaced or removed the surface
    // m_mesh pointed at.
    m_mesh = tovikControl::currentCRMesh;
    updateGL();
}

bool QWidgetOpenGL3D::estimateBlurring(float& meanGM, float& meanWM, float& stdGM, float& stdWM)
{
    // Zeroed before the first return, so each failure path leaves zeros instead of the caller's
    // old values.
    meanGM = meanWM = stdGM = stdWM = 0.0f;
    tovikAcquisition* volume = getRenderer() ? getRenderer()->getAcquisition() : nullptr;
    if (volume == nullptr)
        return false;
    tovikTissueStatistics s;
    try {
        s = ::estimateBlurring(*volume, tovikControl::noiseThreshold, m_surfaceBuilder, m_chosenVertices);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return false;
    }
    std::cout << "tovikControl::Umax:" << volume->getUMax() << std::endl;
    // Set whenever the statistics ran without an exception, even if they turn out not to be
    // available; the earlier returns leave the shared value as it was.
    tovikControl::blurPeakIntensity
        = peakEqualisedIntensity(volume->equalizationTable, volume->equalizationTableSize, volume->getUMax());
    meanGM = s.meanGM;
    meanWM = s.meanWM;
    stdGM = s.stdGM;
    stdWM = s.stdWM;
    return s.available();
}

bool QWidgetOpenGL3D::computeMeanGM_WM(tovikHalfMesh* mesh, std::set<VertexID>& verts, unsigned short* volumeData,
                                       unsigned short* gaussData, unsigned short dimx, unsigned short dimy,
                                       unsigned short dimz, float spaceX, float spaceY, float spaceZ,
                                       float fScaleFactors[3], float& mediaGM, float& stdGM, float& mediaWM,
                                       float& stdWM)
{
    // The :: is essential: an unqualified call would find this member again and recurse without
    // end.
    return ::computeMeanGM_WM(mesh, verts, volumeData, gaussData, dimx, dimy, dimz, spaceX, spaceY, spaceZ,
                              fScaleFactors, mediaGM, stdGM, mediaWM, stdWM);
}

void QWidgetOpenGL3D::measuringQuality(tovikHalfMesh* mesh, std::vector<std::pair<float, float>>* qualityMesh,
                                       float depth)
{
    ::measuringQuality(mesh, qualityMesh, depth);
}

void QWidgetOpenGL3D::chooseVertexOverMesh(tovikHalfMesh* mesh, std::set<VertexID>* verts, float phi)
{
    ::chooseVertexOverMesh(mesh, verts, phi);
}
