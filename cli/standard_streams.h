// Standard input, output and error that the process was started without.
#pragma once

// Gives each standard stream that the process was started without (a
// closed descriptor; on Windows, no handle or one that names nothing) the
// null device, opened the other way (standard input for writing, standard
// output and error for reading), so that its first use fails as it would
// have without it, a standard output's write with status 1. Called first
// in main, before anything opens a file or a connection: none of them can
// then take a standard descriptor's place, and the report line can never be
// written into a connection or a file. Returns false after a line on
// standard error (where it is open) when the null device cannot be opened.
bool OpenMissingStandardStreams();
