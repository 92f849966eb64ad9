#pragma once
// The media control interface: video devices known by a device identifier
// while open, which show their video in a display control and take the
// play command directly. A device plays an AVI file through our own AVI
// services, so that its frames look as the AVI picture's frame does: they
// are decoded in order, paced by the stream's rate against a clock, and its
// sound goes to the system's default audio output where there is one.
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
#include <functional>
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

    // Opens the file and shows its first frame; fails with EMCIDeviceError
    // and the device's own text when the file holds no video that it can
    // play. A file whose sound cannot be played plays without it.
    void Open(const std::string& path);
    void Close();
    bool IsOpen() const { return id_ != 0; }
    MCIDEVICEID DeviceID() const { return id_; }
    // The open device with that identifier, or none.
    static TMediaDevice* Find(MCIDEVICEID id);

    // Plays from the current position to the end, where the video stops at
    // its last frame; from the end it starts again at the beginning.
    void Play();
    // Stays at the current frame.
    void Pause();
    // Stays at the current frame too; Play goes on from there.
    void Stop();
    TMPModes Mode() const;
    // Milliseconds, within [0, Length()].
    int Position() const;
    void SetPosition(int position);
    int Length() const;
    // Whether the file's sound is going to an audio output.
    bool HasSound() const;
    // How many frames the device has shown since it opened: frames that the
    // clock passed while another was decoding are never shown.
    std::int64_t FramesShown() const { return framesShown_; }
    // Shows the frame at position in the display and stays there.
    void ShowFrame(int position);

    // The control the video shows in (none: the video is not shown).
    void SetDisplay(TControl* display);
    TControl* Display() const { return display_; }
    // The frame shown last, null before the first; it reads the device's
    // memory, which the next frame overwrites.
    const QImage& Frame() const { return frame_; }

    // The clock that playing keeps time with, in microseconds (a steady
    // clock unless one is given; none puts that back).
    void SetClock(std::function<std::int64_t()> microseconds);

    // Called on each change of the mode or the position's range.
    std::function<void()> OnModeChange;

private:
    class Backend;
    enum class State { Stopped, Playing, Paused };
    std::int64_t Now() const;
    // Shows a frame; false when it cannot be had.
    bool Present(std::int64_t frame);
    // Shows the frame that the clock has reached and waits for the next.
    void Tick();
    // Ends playing where the video stands; the mode becomes the state's.
    void Halt(State state);
    void ModeChanged();
    void PaintOver(TControl& display, QPainter& painter) override;
    void DisplayDestroyed(TControl& display) override;

    std::unique_ptr<Backend> backend_;
    MCIDEVICEID id_ = 0;
    TControl* display_ = nullptr;
    std::function<std::int64_t()> clock_;
    QImage frame_;
    // The frame is to be painted over the display at its next paint.
    bool frameDue_ = false;
    bool painting_ = false;
    State state_ = State::Stopped;
    std::int64_t framesShown_ = 0;
};
