#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace natjoin {

// One attribute pair of a join: a left attribute and a right attribute that
// agree in both name and type. attrib and type are the left attribute's.
struct Quad {
  Quad(std::string attrib, std::string type, std::int32_t leftIndex, std::int32_t rightIndex)
      : attrib(std::move(attrib)), type(std::move(type)), leftIndex(leftIndex), rightIndex(rightIndex) {}

  std::string attrib;
  std::string type;
  std::int32_t leftIndex;
  std::int32_t rightIndex;
};

}  // namespace natjoin
