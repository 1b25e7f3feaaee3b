// Renderer interface: instance ids, type, frame-rate report.
#include "tovikAbstractRender.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

namespace {
// Renderer whose drawing methods do nothing, so what the tests observe comes from the base class.
// The acquisition is a borrowed pointer that it never deletes.
class NullRender : public tovikAbstractRender {
public:
    void initialize() override { }
    void render() override { }
    void resize(int, int) override { }
    void setAcquisition(tovikAcquisition* a) override { m_acquisition = a; }
    tovikAcquisition* getAcquisition() override { return m_acquisition; }
    void setTransferFunction(tovikTransferFunction*) override { }

private:
    tovikAcquisition* m_acquisition = nullptr;
};
}

TEST(AbstractRender, IdsCountUpAndWrapAfter65536)
{
    NullRender first;
    NullRender second;
    EXPECT_EQ(second.getId(), static_cast<std::uint16_t>(first.getId() + 1));
    std::vector<std::unique_ptr<NullRender>> many;
    // With first and second this makes 65536 renderers, one for each 16-bit id, so the next one
    // gets first's id again whatever number first started from.
    for (int i = 0; i < 65534; ++i)
        many.emplace_back(new NullRender);
    NullRender wrapped;
    EXPECT_EQ(wrapped.getId(), first.getId());
}

TEST(AbstractRender, TypeIsZeroUntilSet)
{
    NullRender render;
    EXPECT_EQ(render.getType(), 0);
    render.setType(4);
    EXPECT_EQ(render.getType(), 4);
}

TEST(AbstractRender, FrameRateIsReportedOncePerSecond)
{
    std::ostringstream out;
    const double start = 1000.0;
    // These calls span 0.87 s, less than a second, so each returns -1 and prints nothing.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(tovikAbstractRender::countFramesAt(start + i * 0.03, out), -1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(tovikAbstractRender::countFramesAt(start + 1.5, out), 20);
    EXPECT_EQ(out.str(), "FPS : 20\n");
    // The next interval starts with a count of 1 at the report's time.
    for (int i = 0; i < 9; ++i)
        tovikAbstractRender::countFramesAt(start + 1.5 + i * 0.1, out);
    // The count of 1 and the nine calls make 10 frames in the 2 s since the report, hence 5.
    EXPECT_EQ(tovikAbstractRender::countFramesAt(start + 3.5, out), 5);
}
