// stb_image's implementation, the yardstick of the BMP and GIF figures.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb/stb_image.h>
