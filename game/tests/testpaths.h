#pragma once
// Where the checkout and the built programs are, for the tests that read or run them. The paths
// are defined in one source CMake writes: in a header, they would make each source that reads them
// miss the compiler cache in every other clone.

namespace TestPaths {

// The checkout's root folder.
const char* sourceDir();
// The built program Brisveldan.
const char* program();
// The built demo installation writer.
const char* demoWriter();

}  // namespace TestPaths
