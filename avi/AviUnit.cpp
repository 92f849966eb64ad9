/*
 * Adds the AVI picture class to the picture formats as "AVI", and takes it out again.
 */
#include "avi/AviUnit.h"

#include "avi/QxAVIImage.h"
#include "platform/graphics/Picture.h"

void RegisterAviUnit() { RegisterPictureFormat("AVI", "AVI Video", TQxAVIImage::ClassInfo()); }

void UnregisterAviUnit() { UnregisterPictureClass(TQxAVIImage::ClassInfo()); }
