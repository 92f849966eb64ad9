#pragma once
// How far a picture's load has come, told to the graphic's progress handler
// as "Loading..." notifications: starting at 0 percent, running each time
// the whole percentage moves (so a picture of any size raises at most a
// hundred), ending at 100 percent when the load finished or at 0 when it
// failed. Without a handler nothing is computed beyond a test per row.

#include "platform/graphics/Graphic.h"

#include <cstdint>

class LoadProgress {
public:
    explicit LoadProgress(TGraphic& graphic);
    ~LoadProgress();
    LoadProgress(const LoadProgress&) = delete;
    LoadProgress& operator=(const LoadProgress&) = delete;

    // Tells percent (0 to 100) when it is above the last one told: an
    // engine whose estimate of the work grows never shows a step back.
    void Percent(int percent);
    // The load has all its pixels: the end tells 100 percent.
    void Finished() { finished_ = true; }
    bool Wanted() const { return wanted_; }

    // Counts a load's rows and tells the percentage they make.
    class Rows {
    public:
        Rows(LoadProgress& progress, std::uint64_t total);
        void Done()
        {
            if (++done_ >= next_)
                Tell();
        }

    private:
        void Tell();
        LoadProgress& progress_;
        std::uint64_t total_;
        std::uint64_t done_ = 0;
        // The row count at which the percentage next moves.
        std::uint64_t next_;
    };

private:
    void Notify(TProgressStage stage, int percent, bool redraw);

    TGraphic& graphic_;
    bool wanted_;
    bool finished_ = false;
    int percent_ = 0;
};
