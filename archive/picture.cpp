/*
 * Sizes a picture's zero-filled pixel store, refusing an empty or negative size before allocating.
 */
#include "archive/picture.h"

#include <stdexcept>

namespace egaview {

namespace {

std::size_t pixel_count(std::int16_t width, std::int16_t height) {
  if (width < 1 || height < 1)
    throw std::invalid_argument("a picture needs a width and a height of 1 or more");
  // Both sides are at least 1 here, so neither cast wraps a negative value into a huge size.
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

}  // namespace

Picture::Picture(std::int16_t width, std::int16_t height)
    : width_(width), height_(height), codes_(pixel_count(width, height), 0) {}

}  // namespace egaview
