#pragma once

#include <vector>

#include "join/attributes.hpp"
#include "table/quad.hpp"

namespace natjoin {

// Every (i, j) whose left attribute i and right attribute j agree in name
// and type gives a pair, ordered by i and, for equal i, by j. Nothing is
// merged: with a repeated attribute name one attribute can belong to
// several pairs (a join step checks them as Pairing describes).
std::vector<Quad> findPairs(const AttributeList& left, const AttributeList& right);

}  // namespace natjoin
