// The product's name, version and copyright, shared by the usage screen and
// the version information of the Windows executable. Plain defines only, so
// that the resource compiler can read this file too.
#pragma once

#define KAVORINE_PRODUCT_NAME "KAVORINE v1.2 for NDS"
#define KAVORINE_COPYRIGHT "Copyright (c) 2026 The KAVORINE developers"
