/*
 * A control that draws a row of transport buttons over one TMediaDevice that it owns. The visible
 * buttons share the width equally, with the last one taking the leftover pixels. ButtonAt and
 * Paint split it the same way, so clicks land on the face that is drawn. A left press records the
 * button under the cursor. A release on that same button calls Press, which acts only if the
 * device's mode enables the button. The device's mode changes repaint the control, so the bevels
 * and ink follow playing, pausing and stopping.
 */
#include "platform/ui/MediaPlayer.h"

#include "platform/ui/ExtCtrls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Every bit from 0 up to btEject is set, so ShownButtons tests a bit at each button's value.
constexpr TButtonSet AllButtons = (1u << (btEject + 1)) - 1;

// The glyph of a button, drawn into its face.
void DrawGlyph(QPainter& painter, TMPBtnType button, const QRectF& face, const QColor& ink)
{
    // The glyph is half of the face's shorter side, centred in the face, so it stays square on
    // wide buttons.
    const qreal size = std::min(face.width(), face.height()) * 0.5;
    const QRectF box(face.center().x() - size / 2, face.center().y() - size / 2, size, size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    QPainterPath path;
    switch (button) {
    case btPlay:
        path.moveTo(box.topLeft());
        path.lineTo(box.right(), box.center().y());
        path.lineTo(box.bottomLeft());
        path.closeSubpath();
        painter.drawPath(path);
        break;
    case btPause:
        painter.drawRect(QRectF(box.left(), box.top(), size * 0.35, size));
        painter.drawRect(QRectF(box.right() - size * 0.35, box.top(), size * 0.35, size));
        break;
    case btStop: painter.drawRect(box); break;
    default:
        // The others share one mark: a bar and a triangle.
        painter.drawRect(QRectF(box.left(), box.top(), size * 0.2, size));
        path.moveTo(box.right(), box.top());
        path.lineTo(box.left() + size * 0.3, box.center().y());
        path.lineTo(box.right(), box.bottom());
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
}

} // namespace

TMediaPlayer::TMediaPlayer() : device_(std::make_unique<TMediaDevice>()), visibleButtons_(AllButtons)
{
    bounds_ = {0, 0, 253, 30};
    device_->OnModeChange = [this] { Invalidate(); };
}

TMediaPlayer::~TMediaPlayer()
{
    // Clearing the handler means nothing that the device raises reaches this player once the
    // player's destruction has begun.
    device_->OnModeChange = nullptr;
}

void TMediaPlayer::SetVisibleButtons(TButtonSet buttons)
{
    visibleButtons_ = buttons & AllButtons;
    Invalidate();
}

void TMediaPlayer::Open()
{
    device_->Open(FileName);
    Invalidate();
}

void TMediaPlayer::Close()
{
    device_->Close();
    Invalidate();
}

void TMediaPlayer::Play()
{
    device_->Play();
}

// Pause toggles: from paused it resumes playing; in any other mode it asks the device to pause,
// which only a playing device does.
void TMediaPlayer::Pause()
{
    if (device_->Mode() == mpPaused)
        device_->Play();
    else
        device_->Pause();
}

void TMediaPlayer::Stop()
{
    device_->Stop();
}

bool TMediaPlayer::ButtonEnabled(TMPBtnType button) const
{
    // Not-ready, recording, seeking and open modes enable no button; paused enables every button,
    // so Pause can resume.
    switch (Mode()) {
    case mpPlaying: return button != btPlay;
    case mpPaused: return true;
    case mpStopped: return button == btPlay;
    default: return false;
    }
}

std::vector<TMPBtnType> TMediaPlayer::ShownButtons() const
{
    std::vector<TMPBtnType> shown;
    for (int b = btPlay; b <= btEject; ++b)
        if (visibleButtons_ & (1u << b))
            shown.push_back(static_cast<TMPBtnType>(b));
    return shown;
}

int TMediaPlayer::ButtonAt(int x, int y) const
{
    const std::vector<TMPBtnType> shown = ShownButtons();
    if (shown.empty() || x < 0 || y < 0 || x >= Width() || y >= Height())
        return -1;
    const int width = Width() / static_cast<int>(shown.size());
    // With width 253 and three buttons each is 84 wide; x = 252 gives index 3, which is clamped to
    // 2, so the last button owns the leftover pixel just as Paint draws it.
    const auto index = std::min<std::size_t>(static_cast<std::size_t>(width > 0 ? x / width : 0), shown.size() - 1);
    return shown[index];
}

void TMediaPlayer::Press(TMPBtnType button)
{
    if (!ButtonEnabled(button))
        return;
    switch (button) {
    case btPlay: Play(); break;
    case btPause: Pause(); break;
    case btStop: Stop(); break;
    default: break;  // the others have nothing to do on a single video
    }
}

bool TMediaPlayer::WidgetEvent(QEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress: {
        auto& mouse = static_cast<QMouseEvent&>(event);
        if (mouse.button() == Qt::LeftButton) {
            pressed_ = ButtonAt(mouse.position().toPoint().x(), mouse.position().toPoint().y());
            Invalidate();
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto& mouse = static_cast<QMouseEvent&>(event);
        const int released = ButtonAt(mouse.position().toPoint().x(), mouse.position().toPoint().y());
        // The press is taken before it is reset, so any release clears the pressed look, whichever
        // button it lands on.
        const int pressed = pressed_;
        pressed_ = -1;
        Invalidate();
        // A click counts only when the left button is released over the same button it went down
        // on; dragging off cancels it.
        if (mouse.button() == Qt::LeftButton && released >= 0 && released == pressed)
            Press(static_cast<TMPBtnType>(released));
        break;
    }
    default: break;
    }
    // The event goes on to TControl whether or not a button took it.
    return TControl::WidgetEvent(event);
}

void TMediaPlayer::Paint(QPainter& painter)
{
    const std::vector<TMPBtnType> shown = ShownButtons();
    if (shown.empty())
        return;
    const int width = Width() / static_cast<int>(shown.size());
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const TMPBtnType button = shown[i];
        const int left = static_cast<int>(i) * width;
        // The last face runs to the full width: with 253 and three buttons, its 85 pixels start at
        // 168.
        const int right = i + 1 == shown.size() ? Width() : left + width;
        QRect face(left, 0, right - left, Height());
        painter.fillRect(face, QColor(240, 240, 240));
        DrawBevel(painter, face, pressed_ == button ? bvLowered : bvRaised);
        const bool enabled = ButtonEnabled(button);
        // Disabled buttons are grey; among enabled ones, Play is green and the rest black.
        const QColor ink = !enabled ? QColor(160, 160, 160) : button == btPlay ? QColor(0, 128, 0) : QColor(0, 0, 0);
        DrawGlyph(painter, button, face, ink);
    }
}
