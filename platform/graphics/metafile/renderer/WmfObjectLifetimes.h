#pragma once
// Objects of Windows metafiles that outlive their DeleteObject record.
//
// A pen, brush, font or palette that is selected into a state that SaveDC
// keeps is not destroyed by DeleteObject: the record frees its slot in the
// metafile's object table, the next object created takes that slot, and
// the deleted one comes back with RestoreDC. Writers rely on this: they
// save the state, select new objects, delete the ones they replaced and
// restore the state, which brings the replaced ones back. libwmf destroys an object at its
// DeleteObject, and a RestoreDC then brings back whatever took its slot.
//
// This rewrites such a file in place before libwmf plays it: such a
// DeleteObject deletes an empty slot instead, the object keeps its slot
// for good, and every later record that names an object by its slot names
// the slot that libwmf has it in. The table grows to hold the kept objects
// and one slot that stays empty. The file keeps its size, and files without
// such a deletion are left alone, as are files whose header is shorter than
// its fields. A second pass over the rewritten file changes nothing.

#include <cstdint>
#include <vector>

void KeepSelectedWmfObjects(std::vector<std::uint8_t>& data);
