// Fills the record of client operations from the client this build is bound
// to. Returns true, or false after printing one line that says what could not
// be bound.
#pragma once

#include "directory/client/client_operations.h"

bool BindClientOperations(ClientOperations& client);
