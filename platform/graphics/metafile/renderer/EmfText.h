#pragma once
// Text of enhanced metafiles: libemf2svg writes each text record as one
// SVG text element and leaves out the record's advances, so a line set
// with its own spacing (justified, or measured in another font) comes out
// squeezed or stretched. This puts every character where the record's
// advances put it.

#include <cstdint>
#include <string>
#include <vector>

// The SVG libemf2svg made of `emf`, with the text elements of records that
// carry advances split into one element per character at its place.
std::string PlaceTextByAdvances(const std::vector<std::uint8_t>& emf, std::string svg);
