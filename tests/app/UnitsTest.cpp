// Start-up order of the picture classes in the format registry.

#include "app/Units.h"
#include "platform/graphics/Picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects the extension of each registered picture format in registry order, so one comparison
// checks both membership and order.
std::vector<std::string> Extensions()
{
    std::vector<std::string> result;
    for (const TPictureFormat& format : PictureFormats())
        result.push_back(format.extension);
    return result;
}

} // namespace

TEST(Units, TheRegistryHoldsThePlatformFormatsThenTheEnginesInStartUpOrder)
{
    InitializeUnits();
    EXPECT_EQ(Extensions(), (std::vector<std::string>{"wmf", "emf", "ico", "bmp", "gif", "png", "jpeg", "jpg", "avi"}));

    // Finalizing drops the engine formats again and leaves the four platform ones, still in their
    // start-up order.
    FinalizeUnits();
    EXPECT_EQ(Extensions(), (std::vector<std::string>{"wmf", "emf", "ico", "bmp"}));
}
