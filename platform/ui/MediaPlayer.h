#pragma once
// The media player control: a row of buttons (play, pause, stop, ...)
// driving a media device, whose video shows in the display control.

#include "platform/ui/MediaDevice.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

enum TMPBtnType { btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, btRecord, btEject };
using TButtonSet = unsigned;  // bit (1 << TMPBtnType) per button

constexpr TButtonSet MediaButtons(std::initializer_list<TMPBtnType> buttons)
{
    TButtonSet set = 0;
    for (TMPBtnType button : buttons)
        set |= 1u << button;
    return set;
}

class TMediaPlayer : public TControl {
public:
    TMediaPlayer();
    ~TMediaPlayer() override;
    GLINTARA_CLASS_NAME(TMediaPlayer)

    std::string FileName;
    // Buttons shown, left to right in the order of TMPBtnType; each takes
    // an equal share of the width.
    TButtonSet VisibleButtons() const { return visibleButtons_; }
    void SetVisibleButtons(TButtonSet buttons);
    TControl* Display() const { return device_->Display(); }
    void SetDisplay(TControl* display) { device_->SetDisplay(display); }

    // Opens FileName; fails with EMCIDeviceError and the device's text.
    void Open();
    void Close();
    void Play();
    // Pauses while playing; goes on playing while paused.
    void Pause();
    void Stop();
    // Milliseconds.
    int Position() const { return device_->Position(); }
    void SetPosition(int position) { device_->SetPosition(position); }
    int Length() const { return device_->Length(); }
    TMPModes Mode() const { return device_->Mode(); }
    bool HasSound() const { return device_->HasSound(); }
    std::int64_t FramesShown() const { return device_->FramesShown(); }
    // The clock that playing keeps time with (see TMediaDevice).
    void SetClock(std::function<std::int64_t()> microseconds) { device_->SetClock(std::move(microseconds)); }
    // The open device's identifier for mciSendCommandA; 0 when closed.
    MCIDEVICEID DeviceID() const { return device_->DeviceID(); }

    // Which buttons the mode allows: none while closed; while playing all
    // but play; while paused all; while stopped play only.
    bool ButtonEnabled(TMPBtnType button) const;
    // The button under a point of the control, or -1.
    int ButtonAt(int x, int y) const;
    // Presses a button as a click does.
    void Press(TMPBtnType button);

    bool WidgetEvent(QEvent& event) override;

protected:
    void Paint(QPainter& painter) override;

private:
    std::vector<TMPBtnType> ShownButtons() const;

    std::unique_ptr<TMediaDevice> device_;
    TButtonSet visibleButtons_;
    int pressed_ = -1;
};
