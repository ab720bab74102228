// The run sequence: client start-up, the command line, the read and the
// report of one object, or of each object named by a line of `names` when
// argument 1 is "-", or of each object of a container when argument 1 is "*."
// and the container's name, and the exit status of the process (0 or 1).
#pragma once

#include <cstdio>

#include "directory/client/client_operations.h"

int RunKavorine(int argc, const char* const* argv, const ClientOperations& client, std::FILE* names = stdin);
