// How every buffer of the tool grows: by at least doubling, so that a text of any
// length costs few copies, but never past the memory the system has.
#pragma once

#include <cstddef>

// The capacity a buffer of `capacity` bytes takes to hold `needed` bytes: `capacity`
// itself when they fit, else at least twice as much. Throws std::bad_alloc when that
// is more than the system can give this process now, so that an endless input ends
// the run with a message instead of the system ending it once the pages are touched.
std::size_t GrownCapacity(std::size_t capacity, std::size_t needed);
