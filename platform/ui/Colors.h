#pragma once
// The named colours of forms and controls. The window colour is the
// default theme's window background.

#include "platform/gdi/Handles.h"

constexpr gdi::COLORREF clBlack = gdi::RGB(0, 0, 0);
constexpr gdi::COLORREF clSilver = gdi::RGB(192, 192, 192);
constexpr gdi::COLORREF clWhite = gdi::RGB(255, 255, 255);
constexpr gdi::COLORREF clWindow = gdi::RGB(255, 255, 255);
constexpr gdi::COLORREF clWindowText = gdi::RGB(0, 0, 0);
constexpr gdi::COLORREF clBtnFace = gdi::RGB(240, 240, 240);
