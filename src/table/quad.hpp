#pragma once

#include <cstdint>
#include <string>

namespace natjoin {

// One attribute pair of a join: a left attribute and a right attribute that
// agree in both name and type. attrib and type are the left attribute's;
// leftIndex and rightIndex are the two attributes' positions.
struct Quad {
  std::string attrib;
  std::string type;
  std::int32_t leftIndex;
  std::int32_t rightIndex;
};

}  // namespace natjoin
