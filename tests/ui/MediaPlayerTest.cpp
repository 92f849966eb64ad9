// The media player control: opening (and failing to), frames in the
// display for every codec of the AVI picture, the play command from a
// position to itself, play, pause and stop against a clock, the buttons,
// sound, and the device's release.

#include "UiTestSupport.h"

#include "avi/QxAVIImage.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Form.h"
#include "platform/ui/MediaPlayer.h"
#include "tests/support/FfmpegReference.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMediaDevices>
#include <QAudioDevice>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// 64 x 48, 20 frames at 10 a second, frame n solid (12n, 255 - 12n, 128).
std::string Colours()
{
    return testfiles::SourcePath("tests/ui/data/colours.avi").string();
}

bool WaitFor(const std::function<bool()>& condition, int ms = 8000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A codec fixture of the player: 32 x 24, 6 frames at 10 a second.
std::string Codec(const std::string& name)
{
    const std::filesystem::path path = testfiles::SourcePath("tests/ui/data/" + name);
    testfiles::ReadFile(path);
    return path.string();
}

// The largest difference of a colour channel between an image and RGB rows
// of its size, top row first.
int LargestDifference(const QImage& image, const std::vector<std::uint8_t>& rgb)
{
    if (static_cast<std::size_t>(image.width()) * image.height() * 3 != rgb.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const std::uint8_t* expected = &rgb[(static_cast<std::size_t>(y) * image.width() + x) * 3];
            largest = std::max({largest, std::abs(qRed(pixel) - expected[0]), std::abs(qGreen(pixel) - expected[1]),
                                std::abs(qBlue(pixel) - expected[2])});
        }
    return largest;
}

// The frame whose colour is nearest to a pixel's, or -1 when none is near
// (the colour conversion of the decoders differs by a few steps).
int FrameOfColour(QRgb pixel)
{
    int nearest = -1, best = 16;
    for (int n = 0; n < 20; ++n) {
        int distance = std::max({std::abs(qRed(pixel) - 12 * n), std::abs(qGreen(pixel) - (255 - 12 * n)),
                                 std::abs(qBlue(pixel) - 128)});
        if (distance < best)
            nearest = n, best = distance;
    }
    return nearest;
}

// A display that asks the device to show its frame again after each of its
// own paintings, or not.
// Whether a file whose path ends so is mapped into this process.
bool Mapped(const std::string& ending)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.ends_with(ending))
            return true;
    return false;
}

class HookedPanel : public TPanel {
public:
    TMediaPlayer* player = nullptr;
    bool hook = true;

protected:
    void Paint(QPainter& painter) override
    {
        TPanel::Paint(painter);
        if (!hook || player == nullptr || player->Mode() == mpPlaying)
            return;
        MCI_PLAY_PARMS params;
        params.dwFrom = params.dwTo = static_cast<std::uint32_t>(player->Position());
        mciSendCommandA(player->DeviceID(), MCI_PLAY, MCI_FROM | MCI_TO, &params);
    }
};

} // namespace

class MediaPlayerTest : public ::testing::Test, public ApplicationFixture {
protected:
    void SetUp() override
    {
        form_.SetClientWidth(120);
        form_.SetClientHeight(90);
        panel_.SetParent(&form_);
        panel_.SetAlign(alClient);
        panel_.SetBorderStyle(bsSingle);
        panel_.SetColor(gdi::RGB(255, 255, 255));
        panel_.player = &player_;
        player_.SetParent(&panel_);
        player_.SetBounds(0, 60, 85, 20);
        player_.SetVisibleButtons(MediaButtons({btPlay, btPause, btStop}));
        player_.SetDisplay(&panel_);
        form_.Show();
        Settle();
    }

    // The frame the panel shows at the video's top-left area (client origin + 4).
    int FrameShown()
    {
        QImage image = panel_.Widget()->grab().toImage();
        return FrameOfColour(image.pixel(panel_.ClientOffset() + 4, panel_.ClientOffset() + 4));
    }

    // What the panel shows where the video goes, as 32-bit pixels.
    QImage VideoArea(int width, int height)
    {
        const int at = panel_.ClientOffset();
        return panel_.Widget()->grab().toImage().copy(at, at, width, height).convertToFormat(QImage::Format_RGB32);
    }

    TForm form_;
    HookedPanel panel_;
    TMediaPlayer player_;
};

TEST_F(MediaPlayerTest, FilesThatCannotBePlayedFailWithTheDevicesOwnText)
{
    const auto broken = std::filesystem::temp_directory_path() / ("glintara-broken-" + std::to_string(::getpid()) + ".avi");
    std::ofstream(broken) << "not a video at all";
    for (const std::string& name : {broken.string(), std::string("/no/such/file.avi")}) {
        player_.FileName = name;
        try {
            player_.Open();
            ADD_FAILURE() << name << " opened";
        } catch (const EMCIDeviceError& error) {
            EXPECT_STRNE(error.what(), "") << name;
        }
        EXPECT_EQ(player_.DeviceID(), 0u);
        EXPECT_EQ(player_.Mode(), mpNotReady);
        EXPECT_FALSE(player_.ButtonEnabled(btPlay));
    }
    std::filesystem::remove(broken);
}

TEST_F(MediaPlayerTest, OpeningShowsTheFirstFrameAndTheHookKeepsItOverRepaints)
{
    player_.FileName = Colours();
    player_.Open();
    EXPECT_NE(player_.DeviceID(), 0u);
    EXPECT_EQ(TMediaDevice::Find(player_.DeviceID()) != nullptr, true);
    EXPECT_EQ(player_.Mode(), mpStopped);
    EXPECT_NEAR(player_.Length(), 2000, 100);
    player_.SetPosition(0);
    ASSERT_TRUE(WaitFor([&] { return FrameShown() == 0; })) << "frame 0 never showed";

    // Stopped: every repaint of the panel asks for the frame again.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(FrameShown(), 0) << "repaint " << i;
    // Without the request the panel's own painting covers the video.
    panel_.hook = false;
    EXPECT_EQ(FrameShown(), -1);
    panel_.hook = true;
    EXPECT_EQ(FrameShown(), 0);
}

TEST_F(MediaPlayerTest, PlayPauseAndStopMoveThroughTheFramesAndKeepTheLastOne)
{
    player_.FileName = Colours();
    player_.Open();
    ASSERT_TRUE(WaitFor([&] { return FrameShown() == 0; }));
    EXPECT_TRUE(player_.ButtonEnabled(btPlay));
    EXPECT_FALSE(player_.ButtonEnabled(btPause));

    // The buttons share the width, play first.
    EXPECT_EQ(player_.ButtonAt(5, 10), btPlay);
    EXPECT_EQ(player_.ButtonAt(40, 10), btPause);
    EXPECT_EQ(player_.ButtonAt(80, 10), btStop);
    player_.Press(static_cast<TMPBtnType>(player_.ButtonAt(5, 10)));
    EXPECT_EQ(player_.Mode(), mpPlaying);
    EXPECT_FALSE(player_.ButtonEnabled(btPlay));
    ASSERT_TRUE(WaitFor([&] { return player_.Position() >= 500 && FrameShown() >= 3; }))
        << "position " << player_.Position() << ", frame " << FrameShown();

    player_.Press(btPause);
    EXPECT_EQ(player_.Mode(), mpPaused);
    Settle(200);
    const int paused = FrameShown();
    const int at = player_.Position();
    EXPECT_GE(paused, 3);
    Settle(300);
    EXPECT_EQ(player_.Position(), at) << "a paused video moved on";
    EXPECT_EQ(FrameShown(), paused);

    player_.Press(btStop);
    EXPECT_EQ(player_.Mode(), mpStopped);
    EXPECT_EQ(FrameShown(), paused) << "stopping keeps the frame";
    player_.Play();
    ASSERT_TRUE(WaitFor([&] { return player_.Mode() == mpStopped; }, 6000)) << "the video did not end";
    EXPECT_EQ(FrameShown(), 19) << "the last frame stays after the end";
}

TEST_F(MediaPlayerTest, CommandsReachOnlyOpenDevicesAndClosingReleasesTheDevice)
{
    MCI_PLAY_PARMS params;
    EXPECT_EQ(mciSendCommandA(0, MCI_PLAY, MCI_FROM | MCI_TO, &params), MCIERR_INVALID_DEVICE_ID);
    MCIDEVICEID id = 0;
    {
        TMediaPlayer player;
        player.FileName = Colours();
        player.Open();
        id = player.DeviceID();
        EXPECT_EQ(mciSendCommandA(id, 0x0803, 0, nullptr), MCIERR_UNRECOGNIZED_COMMAND);
        EXPECT_EQ(mciSendCommandA(id, MCI_PLAY, MCI_FROM | MCI_TO, nullptr), MCIERR_MISSING_PARAMETER);
        EXPECT_EQ(mciSendCommandA(id, MCI_PLAY, MCI_FROM | MCI_TO, &params), 0u);
        EXPECT_EQ(player.Mode(), mpStopped) << "playing from 0 to 0 only shows frame 0";
    }
    EXPECT_EQ(TMediaDevice::Find(id), nullptr);
    EXPECT_EQ(mciSendCommandA(id, MCI_PLAY, MCI_FROM | MCI_TO, &params), MCIERR_INVALID_DEVICE_ID);
}

// Every codec the AVI picture loads shows frame 0 exactly as the picture
// draws it (both come from the same decoder), and frames after it as the
// ffmpeg tool decodes them, here where the video is paused at 350 ms.
TEST_F(MediaPlayerTest, EveryCodecShowsThePicturesFirstFrameAndFfmpegsFrameWherePaused)
{
    struct Case {
        const char* name;
        // The largest difference of a channel from ffmpeg's frame: our scaler
        // settings are its own; 16-bit colours widen 5 bits to 8 by shifting
        // where ffmpeg repeats the high bits.
        int tolerance;
    };
    const Case cases[] = {{"play-pal8.avi", 0},      {"play-rgb555.avi", 7},   {"play-bgr24-up.avi", 0},
                          {"play-bgr24-down.avi", 0}, {"play-bgra.avi", 0},     {"play-mjpeg.avi", 1},
                          {"play-mpeg4.avi", 1},      {"play-msvideo1.avi", 7}, {"play-msrle.avi", 0},
                          {"play-h264.avi", 1}};
    std::int64_t now = 0;
    player_.SetClock([&] { return now; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Codec(c.name);
        player_.FileName = path;
        player_.Open();
        Settle();
        const auto expected = testfiles::FfmpegFramesRgb(path, 32, 24);
        ASSERT_EQ(expected.size(), 6u);
        const QImage first = VideoArea(32, 24);
        EXPECT_LE(LargestDifference(first, expected[0]), c.tolerance);

        TQxAVIImage picture;
        try {
            picture.LoadFromFilePath(path);
            BackingBitmap backing;
            const QImage drawn = backing.Render(picture, 32, 24, 0, false).convertToFormat(QImage::Format_RGB32);
            EXPECT_TRUE(first == drawn) << "the picture's frame 0 differs";
        } catch (const Exception& error) {
            // The picture takes no 32-bit frames; the player shows them all the same.
            EXPECT_STREQ(c.name, "play-bgra.avi") << error.what();
        }

        player_.Play();
        now += 350000;
        player_.Pause();
        EXPECT_EQ(player_.Position(), 350);
        Settle();
        EXPECT_LE(LargestDifference(VideoArea(32, 24), expected[3]), c.tolerance);
        player_.Close();
    }
}

// Playing follows the clock: a frame shows from its time on, a clock that
// ran ahead (a frame that decoded late) skips to the frame it has reached,
// and the end stops at the last frame; Play at the end starts again.
TEST_F(MediaPlayerTest, PlayingKeepsTimeWithTheClock)
{
    std::int64_t now = 5000000;
    player_.SetClock([&] { return now; });
    player_.FileName = Colours();
    player_.Open();
    EXPECT_EQ(player_.Length(), 2000);
    player_.Play();
    const std::int64_t start = now;
    EXPECT_EQ(FrameShown(), 0);

    now = start + 1250000;
    EXPECT_TRUE(WaitFor([&] { return FrameShown() == 12; })) << "frame " << FrameShown();
    EXPECT_EQ(player_.Position(), 1250);
    EXPECT_EQ(player_.FramesShown(), 2) << "frames 1 to 11 came too late to be shown";
    now = start + 1999999;
    EXPECT_TRUE(WaitFor([&] { return FrameShown() == 19; })) << "frame " << FrameShown();
    EXPECT_EQ(player_.Mode(), mpPlaying);
    now = start + 2000000;
    ASSERT_TRUE(WaitFor([&] { return player_.Mode() == mpStopped; })) << "the video did not end";
    EXPECT_EQ(player_.Position(), 2000);
    EXPECT_EQ(FrameShown(), 19) << "the last frame stays after the end";
    EXPECT_TRUE(player_.ButtonEnabled(btPlay));

    player_.Play();
    EXPECT_EQ(player_.Position(), 0);
    EXPECT_EQ(FrameShown(), 0) << "Play at the end starts again";
    now += 400000;
    player_.Press(btPause);
    now += 3000000;
    EXPECT_EQ(player_.Position(), 400) << "a paused video moved on";
    EXPECT_EQ(FrameShown(), 4);
    player_.Press(btPause);  // goes on
    now += 100000;
    EXPECT_TRUE(WaitFor([&] { return FrameShown() == 5; }));
}

// Sound goes to the audio output where there is one; where there is none
// (as on this test's display) the picture plays all the same.
TEST_F(MediaPlayerTest, AVideoWithSoundPlaysItsPictureWithOrWithoutAnAudioOutput)
{
    std::int64_t now = 0;
    player_.SetClock([&] { return now; });
    const std::string path = Codec("play-mjpeg.avi");
    player_.FileName = path;
    player_.Open();
    EXPECT_EQ(player_.HasSound(), !QMediaDevices::defaultAudioOutput().isNull());
    EXPECT_TRUE(Mapped("/glintara-sound.so")) << "the sound module did not come in with a video's sound";
    player_.Play();
    now = 600000;
    ASSERT_TRUE(WaitFor([&] { return player_.Mode() == mpStopped; })) << "the video did not end";
    EXPECT_LE(LargestDifference(VideoArea(32, 24), testfiles::FfmpegFramesRgb(path, 32, 24).at(5)), 1);
}
