#ifndef QWIDGETOPENGL3D_H
#define QWIDGETOPENGL3D_H

// The view widget of a study's 3D view: shows the study through its
// tovikRender3D (not owned; its GL objects are released when the view goes
// or takes another renderer) and turns mouse and wheel input into the
// renderer's rotation, zoom and pan, into picks of the 3D cursor on the
// visible surface and into paint strokes.
//
// Mouse positions are widget pixels, origin top-left, y down; GL window y
// (from the bottom) is height - y. Tools: -2 rotate, -3 zoom, -4 pan (the
// main window's tool buttons), any other value none. Under a registration
// the registered studies' 3D views share rotation, zoom and pan through
// tovikControl: the view takes the shared state before each tool step when
// another view wrote it last, and writes its own after each step, wheel
// event and reset.
//
// Painting (tovikControl::paintMode, set by the reformatting paint action):
// left-button drags mark the stroke in the paint mask (one byte per window
// pixel, rows from the bottom) and append it to tovikControl::strokePoints
// (window x, GL window y); the release turns the filled mask into a mesh.
//
// The widget also carries the reformatting engines of its study (the head
// surface builder and the decimation object) and the entry points through
// which the main window runs the reformatting on this view.
//
// Every operation that touches GL makes the widget's context current first.

#include "Decimate.h"
#include "HeadSurfaceBuilder.h"
#include "tovikPaintMask.h"
#include "tovikRayCastView.h"
#include "vmathMatrix.h"

#include <QString>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QMouseEvent;
class QTimer;
class QWheelEvent;
class tovikAbstractRender;
class tovikHalfMesh;
class tovikRender3D;

class QWidgetOpenGL3D : public tovikRayCastView {
    Q_OBJECT

public:
    // Keeps the renderer only when it is a 3D one (type 1); any other is
    // refused with a message on standard error and the view draws nothing.
    QWidgetOpenGL3D(tovikAbstractRender* renderer, const QGLFormat& format, QWidget* parent,
                    const QGLWidget* shareWidget, Qt::WindowFlags flags);
    // Without a renderer and without a paint mask.
    QWidgetOpenGL3D(const QGLFormat& format, QWidget* parent);
    QWidgetOpenGL3D(const QGLFormat& format, QWidget* parent, const QGLWidget* shareWidget);

    tovikRender3D* getRenderer() const;

    // A frame of the view in motion (a tool drag, a window/level or curve
    // drag): scheduled, so that the changes of one event-loop turn make one
    // frame; with progressive refinement on it is drawn at reduced size,
    // and the view is drawn again at full size once kRefineDelay ms pass
    // without another such frame, or at the mouse release.
    void updateWhileMoving();
    static constexpr int kRefineDelay = 150; // ms
    bool isRefinePending() const;

    const tovikPaintMask& getPaintMask() const { return m_paintMask; }

    // --- Reformatting on this view's study.

    // The head surface below the axial cut at position (threshold
    // tovikControl::noiseThreshold, or the volume's background threshold
    // where that is 0 or leaves no background), appended to
    // tovikControl::crMeshes and made current. Returns what was built: the
    // threshold used and whether it was automatic, or the reason for a
    // refusal (no surface added).
    HeadSurfaceBuilder::HeadSurface computeCR(int position);
    // The reformatting layers of the automatic or temporal mode from the
    // surface computeCR built last, into tovikControl's layer arrays; false
    // when none were built.
    bool buildAutomaticCR();
    bool buildTemporalCR();
    // The view's current surface as OBJ; false, with what failed in reason
    // when given, when there is none or the file was not written.
    bool exportMesh(const std::string& fileName, QString* reason = nullptr);
    // The head-surface file computeCR writes ("cabeca.obj"): a "v" line per
    // vertex of the mesh in ascending id order (stored normalised positions,
    // six significant digits), then an "f" line per face naming its corners
    // by their 1-based place among the "v" lines. Written whole or not at
    // all; false, reported on standard error (and the reason in error when
    // given), when it cannot be written.
    static bool writeMeshOBJ(tovikHalfMesh& mesh, const std::string& fileName, std::string* error = nullptr);
    // The voxel of the study's volume holding a point of the cursor's frame
    // (tovikCursorFrame::voxelAt), each index kept inside the volume; 0, 0, 0
    // without a volume.
    void toVoxelIndex(const float point[3], std::uint16_t index[3]) const;
    // Id of the first vertex whose three coordinates equal the point
    // exactly; -1 when none does.
    static int findVertexId(const std::vector<std::pair<const float*, int>>& vertices, const float point[3]);
    // Closes the painted outline of the mask into a filled region.
    void fillPaintedMask();
    // Moves each vertex of the mesh inward along its normal onto the first
    // voxel of this view's study at or below (below) or at or above the
    // threshold, at most depth mm (see tovikMeshSnapping); nothing without a
    // renderer or a volume.
    void snapMeshToThreshold(tovikHalfMesh* mesh, bool below, float threshold, float depth);
    // Builds a reformatting mesh over the filled region of the mask; false,
    // with the reason in statusMessage, when the stroke gave none.
    bool meshFromPaintedRegion();

    // The reformatting engines of this view.
    HeadSurfaceBuilder& getSurfaceBuilder() { return m_surfaceBuilder; }
    Decimate& getDecimate() { return m_decimate; }
    // The surface this view built last (owned by tovikControl::crMeshes);
    // null once a reset has deleted it.
    tovikHalfMesh* getMesh() const { return liveMesh(); }

signals:
    void releaseMouseOnWidget();

public slots:
    // Tissue statistics of this view's study (see tovikTissueStatistics.h):
    // false, with zeros, when fewer than two vertices contribute.
    bool estimateBlurring(float& meanGM, float& meanWM, float& stdGM, float& stdWM);
    bool computeMeanGM_WM(tovikHalfMesh* mesh, std::set<VertexID>& verts, unsigned short* volumeData,
                          unsigned short* gaussData, unsigned short dimx, unsigned short dimy, unsigned short dimz,
                          float spaceX, float spaceY, float spaceZ, float fScaleFactors[3], float& mediaGM,
                          float& stdGM, float& mediaWM, float& stdWM);
    void measuringQuality(tovikHalfMesh* mesh, std::vector<std::pair<float, float>>* qualityMesh, float depth);
    void chooseVertexOverMesh(tovikHalfMesh* mesh, std::set<VertexID>* verts, float phi);
    void setEnabledThreshold(int id);
    void setThreshold(int value);
    void updateSlider();
    void resetCR();
    void saveMesh(tovikHalfMesh* meshDst, tovikHalfMesh* meshSrc);
    // Crops under the current painted surface (the layers of the manual
    // mode); false, with the reason in *reason when given, when it could not.
    bool on_m_Crop(QString* reason = nullptr);
    void on_m_Zip();
    void setEnableFixedLowSteps(bool enable);
    void setEnableProgressiveRefinement(bool enable);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // The renderer's widget, the depth test and the clear colour.
    void prepareRenderer() override;
    // The renderer starts its switches off: it gets this view's copies.
    void rendererInitialized() override;
    // A left drag of the paint mode, inside the view, marks the stroke.
    void dragStep(const QMouseEvent* event, float x, float y) override;
    bool mousePaints() const override;
    // Through updateWhileMoving.
    void viewMoved() override;
    // Back to full size first.
    void beforePick() override;
    bool moveCursor(int x, int y) override;
    // A frame at the new size at once.
    void fboSizeChanged() override;
    // The first frame, with progressive refinement on, at the moving size
    // and refined as a drag's last frame is: the head shows sooner.
    void beforeFrame(bool first) override;
    // The ray cast's first frame after the slices' of the same tab.
    bool firstFrameAfterOthers() const override { return true; }

private:
    tovikHalfMesh* liveMesh() const;
    // One paint step: marks the mask and appends the stroke point.
    void paintStep(float x, float y);
    // Back to full size at once (before a pick reads the frame); true when
    // the view was moving.
    bool stopMoving();
    void refine();

    Decimate m_decimate;
    tovikPaintMask m_paintMask;
    // From a press in paint mode to its release.
    bool m_strokeUnderWay = false;
    float m_lastStrokePoint[2] = {0.0f, 0.0f};
    std::vector<int> m_crWorkIndices;
    std::vector<int> m_crWorkIndices2;
    std::vector<float> m_crWorkValues;
    HeadSurfaceBuilder m_surfaceBuilder;
    std::set<int> m_chosenVertices;
    tovikHalfMesh* m_mesh = nullptr;
    bool m_thresholdEnabled = false;
    bool m_thresholdGiven = false; // setThreshold was called: its level holds through the first frame
    int m_thresholdLevel = 0;
    bool m_fixedLowStepsEnabled = false;
    bool m_progressiveRefinement = false;
    QTimer* m_refineTimer = nullptr;
};

#endif
