/*
 * Loads a picture file into a QImage, choosing the reader by the extension in lower case: .jpg and
 * .jpeg go through libjpeg, the rest through Qt. libjpeg's fatal-error handler must not return, so
 * it jumps back into the decoding function, which turns the jump into false and a message.
 */
#include "frontend/picture_gui.h"
#include "platform/readfile.h"
#include "platform/pathname_gui.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace kx {

namespace {

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  // The cast holds because mgr is the first member of JpegError; moved from there, the pointer
  // would no longer be the struct's address.
  auto* e = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, e->text);
  std::longjmp(e->jump, 1);
}

// The decoding itself, apart so that nothing with a destructor lives in the
// frame that longjmp leaves.
bool Decode(std::FILE* f, QImage& image, std::string& err) {
  jpeg_decompress_struct info{};
  JpegError jerr{};
  info.err = jpeg_std_error(&jerr.mgr);
  jerr.mgr.error_exit = OnJpegError;
  // setjmp gives 0 when first called and 1 after OnJpegError's jump, so this branch runs only on a
  // failure.
  if (setjmp(jerr.jump)) {
    err = jerr.text;
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  QImage out(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
             QImage::Format_RGB888);
  while (info.output_scanline < info.output_height) {
    // QImage pads its rows to 4 bytes, so the address must come from scanLine: 5 RGB pixels fill
    // 15 bytes of 16.
    JSAMPROW row = out.scanLine(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  image = out;
  return true;
}

}  // namespace

bool LoadJpegImage(const std::string& file, QImage& image, std::string& err) {
  image = QImage();
  const kx::ReadStream f(kx::OpenStreamToRead(file));
  if (!f) {
    err = "Cannot open file " + file;
    return false;
  }
  return Decode(f.get(), image, err);
}

bool LoadPictureFile(const std::string& file, QImage& image, std::string& err) {
  const std::string lower = [&] {
    std::string s = file;
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }();
  if (lower.size() >= 4 &&
      (lower.compare(lower.size() - 4, 4, ".jpg") == 0 ||
       (lower.size() >= 5 && lower.compare(lower.size() - 5, 5, ".jpeg") == 0)))
    return LoadJpegImage(file, image, err);
  if (!image.load(PathToQString(file))) {
    err = "Cannot read picture " + file;
    return false;
  }
  return true;
}

}  // namespace kx
