// stb_image's implementation, the tests' reference decoder for BMP and GIF.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb/stb_image.h>
