#pragma once
// A picture class for tests of what a long load shows. Its load waits a
// little longer than a load may take unseen, tells 40 percent of
// "Loading...", lets the test look at the windows (OnLoading), and then
// becomes a white 10 x 10 picture, or fails when the file says "fail".

#include "platform/core/Clock.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/LoadFeedback.h"

#include <functional>
#include <memory>
#include <string>

class TSlowPicture : public TBitmap {
public:
    const char* ClassName() const override { return "TSlowPicture"; }
    const TGraphicClass& ClassType() const override { return ClassInfo(); }
    static const TGraphicClass& ClassInfo()
    {
        static const TGraphicClass info{"TSlowPicture", &TBitmap::ClassInfo(),
                                        []() -> std::unique_ptr<TGraphic> { return std::make_unique<TSlowPicture>(); }};
        return info;
    }

    static inline std::function<void()> OnLoading;

    void LoadFromStream(TStream& stream) override
    {
        Progress(this, TProgressStage::Starting, 0, false, {}, "Loading...");
        Sleep(TLoadFeedback::DelayMilliseconds + 50);
        Progress(this, TProgressStage::Running, 40, false, {}, "Loading...");
        if (OnLoading)
            OnLoading();
        std::string text(static_cast<std::size_t>(stream.Remaining()), '\0');
        stream.ReadBuffer(text.data(), static_cast<std::int64_t>(text.size()));
        Progress(this, TProgressStage::Ending, text == "fail" ? 0 : 100, true, {}, "Loading...");
        if (text == "fail")
            throw EInvalidGraphic("The slow picture failed");
        SetPixelFormat(TPixelFormat::pf24bit);
        SetSize(10, 10);
        Canvas().Brush.Color = gdi::RGB(255, 255, 255);
        Canvas().FillRect({0, 0, 10, 10});
    }

    // Registers the class for ".slow" and writes a file of that text.
    static void Register() { RegisterPictureFormat("slow", "Slow pictures", ClassInfo()); }
    static void WriteFile(const std::string& path, const std::string& text)
    {
        TFileStream file(path, FileMode::Create);
        file.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    }
};
