#pragma once

#include "directory/client/client_operations.h"

// Prints "\nError! <objectName>- <operation> returned <status in hex>.", the
// message of every failed client operation but the read and the name add.
void PrintClientError(const char* objectName, const char* operation, NWStatus status);
