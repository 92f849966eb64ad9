/*
 * Checks that putting the built-in star into an auto-sized image control loads it as a one-frame
 * 64 by 64 GIF, shrinks the control from its default 105, and changes the process-wide default
 * draw options, so that the star, any GIF made later and any picture copied from the star all
 * start with the new value.
 */
#include "app/BuiltInStar.h"
#include "gif/GIFImage.h"
#include "gif/GIFTypes.h"
#include "gif/GIFUnit.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/ExtCtrls.h"

#include <QApplication>
#include <gtest/gtest.h>

TEST(BuiltInStar, HolderGetsTheStarAndEveryLaterGifDrawsDirectly)
{
    // The holder is a control; controls need the application object.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char arg0[] = "star_tests";
    char* argv[] = {arg0, nullptr};
    QApplication qtApp(argc, argv);
    RegisterGifUnit();
    // The starting default is pinned first, so the later value is known to come from
    // PutBuiltInStar.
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
    UnregisterGifUnit();
}
