// Basic types of the kit's drawing API.
#pragma once

#include <cstddef>
#include <cstdint>

#define START_NAMESPACE_DGL namespace DGL {
#define END_NAMESPACE_DGL }
#define USE_NAMESPACE_DGL using namespace DGL;

// Plug-in code names these without a namespace. glibc's headers declare
// ::uint as well, mingw-w64's do not; repeating the same typedef is allowed.
typedef unsigned int uint;
typedef unsigned char uchar;

START_NAMESPACE_DGL

using ::uint;
using ::uchar;

END_NAMESPACE_DGL
