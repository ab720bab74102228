// The run sequence: client start-up, the command line, the read and the
// report, and the exit status of the process (0 or 1).
#pragma once

#include "directory/client/client_operations.h"

int RunKavorine(int argc, const char* const* argv, const ClientOperations& client);
