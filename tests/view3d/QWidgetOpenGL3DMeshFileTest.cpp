// The head-surface file of the 3D view ("cabeca.obj"): every vertex in
// ascending id order, also one on no face, positions in the stream's default
// six-digit form, and faces naming their corners by place, not by id.
#include "QWidgetOpenGL3D.h"
#include "tovikPosixFileFaults.h"
#include "tovikHalfMesh.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

VertexID addPoint(tovikHalfMesh& mesh, VertexID id, float x, float y, float z)
{
    VertexGeometry* g = new VertexGeometry;
    (*g)[0] = x;
    (*g)[1] = y;
    (*g)[2] = z;
    return mesh.addVertex(id, g);
}

std::string readWhole(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(HeadSurfaceFile, VerticesByIdAndFacesByPlace)
{
    tovikHalfMesh mesh;
    // Ids out of order and with gaps; vertex 5 is on no face.
    addPoint(mesh, 7, 1.23456789f, 0.0f, 2.0f);
    addPoint(mesh, 3, 0.5f, -0.25f, 1e-05f);
    addPoint(mesh, 10, 0.0f, 1.0f, 0.0f);
    addPoint(mesh, 5, -1.0f, -1.0f, -1.0f);
    const int face = mesh.addFace(-1, 7, 3, 10, nullptr);
    ASSERT_GE(face, 0);

    const std::string path = std::string(TOVIK_TEST_OUTPUT_DIR) + "/cabeca-small.obj";
    ASSERT_TRUE(QWidgetOpenGL3D::writeMeshOBJ(mesh, path));
    std::vector<int> corners;
    mesh.getFaceVertices(face, corners);
    const std::map<int, int> place = {{3, 1}, {5, 2}, {7, 3}, {10, 4}};
    std::string faceLine = "f";
    for (int v : corners)
        faceLine += " " + std::to_string(place.at(v));
    EXPECT_EQ(readWhole(path),
              "v 0.5 -0.25 1e-05\n"
              "v -1 -1 -1\n"
              "v 1.23457 0 2\n"
              "v 0 1 0\n"
                  + faceLine + "\n");

    // A file that cannot be written is reported.
    EXPECT_FALSE(QWidgetOpenGL3D::writeMeshOBJ(mesh, std::string(TOVIK_TEST_OUTPUT_DIR) + "/no-such-folder/c.obj"));
}

TEST(HeadSurfaceFile, WritesThroughLinksAndRefusesProtectedFiles)
{
    tovikHalfMesh mesh;
    addPoint(mesh, 1, 0.0f, 0.0f, 0.0f);
    addPoint(mesh, 2, 1.0f, 0.0f, 0.0f);
    addPoint(mesh, 3, 0.0f, 1.0f, 0.0f);
    ASSERT_GE(mesh.addFace(-1, 1, 2, 3, nullptr), 0);
    testing::internal::CaptureStderr();
    const std::string faults = tovikFileFaults::checkSaveRule(std::string(TOVIK_TEST_OUTPUT_DIR) + "/cabeca-save-rule",
                                                              ".obj", [&](const std::string& path) {
                                                                  std::string error;
                                                                  QWidgetOpenGL3D::writeMeshOBJ(mesh, path, &error);
                                                                  return error;
                                                              });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(faults, "");
}
