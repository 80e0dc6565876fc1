#pragma once

// The frames of one input recording as they are read from or written to a
// ".vcm" file. A recording detached from the movie session lives on in a
// tape until its file has been written.
class MovieTape {
};
