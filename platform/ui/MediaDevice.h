#pragma once
// The media control interface: media devices on Qt Multimedia, known by a
// device identifier while open, which show their video in a display
// control and take the play command directly.
//
// A device paints its picture over the display control, after the
// control's own painting: while playing at every paint, stopped or paused
// only when it has something new to show (the first frame, a frame after a
// seek, or the frame that a play command from a position to the same
// position asks for). A display that repaints itself while the video is
// stopped or paused shows its own face until it sends that command, as the
// preview window's panel does from its paint hook.

#include "platform/core/Exception.h"
#include "platform/ui/Controls.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>

GLINTARA_DECLARE_EXCEPTION(EMCIDeviceError, Exception);

using MCIDEVICEID = std::uint32_t;
using MCIERROR = std::uint32_t;

// Commands, their flags, and the errors a command answers (0: done).
enum : unsigned { MCI_PLAY = 0x0806 };
enum : unsigned { MCI_NOTIFY = 0x1, MCI_WAIT = 0x2, MCI_FROM = 0x4, MCI_TO = 0x8 };
enum : MCIERROR {
    MCIERR_INVALID_DEVICE_ID = 257, MCIERR_UNRECOGNIZED_COMMAND = 261, MCIERR_MISSING_PARAMETER = 273,
    MCIERR_UNSUPPORTED_FUNCTION = 274
};

// Positions are milliseconds.
struct MCI_PLAY_PARMS {
    std::uintptr_t dwCallback = 0;
    std::uint32_t dwFrom = 0;
    std::uint32_t dwTo = 0;
};

// Sends a command to the open device with that identifier. MCI_PLAY plays
// from dwFrom (with MCI_FROM, else from where the device is) to the end;
// with MCI_TO and dwTo the same as the start it shows the frame there and
// stays (any other dwTo is unsupported). The command neither waits nor
// notifies.
MCIERROR mciSendCommandA(MCIDEVICEID device, unsigned message, unsigned flags, MCI_PLAY_PARMS* params);

enum TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };

class TMediaDevice : private TDisplayOverlay {
public:
    TMediaDevice();
    ~TMediaDevice();
    TMediaDevice(const TMediaDevice&) = delete;
    TMediaDevice& operator=(const TMediaDevice&) = delete;

    // Opens the file, waiting (at most a few seconds, serving every event
    // but input) until the media is loaded; fails with EMCIDeviceError and
    // the media system's own text. The first frame is then on its way.
    void Open(const std::string& path);
    void Close();
    bool IsOpen() const { return id_ != 0; }
    MCIDEVICEID DeviceID() const { return id_; }
    // The open device with that identifier, or none.
    static TMediaDevice* Find(MCIDEVICEID id);

    void Play();
    // Stays at the current frame.
    void Pause();
    // Stays at the current frame too; Play goes on from there.
    void Stop();
    TMPModes Mode() const;
    int Position() const;
    void SetPosition(int position);
    int Length() const;
    // Shows the frame at position in the display and stays there.
    void ShowFrame(int position);

    // The control the video shows in (none: the video is not shown).
    void SetDisplay(TControl* display);
    TControl* Display() const { return display_; }
    // The frame shown last, null before the first.
    const QImage& Frame() const { return frame_; }

    // Called on each change of the mode or the position's range.
    std::function<void()> OnModeChange;

private:
    class Backend;
    void FrameArrived(const QImage& frame);
    void ModeChanged();
    void PaintOver(TControl& display, QPainter& painter) override;
    void DisplayDestroyed(TControl& display) override;

    std::unique_ptr<Backend> backend_;
    MCIDEVICEID id_ = 0;
    TControl* display_ = nullptr;
    QImage frame_;
    // The frame is to be painted over the display at its next paint.
    bool frameDue_ = false;
    bool painting_ = false;
    enum class State { Stopped, Playing, Paused } state_ = State::Stopped;
};
