#include "app/BuiltInStar.h"
#include "gif/model/GIFImage.h"
#include "gif/GIFTypes.h"
#include "gif/GIFUnit.h"
#include "platform/core/Exception.h"
#include "platform/core/Resources.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/ExtCtrls.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <array>

namespace {

// The holder is a control; controls need the application object.
class BuiltInStarTest : public ::testing::Test {
protected:
    BuiltInStarTest()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        RegisterGifUnit();
    }
    ~BuiltInStarTest() override
    {
        BuiltInStarName = "Star";
        UnregisterGifUnit();
    }

    int argc_ = 1;
    char arg0_[11] = "star_tests";
    char* argv_[2] = {arg0_, nullptr};
    QApplication qtApp_{argc_, argv_};
};

} // namespace

TEST_F(BuiltInStarTest, HolderGetsTheStarAndEveryLaterGifDrawsDirectly)
{
    ASSERT_EQ(DefaultGifDrawOptions, 1551);

    TImage holder;
    holder.SetAutoSize(true);
    EXPECT_EQ(holder.Width(), 105);
    PutBuiltInStar(holder);

    EXPECT_EQ(DefaultGifDrawOptions, 1615);
    EXPECT_EQ(holder.Width(), 64);
    EXPECT_EQ(holder.Height(), 64);
    auto* star = dynamic_cast<TGIFImage*>(holder.Picture().Graphic());
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->DrawOptions, 1615);
    EXPECT_EQ(star->Frames().EntryCount(), 1);

    // A picture made afterwards, and a copy of one, start with direct drawing.
    TGIFImage later;
    EXPECT_EQ(later.DrawOptions, 1615);
    TPicture copy;
    copy.CopyFrom(star);
    EXPECT_EQ(dynamic_cast<TGIFImage*>(copy.Graphic())->DrawOptions, 1615);
}

// The temporary picture and the resource stream are released on these
// failure paths too; only LeakSanitizer (scripts/test) proves that part.
TEST_F(BuiltInStarTest, MissingOrDamagedResourceLeavesTheHolderEmpty)
{
    // The real star cut after its screen descriptor and part of its table.
    static const std::vector<std::uint8_t> star = testfiles::ReadFile(testfiles::SourcePath("app/resources/star.gif"));
    static const std::array<ResourceEntry, 1> broken = {{{"GIF", "BrokenStar", star.data(), 100}}};
    RegisterResources(broken);

    struct Case {
        const char* resource;
        const char* errorClass;
        const char* message;
    } cases[] = {
        {"NoSuchStar", "EResNotFound", "Resource NoSuchStar not found"},
        {"BrokenStar", "GIFException", "Premature end of data"},
    };
    for (const Case& c : cases) {
        BuiltInStarName = c.resource;
        TImage holder;
        holder.SetAutoSize(true);
        try {
            PutBuiltInStar(holder);
            ADD_FAILURE() << c.resource << " raised nothing";
        } catch (const Exception& error) {
            EXPECT_STREQ(error.ClassName(), c.errorClass) << c.resource;
            EXPECT_EQ(error.Message(), c.message) << c.resource;
        }
        EXPECT_EQ(holder.Picture().Graphic(), nullptr) << c.resource;
        EXPECT_EQ(holder.Width(), 105);
        EXPECT_EQ(holder.Height(), 105);
        // Direct drawing was switched on before the failure and stays on.
        EXPECT_EQ(DefaultGifDrawOptions, 1615);
    }
}
