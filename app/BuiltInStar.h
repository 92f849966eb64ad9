#pragma once
// Putting the built-in star (resource "Star" of type "GIF") into the star
// holder when the star window is created.

#include <string>

class TImage;

// The name of the star's resource (of type "GIF"): "Star". Tests name
// another resource to follow the failure path.
extern std::string BuiltInStarName;

// Turns on direct drawing for every GIF picture made from now on, then
// loads the built-in star into a temporary GIF picture and copies it into
// holder, whose AutoSize gives it the star's size. A missing resource or a
// damaged star raises; the holder then stays empty (and 105 x 105).
void PutBuiltInStar(TImage& holder);
