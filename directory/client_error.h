#pragma once

#include "directory/client/client_operations.h"

// Prints "\nError! <objectName>- <operation> returned <status in hex>.", the
// message of every failed client operation but the read and the name add.
void PrintClientError(const char* objectName, const char* operation, NWStatus status);

// Prints "\nError! <objectName>- Not enough memory.", for memory that the
// program itself could not have.
void PrintNotEnoughMemory(const char* objectName);
