/*
 * Keeps a stack of loads in the static pointer: each TLoadFeedback links to the load it replaced
 * and puts it back when destroyed, so nested loads must end in the reverse order of their start.
 * Forward passes notifications raised on the main thread to the innermost load. That load drops
 * end notifications, any that arrive before the delay has passed since it began, and repeats of
 * the text it showed last.
 */
#include "platform/ui/LoadFeedback.h"

#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"

#include <QCursor>
#include <QGuiApplication>

TLoadFeedback* TLoadFeedback::current_ = nullptr;

TLoadFeedback::TLoadFeedback(TShowProgress show)
    : outer_(current_), show_(std::move(show)), start_(GetTickCount())
{
    current_ = this;
    // Qt hands the cursor to the window system at once; a quick load takes
    // it away again before anyone sees it.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

TLoadFeedback::~TLoadFeedback()
{
    QGuiApplication::restoreOverrideCursor();
    current_ = outer_;
}

void TLoadFeedback::Forward(TObject*, TProgressStage stage, int percent, bool, const TRect&,
                            const std::string& message)
{
    if (IsMainThread() && current_ != nullptr)
        current_->Progress(stage, percent, message);
}

void TLoadFeedback::Progress(TProgressStage stage, int percent, const std::string& message)
{
    if (stage == TProgressStage::Ending || !show_ || TickDifference(GetTickCount(), start_) < DelayMilliseconds)
        return;
    std::string text = ProgressText(message, percent);
    // Only a changed text reaches show_, so two notifications at 40% with the same message call it
    // once.
    if (text == shown_)
        return;
    shown_ = std::move(text);
    show_(shown_);
}

std::string ProgressText(const std::string& message, int percent)
{
    return message + " " + std::to_string(percent) + "%";
}
