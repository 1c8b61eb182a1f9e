// Pictures of the title page: JPEG files are decoded with libjpeg, other
// formats by Qt's own readers.
#pragma once

#include <string>

#include <QImage>

namespace kx {

// False (image null, err set) when the file cannot be read or decoded.
bool LoadJpegImage(const std::string& file, QImage& image, std::string& err);
bool LoadPictureFile(const std::string& file, QImage& image, std::string& err);

}  // namespace kx
