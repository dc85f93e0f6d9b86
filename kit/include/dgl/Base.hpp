// Basic types of the kit's drawing API.
#pragma once

#include <cstddef>
#include <cstdint>

#define START_NAMESPACE_DGL namespace DGL {
#define END_NAMESPACE_DGL }
#define USE_NAMESPACE_DGL using namespace DGL;

START_NAMESPACE_DGL

typedef unsigned int uint;
typedef unsigned char uchar;

END_NAMESPACE_DGL
