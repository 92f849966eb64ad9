#pragma once
// Arcs of enhanced metafiles: libemf2svg writes every arc, chord and pie as
// an SVG arc that takes the shorter way round, so one that sweeps more than
// half the ellipse comes out as the rest of the ellipse instead. This sets
// the way round each one goes from its record.

#include <cstdint>
#include <string>
#include <vector>

// The SVG libemf2svg made of `emf`, with the arcs of its arc, chord, pie
// and arc-to records going the way their records say. Left as it is when
// the arcs of the SVG and the records do not pair up one to one.
std::string MendArcSweeps(const std::vector<std::uint8_t>& emf, std::string svg);
