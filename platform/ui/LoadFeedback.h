#pragma once
// Shows that a picture is being loaded: the busy cursor for as long as the
// load runs, and, once it has taken longer than a moment, each progress
// notification of the picture's engine as a text such as "Loading... 40%"
// handed to the caller, who draws it and repaints just that. Nothing here
// runs other events, so no command can start again inside the load.

#include "platform/graphics/Graphic.h"

#include <cstdint>
#include <functional>
#include <string>

class TLoadFeedback {
public:
    using TShowProgress = std::function<void(const std::string& text)>;

    // How long a load runs before its progress is shown, in milliseconds.
    static constexpr int DelayMilliseconds = 200;

    // Shows the busy cursor; progress goes to show while this lives.
    explicit TLoadFeedback(TShowProgress show);
    ~TLoadFeedback();
    TLoadFeedback(const TLoadFeedback&) = delete;
    TLoadFeedback& operator=(const TLoadFeedback&) = delete;

    // The progress handler of a picture whose loads give feedback: it hands
    // the notifications raised on the main thread to the load under way.
    // An animation's painter may build frames on its own thread meanwhile;
    // those are not the load's. Set it once, before the picture has painters.
    static void Forward(TObject* sender, TProgressStage stage, int percent, bool redraw, const TRect& rect,
                        const std::string& message);

private:
    void Progress(TProgressStage stage, int percent, const std::string& message);

    // The innermost load under way; touched on the main thread only.
    static TLoadFeedback* current_;
    TLoadFeedback* outer_;
    TShowProgress show_;
    std::uint32_t start_;
    std::string shown_;
};

// The text of a progress notification: "Loading... 40%".
std::string ProgressText(const std::string& message, int percent);
