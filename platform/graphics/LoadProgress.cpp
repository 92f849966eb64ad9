#include "platform/graphics/LoadProgress.h"

#include <algorithm>
#include <limits>

namespace {

const char* const LoadingMessage = "Loading...";

} // namespace

LoadProgress::LoadProgress(TGraphic& graphic) : graphic_(graphic), wanted_(static_cast<bool>(graphic.OnProgress))
{
    Notify(TProgressStage::Starting, 0, false);
}

// The end is told on every path, failures included; a handler's own error
// cannot leave a destructor.
LoadProgress::~LoadProgress()
{
    try {
        Notify(TProgressStage::Ending, finished_ ? 100 : 0, true);
    } catch (...) {
    }
}

void LoadProgress::Percent(int percent)
{
    percent = std::min(percent, 100);
    if (percent <= percent_)
        return;
    percent_ = percent;
    Notify(TProgressStage::Running, percent, false);
}

void LoadProgress::Notify(TProgressStage stage, int percent, bool redraw)
{
    if (wanted_)
        graphic_.Progress(&graphic_, stage, percent, redraw, {}, LoadingMessage);
}

LoadProgress::Rows::Rows(LoadProgress& progress, std::uint64_t total)
    : progress_(progress), total_(std::max<std::uint64_t>(total, 1)),
      next_(progress.Wanted() ? 0 : std::numeric_limits<std::uint64_t>::max())
{
    if (progress.Wanted())
        Tell();
}

void LoadProgress::Rows::Tell()
{
    const auto percent = static_cast<int>(std::min<std::uint64_t>(done_ * 100 / total_, 100));
    progress_.Percent(percent);
    // The first row count that makes the next whole percent.
    next_ = ((static_cast<std::uint64_t>(percent) + 1) * total_ + 99) / 100;
}
