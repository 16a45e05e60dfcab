// The fixed buffer sizes of the program, each counting the terminating NUL. Every buffer of
// one of these kinds has exactly this size and is filled only with bounded operations.
#pragma once

// A string resource as it is loaded.
constexpr int textLimit = 260;

// A directory or a bare file name, such as the fields of the settings record.
constexpr int pathBufferSize = 260;

// A full path or a line composed from several parts.
constexpr int composeBufferSize = 300;

// A directory and a name joined, both whole.
constexpr int joinedPathSize = 2 * pathBufferSize;
