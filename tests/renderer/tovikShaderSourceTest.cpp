// Shader sources as the program finds them, without GL.
#include "tovikShader.h"

#include <gtest/gtest.h>

TEST(ShaderSource, ResourcesAreGlsl330Core)
{
    // rfind from position 0 can match only at the very beginning, so 0 means the source starts
    // with the version line. GLSL allows nothing but white space and comments before #version, so
    // finding it somewhere later would not do.
    for (const char* name : {":/text_vert", ":/text_geom", ":/text_frag", ":/geometry_text_vert",
                             ":/geometry_text_geom", ":/geometry_text_frag", ":/sphere_vert", ":/sphere_frag",
                             ":/simple_vert", ":/slicing_frag", ":/castregister2d_frag", ":/cursor_vert",
                             ":/cursor_frag", ":/line_vert", ":/line_frag", ":/cv_vert", ":/cv_frag"})
        EXPECT_EQ(tovikShader::readResource(name).rfind("#version 330 core\n", 0), 0u) << name;
}

TEST(ShaderSource, MissingSourcesAreReportedAndEmpty)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(tovikShader::readResource(":/no_such_vert"), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open file: ':/no_such_vert'\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(tovikShader::readFile("/no/such/file.frag"), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open file: '/no/such/file.frag'\n");
}

TEST(ShaderSource, FilesAreReadByteForByte)
{
    const std::string path = std::string(TOVIK_TEST_OUTPUT_DIR) + "/crlf.frag";
    const std::string bytes = "#version 330 core\r\nvoid main() {}\r\n";
    // Binary mode keeps the C library from changing line ends, so a reader that drops the \r fails
    // the comparison.
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    EXPECT_EQ(tovikShader::readFile(path.c_str()), bytes);
}

// An #include line is replaced by the named resource's text, the lines
// around it kept in order; a resource that cannot be opened leaves nothing
// and is reported.
TEST(ShaderSource, IncludeLinesAreReplacedByTheirResource)
{
    const std::string snippet = tovikShader::readResource(":/raycast_opacity_glsl");
    // With an empty snippet the comparison below would prove little, and back() on an empty string
    // is undefined.
    ASSERT_NE(snippet.find("float stepOpacity("), std::string::npos);
    // The snippet's own last newline ends the replaced line; one is expected in addition only
    // where the snippet lacks it, so main neither joins the snippet's last line nor follows an
    // extra empty one.
    EXPECT_EQ(tovikShader::expandIncludes("#version 330 core\n#include \":/raycast_opacity_glsl\"\nvoid main() {}\n"),
              "#version 330 core\n" + snippet + (snippet.back() == '\n' ? "" : "\n") + "void main() {}\n");
    testing::internal::CaptureStderr();
    // The failed line goes together with its newline, and the last line, which has none, gains
    // none.
    EXPECT_EQ(tovikShader::expandIncludes("a\n#include \":/no_such_glsl\"\nb"), "a\nb");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open file: ':/no_such_glsl'\n");
}
